// A menu script: the tree read, then walked the way the keys walk it, every
// menu entered and every item selected.
#include <cstdint>
#include <vector>

#include "fuzzinput.h"
#include "menu/menuscript.h"

namespace {

constexpr const char* kScriptFile = "/korvale/fuzz_menu.scr";
constexpr int kLanguages = 8;

// The program ends on an unusable script; here that input is done with.
struct Unusable {};
[[noreturn]] void unusable() { throw Unusable{}; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzRoot();
  if (size == 0) return 0;
  // The first byte picks the language whose text conversion reads the script.
  fuzzWriteFile(kScriptFile, data + 1, size - 1);
  menuscSetUnusableHandler(unusable);
  menuscHistoryInit();
  int loaded = 0;
  try {
    loaded = menuscInit(kScriptFile, data[0] % kLanguages);
  } catch (const Unusable&) {
    menuscFree();
    return 0;
  }
  if (loaded == 1) {
    std::vector<int> ids;
    for (stMENU* m = menuscGetFirst(); m && ids.size() < 10000; m = m->next) ids.push_back(m->id);
    for (int id : ids) {
      if (menuscEnterMenu(id) != 1) continue;
      const stMENU* current = menuscGetCurrent();
      for (int i = 0; current && i < current->count; ++i) menuscSelect(i);
      menuscBack();
      menuscFindItem(id);
    }
    menuscHome();
  }
  menuscFree();
  return 0;
}
