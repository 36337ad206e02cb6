// The last-message-box file: the save box's remembered storage, choice and
// name, read as the save box opens, then the box shown and left with Esc.
#include <cstdint>

#include "device/keycodes.h"
#include "fuzzinput.h"
#include "menu/menuact.h"
#include "menu/msgbox.h"
#include "support/scenario.h"

namespace {
constexpr const char* kLastFile = "/korvale/lastmsgbox.dat";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scenario& analyzer = fuzzAnalyzer();
  fuzzWriteFile(kLastFile, data, size);
  lastMsgBoxLoad();
  analyzer.queueKey(KEY_ESC);
  int choice[2] = {0, 0};
  menuSaveMsgBox("Save", choice, nullptr);
  return 0;
}
