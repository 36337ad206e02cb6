// The power meter's record, models, legacy conversion and the handling of
// the sensor's replies (identification, measurement chain, calibration
// download).
#include "power/powermeter.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "core/bytes.h"
#include "core/global.h"
#include "core/timing.h"
#include "device/device.h"
#include "platform/paths.h"
#include "power/sensorlink.h"
#include "services/errorscript.h"
#include "services/progress.h"
#include "storage/file.h"
#include "storage/rlcode.h"

namespace {

// Holds the power meter's record and turns sensor replies into readings. pmStartMeasuring asks for
// the model; handleReply then drives the chain, each answer sending the next request: model,
// serial, power, power again. An old-style sensor instead leads to a calibration download, after
// which pmSensorReadLegacy and pmConvertLegacy compute the level from a detector value and the
// tables. pmService is to be called regularly, since it drains the replies and restarts
// identification after a timeout. Everything works on the one file-level record that pmGet hands
// out, together with the reading state beside it.
constexpr std::uint8_t kSensorSwitch = 0x18;
constexpr const char* kGaugeImage = "/korvale/img/gauge.bmp";
constexpr int kGaugeX = 300, kGaugeY = 85;
constexpr const char* kPeakCorrectionFile = "/korvale/save/rfpower_cal_peak.dat";
constexpr const char* kAverageCorrectionFile = "/korvale/save/rfpower_cal_avg.dat";
constexpr int kPeakCorrections = 797, kAverageCorrections = 597;
constexpr double kGridStartMHz = 20.0, kGridStepMHz = 5.0;
// Each top lies one grid step below the last correction: 3995 MHz gives index 795 of 797, and 2995
// MHz gives 595 of 597. The interpolation in pmDetectorToDbm also reads index + 1, so raising a
// top would need longer tables.
constexpr double kPeakTopMHz = 3995.0, kAverageTopMHz = 2995.0;
constexpr int kPeakRows = PM_PEAK_ROWS, kAverageRows = PM_AVERAGE_ROWS;
constexpr int kPeakRefRow = 5, kAverageRefRow = 2;
constexpr double kPeakBandMHz = 100.0, kAverageBandMHz = 50.0;
constexpr double kMaxDbm = 60.0;
constexpr double kAverageReadingOffsetDb = 0.5;
constexpr std::uint16_t kAverageDetectorFloor = 1500;
constexpr float kMaxExtOffset = 60.0f;
// Defaults of the record.
constexpr float kDefaultMHz = 1000.0f, kDefaultPower = -40.0f;
constexpr float kDefaultScaleMax = 30.0f, kDefaultScaleMin = -40.0f;
constexpr float kDefaultUpper = 20.0f, kDefaultLower = -30.0f;
constexpr std::uint8_t kSpareAfterReset = 2;
// Legacy reading: the detector command's argument, and the wait for its reply.
constexpr std::uint8_t kDetectorArg = 20, kDetectorArgNewSerial = 250;
constexpr int kNewSerialFrom = 1000;
constexpr int kLegacyTries = 1000, kLegacyTryMs = 10;
// Calibration download.
constexpr int kDownloadTries = 1000, kDownloadTryMs = 10, kCancelPauseMs = 1000;
constexpr int kTextLoadingCal = 186;
constexpr int kProgressX = 250, kProgressY = 200;
// A request without a reply for this long counts as a failed pass of the sensor.
constexpr std::uint32_t kReplyTimeoutMs = 1500;
// Averaging table of model 10 in Peak mode.
constexpr int kPeakTableRows = 100, kPeakTableCols = 12, kPeakTableColCycle = 6;
constexpr int kPeakAverageModel = 10;
// Items the record shows.
constexpr int kItemDetector = 4006, kItemRefMode = 4101, kItemReference = 4102, kItemScaleMax = 4103,
              kItemScaleMin = 4104, kItemExtOffset = 4105, kItemLimitOn = 4201, kItemUpper = 4202,
              kItemLower = 4203;
constexpr int kKindFourChoices = 3004, kKindTwoChoices = 3003, kKindInert = 3500;
constexpr int kOemUlma = 1, kOemZolt = 3;

// Rows are found by their model number, not by position. A B model has the number of its A model
// plus 6, as with 4 and 10 or 8 and 14.
const stPMMODEL kModels[] = {
    {0, "Model: WR-36", "Model: WR-36", "Model: WR-36", false, 40, 4000},
    {4, "Model: KV431A", "Model: ZT431A", "Model: LNX-27", true, 300, 3800},
    {10, "Model: KV431B", "Model: ZT431B", "Model: LNX-27", true, 300, 3800},
    {5, "Model: KV432A", "Model: ZT432A", "Model: MBX-17", false, 20, 3800},
    {11, "Model: KV432B", "Model: ZT432B", "Model: MBX-17", false, 20, 3800},
    {6, "Model: KV433A", "Model: ZT433A", "Model: LNX-28", true, 150, 3500},
    {12, "Model: KV433B", "Model: ZT433B", "Model: LNX-28", true, 150, 3500},
    {7, "Model: KV434A", "Model: ZT434A", "Model: MBX-18", false, 20, 3800},
    {13, "Model: KV434B", "Model: ZT434B", "Model: MBX-18", false, 20, 3800},
    {8, "Model: KV436A", "Model: ZT436A", "Model: MBX-19", false, 20, 3800},
    {14, "Model: KV436B", "Model: ZT436B", "Model: MBX-19", false, 20, 3800},
};
constexpr float kModel0OtherKindsHighMHz = 3000.0f;

stPM _pm{};
stPMMENUHOOKS _menu{};
int _serial = 0;
// Says whether a reading is held. Clearing it blanks the shown value and makes newReading start
// the extremes afresh.
bool _hasValue = false;
double _vswr = 0;
double _maxSeen = 0, _minSeen = 0;
int _failureCount = 0;
bool _noSensor = false;
bool _identified = false;  // a sensor answered the identification since pmInit
// Remembers that the USB sensor was present, so pmService can tell a pulled sensor from one that
// was never plugged in.
bool _usbSeen = false;
bool _downloading = false;
std::array<float, kPeakCorrections> _peakCorrection{};
std::array<float, kAverageCorrections> _averageCorrection{};
std::array<std::uint16_t, PM_CAL_RESPONSES> _response{};
std::array<std::uint16_t, PM_CAL_DETECTOR> _detectorTable{};
std::vector<std::uint8_t> _download(PM_DOWNLOAD_BYTES);
std::uint16_t _downloadLength = 0, _downloadOffset = 0;
float _peakTable[kPeakTableRows][kPeakTableCols] = {};
int _peakRow = 0, _peakCol = 0, _peakRowsFilled = 0;

bool relative() { return _pm.refMode == PM_REF_RELATIVE; }
// The ratio replaces the power reading on models 4 and 10 alone; the other models show power
// whatever the display mode.
bool vswrView() { return (_pm.model == 4 || _pm.model == 10) && _pm.displayMode == PM_MODE_VSWR; }

const char* unit() {
  if (vswrView()) return "";
  return relative() ? "dB" : "dBm";
}

void showText(int id, const char* pattern, double value, const char* unitText) {
  // The menu hooks are optional: until pmSetMenuHooks supplies them, menu updates are dropped.
  if (!_menu.showText) return;
  char text[32];
  std::snprintf(text, sizeof text, pattern, value, unitText);
  _menu.showText(id, text);
}

void showChoice(int id, int index) {
  if (_menu.showChoice) _menu.showChoice(id, index);
}

bool loadNumbers(const char* instrumentPath, float* out, int count) {
  // Zeros come first, so a missing, short or unreadable file leaves the remaining corrections at 0
  // dB. A short file still counts as loaded.
  std::fill(out, out + count, 0.0f);
  std::FILE* f = std::fopen(platform::path(instrumentPath).c_str(), "r");
  if (!f) {
    std::printf("pmLoad Cal Fail! %s\r\n", instrumentPath);
    return false;
  }
  for (int i = 0; i < count; ++i)
    if (std::fscanf(f, "%f", &out[i]) != 1) break;
  std::fclose(f);
  return true;
}


void newReading(double dbm) {
  // With no value held, the reading becomes both extremes; comparing it with the old ones would
  // carry over a previous measurement.
  _maxSeen = _hasValue ? std::max(_maxSeen, dbm) : dbm;
  _minSeen = _hasValue ? std::min(_minSeen, dbm) : dbm;
  _hasValue = true;
}

// The Peak mode of model 10 averages eleven values per reply over a table.
void averagePeakReply(const std::vector<std::uint8_t>& b) {
  for (int i = 0; i < PM_PEAK_VALUES; ++i)
    _peakTable[_peakRow][i] = float(bytes::getI32(b.data(), PM_FIELD + PM_PEAK_SPACING * std::size_t(i))) / 100.0f;
  // The table is a ring of 100 replies: after row 99 the next reply overwrites row 0, the oldest.
  _peakRow = (_peakRow + 1) % kPeakTableRows;
  // Only filled rows enter the mean, so the first replies are not pulled towards zero by empty
  // rows.
  _peakRowsFilled = std::min(_peakRowsFilled + 1, kPeakTableRows);
  _peakCol = (_peakCol + 1) % kPeakTableColCycle;
  double sum = 0;
  for (int r = 0; r < _peakRowsFilled; ++r)
    for (int i = 0; i < PM_PEAK_VALUES; ++i) sum += _peakTable[r][i];
  // The mean is taken over the dBm values themselves and scaled back to hundredths, the unit
  // pmSetPower expects.
  pmSetPower(std::int32_t(std::lround(sum / (_peakRowsFilled * PM_PEAK_VALUES) * 100.0)));
}

void storeDownloadPacket(const std::vector<std::uint8_t>& b) {
  if (std::size_t(_downloadOffset) + PM_CAL_PACKET > _download.size()) return;  // never past the buffer
  std::printf("cal download packet %d\r\n", _downloadOffset / int(PM_CAL_PACKET));
  // A whole packet is copied even when the announced length ends inside it, so the offset can
  // finish above _downloadLength.
  std::copy_n(b.begin() + long(PM_FIELD), PM_CAL_PACKET, _download.begin() + _downloadOffset);
  _downloadOffset = std::uint16_t(_downloadOffset + PM_CAL_PACKET);
  std::printf("packetOffset = %d, calLength = %d\n\r", _downloadOffset, _downloadLength);
}

int finishDownload() {
  std::printf("packet save ok %d\r\n", _downloadOffset);
  pmSensorAck();
  if (fileWriteFlash(PM_TEMP_CAL_FILE, _download.data(), _downloadOffset) != 1) return PM_PARSE_HANDLED;
  // The tables are read back from the file just written. The result returned below says that the
  // packets are in, not that the tables were accepted; a refusal shows in _pm.failure.
  pmLoadDetectorCal(PM_CAL_DECODED);
  return PM_PARSE_CAL_DONE;
}

int handleCalPacket(const std::vector<std::uint8_t>& b) {
  if (!_downloading) return PM_PARSE_HANDLED;  // a packet nobody asked for
  storeDownloadPacket(b);
  // The sensor sends on request: each stored packet asks for the next until the announced length
  // is reached.
  if (_downloadOffset < _downloadLength) {
    pmSensorSend('D', 0);
    return PM_PARSE_HANDLED;
  }
  return finishDownload();
}

// The 'S' length reply: the download runs here, the parser called every 10 ms.
void runDownload(std::uint16_t length) {
  std::printf("cal size %d\r\n", length);
  if (length == 0 || length > PM_DOWNLOAD_BYTES) {
    // A length the buffer cannot hold: the sensor's tables are not taken.
    std::printf("cal size refused %d\r\n", length);
    _pm.calLoaded = 0;
    _pm.failure = 1;
    return;
  }
  _downloadLength = length;
  _downloadOffset = 0;
  // This runs inside handleReply, and the loop below enters handleReply again through
  // pmSensorParse. The flag lets the packets in and keeps a repeated length reply from starting a
  // second download within the first.
  _downloading = true;
  pmSensorSend('D', 0);
  // The number of progress steps is rounded up so that a partly filled last packet has its own
  // step.
  prgsStart(std::uint32_t((length + PM_CAL_PACKET - 1) / PM_CAL_PACKET), 1, 1, errscGetText(kTextLoadingCal));
  int result = PM_PARSE_NONE;
  // The waits add up to 10 s for the whole download, not for each packet.
  for (int i = 0; i < kDownloadTries; ++i) {
    sleepMs(kDownloadTryMs);
    result = pmSensorParse();
    if (result == PM_PARSE_CAL_DONE) break;
    // Progress is drawn, and a cancel noticed, just on the rounds that handled a reply.
    if (result == PM_PARSE_HANDLED && prgsDraw(uiGetBuffer(), kProgressX, kProgressY) == PRGS_CANCEL) {
      sleepMs(kCancelPauseMs);
      // Without loaded tables pmLegacyPass is false, so a cancelled download does not lead to
      // readings from them.
      _pm.calLoaded = 0;
      break;
    }
  }
  // From here on handleCalPacket ignores packets that arrive late.
  _downloading = false;
  std::printf(result == PM_PARSE_CAL_DONE ? "hul!\r" : "S timeout !!!\r");
}

int handleReply(const stPMREPLY& r) {
  const std::uint8_t* b = r.bytes.data();
  std::printf("Received CMD = %c\n\r", r.letter);
  // Whatever the letter, a reply proves that a sensor is connected.
  _noSensor = false;
  if ((r.letter == 'D' && r.third == ',') || r.letter == 'R') _identified = true;
  switch (r.letter) {
    case 'C':
      pmSetDetector(bytes::getU16(b, PM_FIELD));
      _pm.model = 0;
      pmSensorClearPending();
      return PM_PARSE_HANDLED;
    case 'D':
      // The letter D has two meanings, told apart by the third character: a bracket marks a
      // calibration packet, otherwise the field holds the model number.
      if (r.third == ']') return handleCalPacket(r.bytes);
      std::printf("Mode Number = %d\n\r", int(bytes::getI32(b, PM_FIELD)));
      pmSetModel(bytes::getI32(b, PM_FIELD));
      _pm.failure = 0;
      _pm.kind = PM_KIND_REPORTING;
      pmSensorClearPending();
      // Asks for the serial number, whose reply in turn starts the power requests.
      pmSensorSendNew('G', 'S');
      return PM_PARSE_HANDLED;
    case 'P':
      if (_pm.model == kPeakAverageModel && _pm.displayMode == PM_MODE_PEAK) {
        averagePeakReply(r.bytes);
      } else {
        std::printf("Get uart Power %d\r\n", int(bytes::getI32(b, PM_FIELD)));
        pmSetPower(bytes::getI32(b, PM_FIELD));
      }
      // The answered request is cleared before the next one goes out. Each power reply thus asks
      // for another, which keeps the readings coming without a timer.
      pmSensorClearPending();
      pmRequestPower();
      return PM_PARSE_HANDLED;
    case 'W':
      std::printf("uart VSWR %d\r\n", int(bytes::getI32(b, PM_FIELD)));
      // The ratio arrives in hundredths: 150 stands for 1.50.
      _vswr = bytes::getI32(b, PM_FIELD) / 100.0;
      _hasValue = true;
      pmSensorClearPending();
      pmRequestPower();
      return PM_PARSE_HANDLED;
    case 'R':
      _serial = bytes::getI16(b, PM_FIELD + 1);
      std::printf("Old serial = %d\n\r", _serial);
      _pm.model = 0;  // an old-style serial: the legacy terminating sensor
      // Requests the calibration; the length reply to it starts runDownload.
      pmSensorSend('S', 0);
      return PM_PARSE_HANDLED;
    case 'S':
      // A comma marks a serial number, after which power can be requested; other S replies carry
      // the length of the calibration data.
      if (r.third == ',') {
        _serial = bytes::getI32(b, PM_FIELD);
        std::printf("New PM Serial = %d\n\r", _serial);
        pmRequestPower();
      } else if (!_downloading) {
        runDownload(bytes::getU16(b, PM_FIELD));
      }
      return PM_PARSE_HANDLED;
    case 'V':
      pmSensorClearPending();
      return PM_PARSE_HANDLED;
    case 'Z':
      pmSetKind(b[PM_FIELD] == 'A' ? PM_KIND_AVERAGE : PM_KIND_PEAK);
      // The offset is signed, low byte first: the bytes 9C FF make FF9C, which is -100, or -1.00
      // dB.
      pmSetZeroOffset(std::int16_t(b[PM_FIELD + 2] << 8 | b[PM_FIELD + 1]));
      _pm.failure = 0;
      pmSensorClearPending();
      pmSensorAck();
      return PM_PARSE_HANDLED;
    default:
      // An unknown letter gives the same result as no reply, so it also ends the draining loop of
      // pmService for that call.
      return PM_PARSE_NONE;
  }
}

}  // namespace

stPM* pmGet() { return &_pm; }

void pmSetMenuHooks(const stPMMENUHOOKS& hooks) { _menu = hooks; }

int pmInit() {
  // The loaded gauge picture is carried over the reset; otherwise the surface would be lost and
  // loaded again on each call.
  SDL_Surface* gauge = _pm.gauge.surface;
  const SDL_Rect rect = _pm.gauge.rect;
  _pm = stPM{};
  _pm.gauge.surface = gauge;
  _pm.gauge.rect = rect;
  _pm.spare = kSpareAfterReset;
  _pm.frequency = kDefaultMHz;
  _pm.rowsPerBand = kPeakRows;
  _pm.power = kDefaultPower;
  // -1 means that no sensor has told its model yet; pmModelRange then falls back to model 0.
  _pm.model = -1;
  _pm.scaleMax = kDefaultScaleMax;
  _pm.scaleMin = kDefaultScaleMin;
  _pm.limitOn = 1;
  _pm.upperLimit = kDefaultUpper;
  _pm.lowerLimit = kDefaultLower;
  _serial = 0;
  _hasValue = false;
  _failureCount = 0;
  _noSensor = false;
  _identified = false;
  // Resetting the indexes is enough to empty the averaging table, because rows that are not
  // counted as filled are not read.
  _peakRow = _peakCol = _peakRowsFilled = 0;
  if (devhalIsOpen()) devhalSetSwitch(kSensorSwitch, 0);
  if (!_pm.gauge.surface && uiLoadBitmap(&_pm.gauge, kGaugeImage, kGaugeX, kGaugeY) != 1)
    std::printf("gauge image load error...\n\r");
  pmRefreshMenu();
  // The result stands for the correction files alone; a missing gauge picture is just logged, and
  // the gauge is then drawn without it.
  return pmLoadCorrections();
}

void pmRelease() {
  uiFreeObject(&_pm.gauge);
  pmFreePictures();
}

void pmRefreshMenu() {
  showChoice(kItemRefMode, int(_pm.refMode));
  // The reference is an absolute level, so its unit stays dBm while the other levels follow
  // unit().
  if (relative()) showText(kItemReference, "%.2f%s", _pm.reference, "dBm");
  else if (_menu.showText) _menu.showText(kItemReference, "--");
  showChoice(kItemLimitOn, _pm.limitOn ? 0 : 1);  // On | Off
  showText(kItemExtOffset, "%.2f%s", _pm.extOffset, "dB");
  showText(kItemScaleMax, "%.0f%s", _pm.scaleMax, unit());
  showText(kItemScaleMin, "%.0f%s", _pm.scaleMin, unit());
  showText(kItemUpper, "%.0f%s", _pm.upperLimit, unit());
  showText(kItemLower, "%.0f%s", _pm.lowerLimit, unit());
}

const stPMMODEL* pmModelRow(int model) {
  for (const stPMMODEL& row : kModels)
    if (row.model == model) return &row;
  return nullptr;
}

// Returns false for an unlisted model and leaves both outputs untouched. Model 0 reaches 4000 MHz
// with the Peak kind but 3000 MHz with the others.
bool pmModelRange(int model, int kind, float& lowMHz, float& highMHz) {
  // Before a sensor answered, the range is the default sensor's.
  const stPMMODEL* row = pmModelRow(model < 0 ? 0 : model);
  if (!row) return false;
  lowMHz = row->lowMHz;
  highMHz = (row->model == 0 && kind != PM_KIND_PEAK) ? kModel0OtherKindsHighMHz : row->highMHz;
  return true;
}

int pmModeCount(int model) {
  switch (model) {
    case 4: case 10: case 6: case 12: return 4;
    case 8: case 14: return 2;
    default: return 1;
  }
}

std::string pmModelText(int model, int oem) {
  const stPMMODEL* row = pmModelRow(model);
  if (!row) return "Model: --";
  return oem == kOemZolt ? row->zolt : oem == kOemUlma ? row->ulma : row->own;
}

std::string pmTypeText(int model) {
  const stPMMODEL* row = pmModelRow(model);
  if (!row) return "Type: --";
  return row->directional ? "Type: Directional" : "Type: Terminating";
}

void pmSetModel(int model) {
  _pm.model = std::int16_t(model);
  const int modes = pmModeCount(model);
  if (_menu.changeKind)
    _menu.changeKind(kItemDetector, modes == 4 ? kKindFourChoices : modes == 2 ? kKindTwoChoices : kKindInert);
  // A mode the new model lacks falls back to Average: mode 3 is valid on model 4 but not on model
  // 8, which has two.
  if (int(_pm.displayMode) >= modes) _pm.displayMode = PM_MODE_AVERAGE;
  float low = 0, high = 0;
  // The frequency is pulled into the new model's range: 3900 MHz becomes 3500 MHz on model 6.
  if (pmModelRange(model, _pm.kind, low, high)) _pm.frequency = std::clamp(_pm.frequency, low, high);
}

// Unlike a model change, which clamps, this refuses a frequency out of range with 0 and keeps the
// old one. An unlisted model has its own result code.
int pmSetFrequency(float mhz) {
  float low = 0, high = 0;
  if (!pmModelRange(_pm.model, _pm.kind, low, high)) return PM_UNKNOWN_MODEL;
  if (mhz < low || mhz > high) return 0;
  _pm.frequency = mhz;
  return 1;
}

int pmSetExtOffset(float db) {
  if (db < 0 || db > kMaxExtOffset) return 0;
  _pm.extOffset = db;
  showText(kItemExtOffset, "%.2f%s", db, "dB");
  return 1;
}

void pmSetKind(int kind) {
  _pm.kind = std::uint8_t(kind);
  _pm.rowsPerBand = kind == PM_KIND_AVERAGE ? kAverageRows : kPeakRows;
  // The kind narrows model 0's range: the frequency follows, so the tables are never indexed past it.
  float low = 0, high = 0;
  if (pmModelRange(_pm.model, _pm.kind, low, high)) _pm.frequency = std::clamp(_pm.frequency, low, high);
}

void pmSetZeroOffset(std::int16_t raw) {
  std::printf("offset %d,%x\r\n", raw, unsigned(std::uint16_t(raw)));
  _pm.zeroOffset = raw / 100.0f;
  std::printf("offset %f\r\n", double(_pm.zeroOffset));
}

void pmSetPower(std::int32_t raw) {
  // The raw value is in hundredths of a dBm and is capped before the extremes see it: 6500 is
  // recorded as 60 dBm.
  _pm.power = float(std::min(raw / 100.0, kMaxDbm));
  newReading(_pm.power);
}

void pmSetDetector(std::uint16_t value) {
  // The floor applies to the Average kind only: a value of 1200 becomes 1500 there and stays 1200
  // otherwise.
  _pm.detector = (_pm.kind == PM_KIND_AVERAGE && value < kAverageDetectorFloor) ? kAverageDetectorFloor : value;
}

int pmLoadCorrections() {
  loadNumbers(kPeakCorrectionFile, _peakCorrection.data(), kPeakCorrections);
  // Both files are read, but the result tells about the average file alone.
  return loadNumbers(kAverageCorrectionFile, _averageCorrection.data(), kAverageCorrections) ? 1 : 0;
}

int pmLoadDetectorCal(std::size_t size) {
  std::printf("size %d\r\n", int(size));
  std::ifstream in(platform::path(PM_TEMP_CAL_FILE), std::ios::binary);
  if (!in) return 0;
  // The extra byte reveals a file that is too long: reading it makes codedSize exceed the limit,
  // and the file is refused.
  std::vector<std::uint8_t> coded(PM_DOWNLOAD_BYTES + 1);
  in.read(reinterpret_cast<char*>(coded.data()), std::streamsize(coded.size()));
  const std::size_t codedSize = std::size_t(in.gcount());
  std::vector<std::uint8_t> image;
  // Decoding stops at the end of the tables; a code that does not fill them is damaged.
  const long decoded =
      codedSize <= PM_DOWNLOAD_BYTES && fileDecompressPrefix(coded.data(), codedSize, PM_CAL_DECODED, image)
          ? long(image.size())
          : -1;
  // The check comes before the tables are touched, so a refused file leaves the earlier tables
  // whole.
  if (size != PM_CAL_DECODED || decoded != long(PM_CAL_DECODED)) {
    std::printf("sensor calibration refused %ld\r\n", decoded);
    _pm.failure = 1;
    return 0;
  }
  // The image holds 16-bit values, the frequency responses first and the detector rows right after
  // them.
  for (int i = 0; i < PM_CAL_RESPONSES; ++i) _response[std::size_t(i)] = bytes::getU16(image.data(), 2 * std::size_t(i));
  for (int i = 0; i < PM_CAL_DETECTOR; ++i)
    _detectorTable[std::size_t(i)] = bytes::getU16(image.data(), 2 * std::size_t(PM_CAL_RESPONSES + i));
  std::printf("debug _rfCalFreq[0] %d _rfCalFreq[10] %d\r\n", _response[0], _response[10]);
  std::printf("debug _rfCalAmpl[819] %d _rfCalAmpl[820] %d\r\n", _detectorTable[819], _detectorTable[820]);
  _pm.calLoaded = 1;
  return 1;
}

// Converts a detector value to dBm. It picks the detector band for the frequency, finds the two
// rows around d, shifts them by the frequency response, interpolates the level between them, and
// applies the correction and both offsets.
double pmDetectorToDbm(double mhz, unsigned d) {
  const bool peak = _pm.kind != PM_KIND_AVERAGE;
  // Every index follows the frequency clamped into the tables' range.
  const double fc = std::clamp(mhz, kGridStartMHz, peak ? kPeakTopMHz : kAverageTopMHz);
  // The grid index rounds down: 1002 MHz gives 982 / 5 = 196, whose grid point x0 is 1000 MHz. The
  // response is then taken 0.4 of the way to the next point.
  const int iF = int((fc - kGridStartMHz) / kGridStepMHz);
  const int rows = peak ? kPeakRows : kAverageRows;
  const int bands = PM_CAL_DETECTOR / rows;
  const int band = std::min(int((fc - kGridStartMHz) / (peak ? kPeakBandMHz : kAverageBandMHz)), bands - 1);
  const int base = rows * band;
  const auto& t = _detectorTable;
  int j = -1;
  for (int r = base; r < base + rows - 1 && j < 0; ++r) {
    // Detector values rise from row to row for Peak and fall for Average, so the comparison turns
    // round with the kind.
    const bool inside = peak ? (t[r] < d && d <= t[r + 1]) : (t[r] > d && d >= t[r + 1]);
    if (inside) j = r;
  }
  // A value between no two rows uses the last pair of the band, and the formula below extends that
  // line.
  if (j < 0) j = base + rows - 2;
  const double x0 = kGridStartMHz + kGridStepMHz * iF;
  const double response = _response[iF] + (double(_response[iF + 1]) - _response[iF]) * (fc - x0) / kGridStepMHz;
  // The shift moves the reference row onto the response at this frequency, and the same shift is
  // applied to the rows around d.
  const double delta = response - t[base + (peak ? kPeakRefRow : kAverageRefRow)];
  const int s = j - base;
  const double a0 = double(unsigned(std::max(0.0, t[j] + delta)));
  const double a1 = double(unsigned(std::max(0.0, t[j + 1] + delta)));
  const double top = peak ? 10.0 : 5.0;
  // Rows are 2 dB apart, downwards from 10 dBm for Peak and 5 dBm for Average. Peak rows 3 and 4
  // are 4 and 2 dBm; with shifted values 2000 and 2100, a d of 2050 gives 3 dBm.
  const double l0 = top - 2 * s, l1 = top - 2 * (s + 1);
  // Two equal rows would divide by zero, so the upper level is taken.
  const double p = a1 == a0 ? l0 : l0 + (double(d) - a0) * (l1 - l0) / (a1 - a0);
  const double correction = peak ? _peakCorrection[std::size_t(iF)] : _averageCorrection[std::size_t(std::min(iF, kAverageCorrections - 1))];
  return p - correction + _pm.extOffset + _pm.zeroOffset;
}

// Handles at most one reply per call. The reply format depends on the model and mode, so
// pmSensorTake is told when to expect the table of peak values.
int pmSensorParse() {
  stPMREPLY reply;
  const bool peakTable = _pm.model == kPeakAverageModel && _pm.displayMode == PM_MODE_PEAK;
  if (pmSensorTake(reply, peakTable) != PM_TAKE_REPLY) return PM_PARSE_NONE;
  return handleReply(reply);
}

void pmRequestPower() {
  char x = 0;
  const int m = _pm.model;
  const int mode = int(_pm.displayMode);
  const char directional[] = {'A', m == 10 ? 'P' : 'F', 'W', 'R'};
  if (m == 4 || m == 10 || m == 6 || m == 12) x = directional[std::clamp(mode, 0, 3)];
  if (m == 6 || m == 12) x = mode == PM_MODE_PEAK ? 'F' : x;
  if (m == 5 || m == 11) x = 'A';
  if (m == 7 || m == 13) x = 'F';
  if (m == 8 || m == 14) x = mode == PM_MODE_PEAK ? 'F' : 'A';
  // Model 0 and unlisted models have no power request, so nothing is sent and the chain of
  // requests stops here.
  if (!x) return;
  // The frequency goes out in hundredths of a MHz: 1000 MHz is sent as 100000.
  pmSensorSendData('G', x, std::int32_t(std::lround(_pm.frequency * 100.0)));
}

void pmRestartReading() {
  // The legacy sensor is read pass by pass once its tables are in: nothing to identify again.
  if (pmLegacyPass()) {
    _hasValue = false;
    return;
  }
  pmStartMeasuring();
}

void pmStartMeasuring() {
  _hasValue = false;
  std::printf("RF Send Cmd = %c, subcmd = %c, NewPM\n\r", 'G', 'D');
  pmSensorSendNew('G', 'D');
}

int pmSensorReadLegacy() {
  // Serial numbers from 1000 up take the argument 250, lower ones 20.
  pmSensorSend('C', _serial >= kNewSerialFrom ? kDetectorArgNewSerial : kDetectorArg);
  for (int i = 0; i < kLegacyTries; ++i) {
    sleepMs(kLegacyTryMs);
    pmSensorParse();
    // The wait ends when a handled reply has cleared the request; otherwise it gives up after 10 s
    // of waiting.
    if (!pmSensorPending()) {
      _pm.failure = 0;
      return 1;
    }
  }
  std::printf("timeout!\r");
  devhalSetSwitch(kSensorSwitch, 0);
  _pm.failure = 1;
  return 0;
}

void pmService() {
  const bool usb = pmSensorPresent() == 1;
  if (usb) _usbSeen = true;
  if (_usbSeen && !usb) {
    // The USB sensor was pulled: nothing is identified any more.
    _usbSeen = false;
    _noSensor = true;
    _identified = false;
    _pm.model = -1;
    _serial = 0;
    _hasValue = false;
  }
  // All waiting replies are handled before the timeout test, so a reply that has already arrived
  // is not taken for a missing one.
  while (pmSensorParse() != PM_PARSE_NONE) {
  }
  if (pmSensorPending() && pmSensorSinceSendMs() > kReplyTimeoutMs) {
    // No reply: without a sensor identified, none is connected; else a failed pass.
    // Identification starts over either way.
    if (_identified) _pm.failure = 1;
    else _noSensor = true;
    pmStartMeasuring();
  }
}

bool pmHasValue() { return _hasValue; }

double pmShownValue() {
  if (vswrView()) return _vswr;
  return relative() ? _pm.power - _pm.reference : _pm.power;
}

double pmVswr() { return _vswr; }
bool pmNoSensor() { return _noSensor; }
int pmSerial() { return _serial; }

// Asking is what counts: each call adds one while the failure flag is set and returns to 0 when it
// is clear. Calling it twice in a pass would count that pass twice.
int pmFailureCount() {
  _failureCount = _pm.failure ? _failureCount + 1 : 0;
  return _failureCount;
}

void pmHoldFailureCount(int count) { _failureCount = count; }

std::string pmWattText(double dbm, bool hasValue) {
  if (!hasValue) return "Abs. Value : ---mW";
  // 0 dBm is 1 mW and each 10 dB is a factor of ten. The limits keep the number readable: -35 dBm
  // prints as 316.23nW, 20 dBm as 100.00mW.
  const double mw = std::pow(10.0, dbm / 10.0);
  char text[64];
  if (dbm < -30) std::snprintf(text, sizeof text, "Abs. Value : %.2fnW", mw * 1e6);
  else if (dbm < 0) std::snprintf(text, sizeof text, "Abs. Value : %.2fuW", mw * 1e3);
  else if (dbm < 30) std::snprintf(text, sizeof text, "Abs. Value : %.2fmW", mw);
  else if (dbm < 60) std::snprintf(text, sizeof text, "Abs. Value : %.2fW", mw / 1e3);
  else std::snprintf(text, sizeof text, "Abs. Value : %.2fKW", mw / 1e6);
  return text;
}

std::string pmValueText() {
  char text[64];
  if (!_hasValue) return std::string("---") + unit();
  if (vswrView()) std::snprintf(text, sizeof text, "%.2f : 1", _vswr);
  else std::snprintf(text, sizeof text, "%.2f%s", pmShownValue(), unit());
  return text;
}

void pmConvertLegacy() {
  double p = pmDetectorToDbm(_pm.frequency, _pm.detector);
  if (_pm.kind == PM_KIND_AVERAGE) p -= kAverageReadingOffsetDb;
  // The level is rounded to hundredths before the cap, so the extremes hold the same precision
  // that the screen shows.
  p = std::min(std::round(p * 100.0) / 100.0, kMaxDbm);
  _pm.power = float(p);
  newReading(p);
}

// Both conditions matter: model 0 is set as soon as an old-style serial arrives, while its tables
// come later with the download.
bool pmLegacyPass() { return _pm.model == 0 && _pm.calLoaded; }

// The extremes are absolute dBm levels and keep their old values when a measurement restarts, so
// ask pmHasValue first.
double pmMaxSeen() { return _maxSeen; }
double pmMinSeen() { return _minSeen; }
