// The custom-cable file (the technician's cables, also uploaded from the PC):
// read, then listed beside the built-in cables as the list boxes show them.
#include <cstdint>

#include "dtf/cable.h"
#include "fuzzinput.h"
#include "menu/lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzAnalyzer();
  fuzzWriteFile(DTF_FAVORITE_FILE, data, size);
  dtfFavoriteLoad();
  stCABLETEXT row;
  for (int i = 0; i < dtfFavoriteCount() + 1; ++i) {
    cableFavoriteRow(i, row);
    dtfFavoriteHasName(dtfFavoriteGet(i).name);
  }
  int rows = 0;
  while (cableListRow(rows, row)) ++rows;
  return 0;
}
