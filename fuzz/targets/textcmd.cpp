// Text command lines from the PC serial port ("VEE,COMMAND,argument" ended
// by CR or LF): the bytes go through the PC ring as the serial receiver hands
// them over, a line at a time as a PC sends them (the service keeps one line
// and clears the ring), and the main loop's text service runs after each.
// Replies are read off the PC's end of the port; key presses the lines
// queue are dropped before the next input.
#include <algorithm>
#include <cstdint>

#include "core/global.h"
#include "fuzzinput.h"
#include "menu/keyread.h"
#include "remote/link.h"
#include "remote/services.h"

namespace {

bool lineEnd(std::uint8_t b) { return b == '\r' || b == '\n'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzAnalyzer();
  static FuzzPortEnd pc(LINK_SERIAL_PORT);
  statusGet()->textCommandMode = 1;
  const std::uint8_t* end = data + size;
  for (const std::uint8_t* from = data; from < end;) {
    const std::uint8_t* to = std::find_if(from, end, lineEnd);
    if (to < end) ++to;
    linkPushText(from, std::size_t(to - from));
    while (textCommandService() == 1) pc.drain();
    pc.drain();
    from = to;
  }
  linkRing().clear();
  keypadDiscardEvents();
  return 0;
}
