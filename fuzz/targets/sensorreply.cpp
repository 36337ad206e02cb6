// Replies of the power sensor: each piece of the input (fuzzPieces) is what
// arrives in one read of the sensor port, pushed into the receive ring as the
// reader thread does; the power meter's pass (pmService) takes and handles
// it. Each input starts from the state the power meter starts in (pmInit).
// The fake sensor answers the requests of a calibration download.
#include <cstdint>

#include "core/bytes.h"
#include "fakesensor.h"
#include "fuzzinput.h"
#include "power/powermeter.h"
#include "power/sensorlink.h"

namespace {

// A length reply ("[S]" and the size) the download buffer can take starts a
// download of up to a hundred packets, 10 ms each: left out here, the
// download is the calibration download program's. Refused sizes stay in.
bool startsDownload(const std::vector<std::uint8_t>& piece) {
  const std::size_t at = PM_FIELD + 2;
  for (std::size_t i = 0; i + at <= piece.size() && i < 4; ++i) {
    if (piece[i] != '[' || piece[i + 1] != 'S' || piece[i + 2] != ']') continue;
    const std::uint16_t length = bytes::getU16(piece.data() + i, PM_FIELD);
    if (length > 0 && length <= PM_DOWNLOAD_BYTES) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzAnalyzer();
  FuzzSensor::get().setTables(nullptr, 0);
  pmRingClear();
  pmSensorClearPending();
  pmInit();
  for (const std::vector<std::uint8_t>& piece : fuzzPieces(data, size)) {
    if (startsDownload(piece)) continue;
    pmRingPush(piece.data(), piece.size());
    pmService();
  }
  pmRingClear();
  return 0;
}
