// Single-byte service commands on the PC serial port in the remote-serial
// mode: each piece of the input (fuzzPieces) is what the PC sends before it
// waits for the reply; it goes through the PC ring as the serial receiver
// hands it over, then the main loop's binary service runs once. Replies are
// read off the PC's end of the port. Stored traces are there for the legacy
// list and records.
#include <cstdint>

#include "core/global.h"
#include "fuzzinput.h"
#include "remote/dispatch.h"
#include "remote/link.h"
#include "remote/services.h"

namespace {

constexpr std::uint8_t kBaudChange = 0xC5;

// A baud change to a rate the port has reopens it and settles for a second:
// left out, or a campaign would spend its time waiting. Its refusal of an
// unknown rate stays in.
bool settlingBaudChange(const stRING& ring) {
  return ring.count() >= 2 && ring.peek(0) == kBaudChange && ring.peek(1) < LINK_BAUD_INDEXES;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzPortEnd pc = [] {
    fuzzAnalyzer();
    fuzzSaveCurrentTrace(std::string(REMOTE_TRACE_FOLDER) + "first.tra");
    fuzzSaveCurrentTrace(std::string(REMOTE_TRACE_FOLDER) + "second.tra");
    return FuzzPortEnd(LINK_SERIAL_PORT);
  }();
  systemGet()->remoteSerialMode = 1;
  stRING& ring = linkRing();
  for (const std::vector<std::uint8_t>& piece : fuzzPieces(data, size)) {
    linkPushText(piece.data(), piece.size());
    if (settlingBaudChange(ring)) ring.clear();
    binaryCommandService();
    pc.drain();
  }
  ring.clear();
  return 0;
}
