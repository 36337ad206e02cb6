// Calibration data from outside: the power sensor's tables, downloaded in
// 64-byte packets after its length reply and decoded from the file the
// download leaves; the invalid-frequency list copied from a stick; a factory
// all-band table. The tables the input makes are then used as the
// measurements use them.
//
// An input that begins with the length reply ("[S]" and the size) is a
// download: the fake sensor hands out the rest of the input as the tables.
// Each costs the download's 10 ms per packet and its flash write, so the
// other inputs are the downloaded file alone.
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

constexpr std::size_t kLengthReply = PM_FIELD + 2;
constexpr const char* kInvalidList = "/korvale/vswr_invalid_freq_new.dat";
constexpr const char* kAllBandOpen = "/korvale/vswr_all_open.dat";
const double kProbeMHz[] = {-1, 20, 1000, 2995, 3995, 4000, 1e9};
const unsigned kProbeDetector[] = {0, 1500, 40000, 65535};

bool isDownload(const std::uint8_t* data, std::size_t size) {
  return size >= kLengthReply && data[0] == '[' && data[1] == 'S' && data[2] == ']';
}

void download(const std::uint8_t* data, std::size_t size) {
  FuzzSensor::get().setTables(data + kLengthReply, size - kLengthReply);
  pmRingClear();
  pmRingPush(data, kLengthReply);
  pmService();
  // Every packet of a length the buffer takes was asked for, once; none for another.
  const std::uint16_t length = bytes::getU16(data, PM_FIELD);
  const std::size_t packets =
      length <= PM_DOWNLOAD_BYTES ? (length + PM_CAL_PACKET - 1) / PM_CAL_PACKET : 0;
  if (FuzzSensor::get().served() != packets) {
    std::fprintf(stderr, "a download of %u bytes asked for %zu packets\n", unsigned(length),
                 FuzzSensor::get().served());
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
  if (isDownload(data, size)) {
    download(data, size);
    if (pmGet()->calLoaded) convert();
    return 0;
  }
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
