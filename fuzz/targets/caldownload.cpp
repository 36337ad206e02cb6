// Calibration data from outside: the power sensor's tables, downloaded in
// 64-byte packets after its length reply (the fake sensor hands out the
// input) and decoded from the file the download leaves; the invalid-frequency
// list copied from a stick; a factory all-band table. The tables the input
// makes are then used as the measurements use them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/bytes.h"
#include "fakesensor.h"
#include "fuzzinput.h"
#include "measure/vswr.h"
#include "power/powermeter.h"
#include "power/sensorlink.h"

namespace {

// A download costs 10 ms per packet: only short tables go the whole way.
constexpr std::size_t kDownloadMax = 256;
constexpr const char* kInvalidList = "/korvale/vswr_invalid_freq_new.dat";
constexpr const char* kAllBandOpen = "/korvale/vswr_all_open.dat";
const double kProbeMHz[] = {-1, 20, 1000, 2995, 3995, 4000, 1e9};
const unsigned kProbeDetector[] = {0, 1500, 40000, 65535};

void download(const std::uint8_t* data, std::size_t size) {
  FuzzSensor::get().setTables(data, size);
  pmRingClear();
  std::uint8_t reply[PM_FIELD + 2] = {'[', 'S', ']'};
  bytes::putU16(reply, PM_FIELD, std::uint16_t(size));
  pmRingPush(reply, sizeof reply);
  pmService();
  // Every packet of the tables was asked for, once.
  const std::size_t packets = (size + PM_CAL_PACKET - 1) / PM_CAL_PACKET;
  if (FuzzSensor::get().served() != packets) {
    std::fprintf(stderr, "download of %zu bytes asked for %zu packets\n", size, FuzzSensor::get().served());
    std::abort();
  }
}

void convert() {
  for (int kind : {PM_KIND_PEAK, PM_KIND_AVERAGE}) {
    pmSetKind(kind);
    for (double mhz : kProbeMHz)
      for (unsigned detector : kProbeDetector) pmDetectorToDbm(mhz, detector);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzAnalyzer();
  pmInit();
  if (size <= kDownloadMax) download(data, size);
  fuzzWriteFile(PM_TEMP_CAL_FILE, data, size);
  if (pmLoadDetectorCal(PM_CAL_DECODED) == 1) convert();

  fuzzWriteFile(kInvalidList, data, size);
  vswrInvalidClear();
  vswrInvalidLoad(kInvalidList);

  fuzzWriteFile(kAllBandOpen, data, size);
  const int records = vswrAllBandLoad(ALLBAND_OPEN, kAllBandOpen);
  for (int index : {-1, 0, records - 1, records, ALLBAND_ENTRIES})
    vswrAllBandLookup(ALLBAND_OPEN, index);
  return 0;
}
