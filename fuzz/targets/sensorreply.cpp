// Replies of the power sensor: each piece of the input (fuzzPieces) is what
// arrives in one read of the sensor port, pushed into the receive ring as the
// reader thread does; the power meter's pass (pmService) takes and handles
// it. Each input starts from the state the power meter starts in (pmInit).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "fuzzinput.h"
#include "power/powermeter.h"
#include "power/sensorlink.h"

namespace {

// A length reply ("[S]" and the size) the download buffer can take starts a
// download of up to a hundred packets, 10 ms each, and a flash write: left
// out here, the download is the calibration download program's. Refused
// sizes stay in. `held` is what the ring would hold, as the take reads it.
bool startsDownload(const std::vector<std::uint8_t>& held) {
  const auto within = held.begin() + long(std::min(held.size(), PM_START_WITHIN));
  const auto begin = std::find(held.begin(), within, '[');
  const std::size_t at = std::size_t(begin - held.begin());
  if (begin == within || held.size() < at + PM_FIELD + 2 || held[at + 1] != 'S' || held[at + 2] != ']') return false;
  const std::uint16_t length = bytes::getU16(held.data() + at, PM_FIELD);
  return length > 0 && length <= PM_DOWNLOAD_BYTES;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzAnalyzer();
  pmRingClear();
  pmSensorClearPending();
  pmInit();
  std::vector<std::uint8_t> held;
  for (const std::vector<std::uint8_t>& piece : fuzzPieces(data, size)) {
    std::vector<std::uint8_t> next = held;
    next.insert(next.end(), piece.begin(), piece.end());
    if (startsDownload(next)) continue;
    pmRingPush(piece.data(), piece.size());
    pmService();
    // A reply taken or refused empties the ring; one begun stays whole.
    held = pmRingSize() == 0 ? std::vector<std::uint8_t>() : std::move(next);
  }
  pmRingClear();
  return 0;
}
