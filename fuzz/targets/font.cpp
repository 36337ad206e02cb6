// Font files: loaded into a slot, then every kind of text measured and drawn
// with them, one-byte and two-byte codes alike.
#include <SDL.h>

#include <cstdint>

#include "display/font.h"
#include "fuzzinput.h"

namespace {

constexpr const char* kFontFile = "/korvale/fuzz.fnt";
// Plain ASCII, Latin-1, and two-byte (EUC and Shift JIS) sequences.
const char kText[] = "Freq 1.5 VSWR \xb0\xa1\xc7\xd1\x82\xa0\xe9\xfc\x7f\x01";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SDL_Surface* const surface = fuzzSurface();
  fuzzRoot();
  fuzzWriteFile(kFontFile, data, size);
  fontReset();
  if (fontLoad(kFontFile) > 0) {
    fontTextWidth(0, kText, int(sizeof kText - 1));
    fontMaxHeight(0);
    for (int code = 0; code < 0x10000; code += 0x3f) {
      fontCharWidth(0, code);
      fontCharHeight(0, code);
    }
    for (int effect : {TEXT_PLAIN, TEXT_OUTLINE, TEXT_SHADOW, TEXT_HEAVY, TEXT_DOUBLE})
      fontDrawText(surface, 0, 790, 470 - effect * 100, kText, 0xffffff, effect);
  }
  fontReset();
  return 0;
}
