// The band favourites file: read, then every favourite applied to both sweeps
// as choosing it from the list does.
#include <cstdint>

#include "dtf/band.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzAnalyzer();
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
