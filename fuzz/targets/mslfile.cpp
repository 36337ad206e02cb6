// Multi-segment limit files from a stick: read, drawn over views of every
// direction and judged against points across the band.
#include <SDL.h>

#include <cstdint>

#include "analysis/msl.h"
#include "fuzzinput.h"

namespace {

constexpr const char* kMslFile = "/korvale/save/msl/fuzz.msl";
constexpr int kColumns = 520;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SDL_Surface* const surface = fuzzSurface();
  fuzzRoot();
  fuzzWriteFile(kMslFile, data, size);
  if (mslLoad(kMslFile, long(size)) != 1) return 0;
  mslMode();
  const stMSLRANGE ranges[] = {{800, 1000, 0, -50}, {0.001f, 6000, 1, 21}, {2000, 1000, 10, 10}};
  for (const stMSLRANGE& r : ranges) {
    for (int direction : {0, 1}) {
      mslDraw(surface, r, direction);
      for (int c = -1; c <= kColumns; c += 7) {
        mslUpperRow(c);
        mslLowerRow(c);
      }
    }
  }
  for (float mhz = 0; mhz <= 6000; mhz += 97) mslFails(mhz, -15.0f);
  return 0;
}
