// The band favourites file: read, then every favourite applied to both sweeps
// as choosing it from the list does.
#include <cstdint>

#include "dtf/band.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The last-state save after each applied band is a flash write with its
  // pauses, not parsing: left out, or the program would crawl.
  static const bool unhooked = (fuzzAnalyzer(), bandSetStateSaveHook(nullptr), true);
  (void)unhooked;
  fuzzWriteFile(BAND_FAVORITE_FILE, data, size);
  bandFavoriteLoad(BAND_FAVORITE_FILE);
  bandFavoriteDamaged();
  stBAND band;
  for (int i = 0; i < bandFavoriteGetCount() && i < 4; ++i) {
    if (!bandFavoriteGetEntry(i, band)) continue;
    bandFavoriteHasName(band.name);
    bandApply(band.name, band.start, band.stop);
  }
  return 0;
}
