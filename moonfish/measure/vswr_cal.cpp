// One-port calibration and the two-port correction: the calibration sweep,
// the standard procedures, the calibration files, the all-band factory
// tables, the correction formulas and the validity rules.
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/global.h"
#include "core/timing.h"
#include "core/events.h"
#include "device/device.h"
#include "device/rfpath.h"
#include "display/chart.h"
#include "display/font.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "services/progress.h"
#include "platform/paths.h"
#include "platform/powercut.h"
#include "platform/replacefile.h"
#include "platform/shell.h"
#include "storage/file.h"

namespace {

constexpr int kCalIntervals = 1000;
constexpr double kMinFrequencyHz = 25e6;
constexpr double kProbeFromHz = 40e6;
constexpr std::uint32_t kRasterHz = 100000;
constexpr int kProbeReadings = 10;
constexpr std::size_t kAllBandRecordBytes = 8;  // re, im as floats
constexpr int kProbeMaxSteps = 100;  // a probe gives up after 10 MHz of spurs
constexpr double kProbeThreshold = 0.002;
constexpr double kProbeThresholdGain = 0.02;
constexpr int kFirstPointRepeatMs = 200;
constexpr int kSettleMs = 100;
constexpr int kKeyCancel = 52;
constexpr int kUiBusy = 80;
constexpr int kUiNormal = 16;
// The calibration dialog's progress box, redrawn on every 9th point of a sweep.
constexpr int kProgressX = 250, kProgressY = 200;
constexpr int kProgressEvery = 9;
// The two-port waiting step: 1001 rounds of 10 ms.
constexpr int kWaitRounds = 1000, kWaitRoundMs = 10;
// The all-band calibration redraws its box and looks for ESC every 10 points (1 MHz).
constexpr std::uint32_t kAllBandRefresh = 10;
const char* const kAllBandTitles[] = {"ALL BAND OPEN CAL", "ALL BAND SHORT CAL", "ALL BAND LOAD CAL",
                                      "ALL BAND THRU CAL"};
// The amplitude scale an insertion-gain thru calibration leaves.
constexpr stSCALE kGainThruScale = {50.0f, -80.0f, 130.0f};
constexpr float kTemperatureFall = 10.0f;
constexpr double kAllBandStartMHz = 25.0;

constexpr int kTextNoUsb = 20;
constexpr int kTextOpenDone = 30, kTextShortDone = 31, kTextLoadDone = 32, kTextCalDone = 33,
              kTextThruDone = 38;

const char* const kSlotFiles[CAL_SLOTS] = {
    "/korvale/vswr_open.csv",     "/korvale/vswr_short.csv",    "/korvale/vswr_load.csv",
    "/korvale/vswr_open_g1.csv",  "/korvale/vswr_open_g2.csv",  "/korvale/vswr_short_g1.csv",
    "/korvale/vswr_short_g2.csv", "/korvale/vswr_load_g1.csv",  "/korvale/vswr_load_g2.csv",
    "/korvale/vswr_thru_g.csv",   "/korvale/vswr_open_l1.csv",  "/korvale/vswr_open_l2.csv",
    "/korvale/vswr_short_l1.csv", "/korvale/vswr_short_l2.csv", "/korvale/vswr_load_l1.csv",
    "/korvale/vswr_load_l2.csv",  "/korvale/vswr_thru_l.csv",
};

struct AllBand {
  int kind;
  const char* file;
};
const AllBand kAllBandFiles[] = {{ALLBAND_OPEN, "/korvale/vswr_all_open.dat"},
                                 {ALLBAND_SHORT, "/korvale/vswr_all_short.dat"},
                                 {ALLBAND_LOAD, "/korvale/vswr_all_load.dat"},
                                 {ALLBAND_THRU, "/korvale/vswr_all_thru.dat"}};

std::vector<cplx> _allBand[4];  // open, short, load, thru
int _allBandRecords[4] = {};    // records the file held
void (*_shortDoneNotice)() = nullptr;
void (*_setCompleteNotice)() = nullptr;

int allBandSlot(int kind) {
  switch (kind) {
    case ALLBAND_OPEN: return 0;
    case ALLBAND_SHORT: return 1;
    case ALLBAND_LOAD: return 2;
    case ALLBAND_THRU: return 3;
    default: return -1;
  }
}

cplx divide(cplx a, cplx b) {
  const double d = double(b.real()) * b.real() + double(b.imag()) * b.imag() + VSWR_DIVISOR_GUARD;
  const double re = (double(a.real()) * b.real() + double(a.imag()) * b.imag()) / d;
  const double im = (double(a.imag()) * b.real() - double(a.real()) * b.imag()) / d;
  return cplx(float(re), float(im));
}

std::string clockText() {
  std::uint8_t r[8] = {};
  char text[VSWR_LABEL] = "";
  if (devhalReadClock(r) == 1)
    std::snprintf(text, sizeof text, "%4d/%02d/%02d %02d:%02d:%02d", r[6] + 2000, r[4], r[3], r[2], r[1], r[0]);
  return text;
}

void setGrid(stCALGRID& g, std::uint32_t start, std::uint32_t stop) {
  g.start = start;
  g.stop = stop;
  g.step = (stop - start) / kCalIntervals;
  std::snprintf(g.range, sizeof g.range, "%.2f ~ %.2f", start / 1e6, stop / 1e6);
  std::snprintf(g.date, sizeof g.date, "%s", clockText().c_str());
}

// The calibration counted the current point up to 1001: the live sweep
// starts again at its first point, inside its arrays.
void finishSweep() {
  vswrGet()->currentPoint = 0;
  uiSetState(kUiNormal);
  vswrSetHold(false);
}

void queueText(int index) { mqueueAdd(errscGetText(index), 0, 0, uiGetColor(COLOR_BLACK)); }

// Spur probing at an open standard: a frequency whose phase will not hold
// still over ten readings joins the invalid list and the probe moves up.
std::uint32_t probeFrequency(std::uint32_t f) {
  vswrSetProbing(true);
  const double threshold = uiGetObject() == OBJECT_IGAIN ? kProbeThresholdGain : kProbeThreshold;
  for (int step = 0; step < kProbeMaxSteps; ++step) {
    double lo = 1e9, hi = -1e9;
    for (int r = 0; r < kProbeReadings; ++r) {
      cplx value;
      vswrMeasure(&value, f);
      float phase = 0;
      vswrLastRaw(nullptr, nullptr, &phase);
      const double norm = (phase + 3.141592) / 6.283184;
      lo = std::min(lo, norm);
      hi = std::max(hi, norm);
    }
    double spread = hi - lo;
    if (spread > 0.5) spread = 1.0 - spread;  // the phase wrapped round one turn
    if (spread < threshold) break;
    vswrInvalidAdd(f);
    std::printf("%u , _nInvalidFreqCnt %d, %f\r\n", f, vswrInvalidCount(), spread);
    f += kRasterHz;
  }
  vswrSetProbing(false);
  return f;
}

// Replaces the file with the points, one "re,im" line each, whole.
bool writeCsv(const char* instrumentPath, const cplx* values) {
  std::string text;
  char line[64];
  for (int i = 0; i < CAL_POINTS; ++i) {
    const int n = std::snprintf(line, sizeof line, "%.6f,%.6f\n", values[i].real(), values[i].imag());
    if (n > 0) text.append(line, std::min(std::size_t(n), sizeof line - 1));
  }
  return fileWriteSafe(instrumentPath, text.data(), text.size()) == FILE_WRITTEN;
}

// Whether the copy that replaces the file can be created beside it: checked
// before a sweep so a long measurement is not lost to a folder it cannot
// write. The probe copy is removed again.
bool copyCreatable(const char* instrumentPath) {
  const std::string copy = platform::path(instrumentPath) + platform::kReplaceSuffix;
  platform::writeStep("probe copy");
  std::FILE* probe = std::fopen(copy.c_str(), "wb");
  if (!probe) return false;
  std::fclose(probe);
  platform::removeFile(copy);
  return true;
}

// The standards a slot stands for, and the message that its sweep completed.
void markDone(int slot) {
  stVSWR* v = vswrGet();
  switch (slot) {
    case 0: case 4: case 11: v->standardDone[STD_OPEN] = 1; queueText(kTextOpenDone); break;
    case 1: case 6: case 13:
      v->standardDone[STD_SHORT] = 1;
      if (_shortDoneNotice) _shortDoneNotice();
      queueText(kTextShortDone);
      break;
    case 2: case 8: case 15: v->standardDone[STD_LOAD] = 1; queueText(kTextLoadDone); break;
    case 9: case 16: v->standardDone[STD_THRU] = 1; queueText(kTextThruDone); break;
    default: break;
  }
}

void copyLossPortOneToReflection() {
  stVSWR* v = vswrGet();
  const int from[3] = {CAL_L_OPEN1, CAL_L_SHORT1, CAL_L_LOAD1};
  for (int i = 0; i < 3; ++i) {
    std::copy(std::begin(v->cal[from[i]]), std::begin(v->cal[from[i]]) + CAL_POINTS, std::begin(v->cal[i]));
    fileCopy(kSlotFiles[from[i]], kSlotFiles[i]);
  }
  platform::shell("sync");
}

// A set is complete: the valid flags, temperature and grid of the mode.
bool completeSet(std::uint32_t start, std::uint32_t stop) {
  stVSWR* v = vswrGet();
  const int mode = uiGetObject();
  const bool haveOsl = v->standardDone[STD_OPEN] && v->standardDone[STD_SHORT] && v->standardDone[STD_LOAD];
  if (!vswrTwoPortMode()) {
    if (!haveOsl) return false;
    v->calValid[CAL_SET_REFLECTION] = 1;
  } else {
    if (!haveOsl || !v->standardDone[STD_THRU]) return false;
    if (mode == OBJECT_IGAIN) {
      v->calValid[CAL_SET_GAIN] = 1;
      v->gainAtCal = statusGet()->att2Setting;
    } else {
      v->calValid[CAL_SET_LOSS] = 1;
      v->calValid[CAL_SET_REFLECTION] = 1;
    }
  }
  v->calTemperature = float(devhalReadTemperature());
  v->calTemperatureOk = 1;
  if (mode == OBJECT_IGAIN) {
    setGrid(v->twoPortGrid, start, stop);
  } else if (mode == OBJECT_ILOSS) {
    copyLossPortOneToReflection();
    setGrid(v->twoPortGrid, start, stop);
    setGrid(v->reflGrid, start, stop);
  } else {
    setGrid(v->reflGrid, start, stop);
  }
  v->dateFormatAtCal = systemGet()->dateFormat;
  return true;
}

// The calibration dialog's bar: one sweep of 1001 points, or the first or
// second half of a pair of sweeps.
void showSweepProgress(int slot, int i) {
  const bool firstOfPair = slot == CAL_G_OPEN1 || slot == CAL_G_SHORT1 || slot == CAL_G_LOAD1 ||
                           slot == CAL_L_OPEN1 || slot == CAL_L_SHORT1 || slot == CAL_L_LOAD1;
  const bool secondOfPair = slot == CAL_G_OPEN2 || slot == CAL_G_SHORT2 || slot == CAL_G_LOAD2 ||
                            slot == CAL_L_OPEN2 || slot == CAL_L_SHORT2 || slot == CAL_L_LOAD2;
  const std::uint32_t done = std::uint32_t(i) + (secondOfPair ? CAL_POINTS : 0);
  const std::uint32_t total = firstOfPair || secondOfPair ? 2 * CAL_POINTS : CAL_POINTS;
  prgsShow(uiGetBuffer(), kProgressX, kProgressY, done, total);
}

void showProgressDone() { prgsShow(uiGetBuffer(), kProgressX, kProgressY, 1, 1); }

int runProcedure(int firstSlot, int secondSlot, int standard, const char* message) {
  stVSWR* v = vswrGet();
  v->standardDone[standard] = 0;
  const std::uint32_t start = v->start, stop = v->stop;
  const int r = vswrCalProcess(firstSlot, start, stop, message, kSlotFiles[firstSlot]);
  if (r != 1 || secondSlot < 0) return r;
  if (vswrTwoPortMode()) devhalSet2Port(true);
  return vswrCalProcess(secondSlot, start, stop, message, kSlotFiles[secondSlot]);
}

// Port-1 path of a calibration: the first sweep of a pair in the two-port modes.
void setPortOnePath() {
  const bool gain = uiGetObject() == OBJECT_IGAIN;
  devhalSet2Port(false);
  devhalSetAtt(ATT1, gain);
  if (!gain) devhalSetAtt(ATT2, false);
}

int standardProcedure(int standard, int reflSlot, int gainSlot, int lossSlot, const char* message) {
  setPortOnePath();
  const int mode = uiGetObject();
  int r;
  if (mode == OBJECT_IGAIN) r = runProcedure(gainSlot, gainSlot + 1, standard, message);
  else if (mode == OBJECT_ILOSS) r = runProcedure(lossSlot, lossSlot + 1, standard, message);
  else r = runProcedure(reflSlot, -1, standard, message);
  showProgressDone();
  return r;
}

}  // namespace

int vswrCalProcess(int slot, std::uint32_t start, std::uint32_t stop, const char* message,
                   const char* instrumentPath) {
  (void)message;
  stVSWR* v = vswrGet();
  if (slot < 0 || slot >= CAL_SLOTS || stop < start) return 0;
  vswrSetHold(true);
  uiSetState(kUiBusy);
  const std::uint32_t step = (stop - start) / kCalIntervals;
  cplx discard;
  vswrMeasure(&discard, start);
  sleepMs(kSettleMs);
  v->currentPoint = 0;

  // Measured into scratch storage: the slot and the file change only when
  // the whole sweep completed.
  if (!copyCreatable(instrumentPath)) {
    finishSweep();
    return 0;
  }
  devhalLcdFlashBegin();
  std::printf("cal file %s\r\n", instrumentPath);

  const bool skipCheck =
      vswrGetRawDump() || vswrGetDiagnosticLogging() || statusGet()->textCommandMode == 1;
  std::vector<cplx> scratch(CAL_ENTRIES, cplx(0, 0));
  // A cancel or a lost reference keeps the old file and slot; the display
  // leaves its flash-writing mode either way.
  auto abandon = [&](int result) {
    devhalLcdFlashEnd();
    finishSweep();
    return result;
  };
  for (int i = 0; i <= kCalIntervals; ++i) {
    if (i % kProgressEvery == 0) showSweepProgress(slot, i);
    // A stop request leaves as the cancel key does; the main loop ends once the caller has left.
    const int key = eventPump();
    if (key == kKeyCancel || key == EVENT_STOP) return abandon(0);
    std::uint32_t f = start + std::uint32_t(i) * step;
    if (f < kMinFrequencyHz) f = std::uint32_t(kMinFrequencyHz);
    if (!skipCheck) {
      cplx check;
      vswrMeasure(&check, f);
      if (check.imag() <= NO_REFERENCE_LIMIT) return abandon(CAL_NO_REFERENCE);
    }
    const bool openStandard = slot == CAL_OPEN || slot == CAL_G_OPEN1 || slot == CAL_L_OPEN1;
    if (openStandard && f >= kProbeFromHz) f = probeFrequency(f);
    vswrMeasure(&scratch[std::size_t(i)], f);
    if (i == 0) {
      sleepMs(kFirstPointRepeatMs);
      vswrMeasure(&scratch[0], f);
    }
    ++v->currentPoint;
  }
  if (!writeCsv(instrumentPath, scratch.data())) {
    devhalLcdFlashEnd();
    finishSweep();
    return 0;
  }
  std::copy(scratch.begin(), scratch.end(), std::begin(v->cal[slot]));
  v->reflGrid.step = step;
  v->twoPortGrid.step = step;

  markDone(slot);
  if (completeSet(start, stop)) {
    v->currentPoint = 0;
    for (int i = 0; i < v->points; ++i) v->vswr[i] = v->returnLoss[i] = v->cableLoss[i] = 0.0f;
    queueText(kTextCalDone);
    vswrMeasure(&discard, vswrPointFrequency(0));
    if (_setCompleteNotice) _setCompleteNotice();
    sleepMs(kSettleMs);
  }
  devhalLcdFlashEnd();
  finishSweep();
  return 1;
}

int vswrCalOpen() { return standardProcedure(STD_OPEN, CAL_OPEN, CAL_G_OPEN1, CAL_L_OPEN1, "OPEN"); }
int vswrCalShort() { return standardProcedure(STD_SHORT, CAL_SHORT, CAL_G_SHORT1, CAL_L_SHORT1, "SHORT"); }
int vswrCalLoad() { return standardProcedure(STD_LOAD, CAL_LOAD, CAL_G_LOAD1, CAL_L_LOAD1, "LOAD"); }

int vswrCalThru() {
  const int mode = uiGetObject();
  if (mode != OBJECT_IGAIN && mode != OBJECT_ILOSS) return 0;
  devhalSet2Port(true);
  devhalSetAtt(ATT1, mode == OBJECT_IGAIN);
  if (mode == OBJECT_ILOSS) devhalSetAtt(ATT2, false);
  const int slot = mode == OBJECT_IGAIN ? CAL_G_THRU : CAL_L_THRU;
  const int r = runProcedure(slot, -1, STD_THRU, "THRU");
  if (mode == OBJECT_IGAIN) vswrGet()->scale[VIEW_GAIN] = kGainThruScale;
  if (r != 0) std::printf("Thru Cal OK...\n\r");
  showProgressDone();
  return r;
}

int vswrCalTwoPortWait() {
  for (int round = 0; round <= kWaitRounds; ++round) {
    if (round % kProgressEvery == 0)
      prgsShow(uiGetBuffer(), kProgressX, kProgressY, std::uint32_t(round), kWaitRounds);
    if (eventStopRequested()) return 0;
    sleepMs(kWaitRoundMs);
  }
  showProgressDone();
  return 1;
}

void vswrSetShortDoneNotice(void (*notice)()) { _shortDoneNotice = notice; }
void vswrSetCalSetNotice(void (*notice)()) { _setCompleteNotice = notice; }

cplx vswrCorrectOSL(cplx O, cplx S, cplx L, cplx M) {
  const cplx E = divide(O + S - 2.0f * L, O - S);
  return divide(M - L, (L - S) * (1.0f + E) + (M - L) * E);
}

cplx vswrCorrect2Port(int k, cplx R, cplx T) {
  const stVSWR* v = vswrGet();
  if (k < 0 || k >= CAL_POINTS) return T;
  const int base = uiGetObject() == OBJECT_IGAIN ? CAL_G_OPEN1 : CAL_L_OPEN1;
  const cplx O1 = v->cal[base][k], O2 = v->cal[base + 1][k];
  const cplx S1 = v->cal[base + 2][k], S2 = v->cal[base + 3][k];
  const cplx L1 = v->cal[base + 4][k], L2 = v->cal[base + 5][k];
  const cplx Th = v->cal[base + 6][k];
  const cplx G1 = vswrCorrectOSL(O1, S1, L1, R);
  const cplx H = (O2 - S2) / 2.0f;
  const cplx E = L2 + H * G1;
  return divide(T - E, Th - E);
}

int vswrCalIndex(const stCALGRID& grid, std::uint32_t fHz) {
  if (vswrGet()->span == 0) return 0;
  if (fHz < grid.start || fHz > grid.stop) return -1;
  if (grid.step == 0) return 0;  // a grid narrower than 1 kHz has one point
  const std::uint32_t k = (fHz - grid.start) / grid.step;
  return int(std::min<std::uint32_t>(k, kCalIntervals));
}

int vswrCalLoadFiles() {
  stVSWR* v = vswrGet();
  int loaded = 0;
  for (int slot = 0; slot < CAL_SLOTS; ++slot) {
    std::FILE* f = std::fopen(platform::path(kSlotFiles[slot]).c_str(), "r");
    if (!f) continue;
    float re, im;
    for (int i = 0; i < CAL_POINTS && std::fscanf(f, "%f,%f", &re, &im) == 2; ++i) v->cal[slot][i] = cplx(re, im);
    std::fclose(f);
    ++loaded;
  }
  for (const AllBand& a : kAllBandFiles) vswrAllBandLoad(a.kind, a.file);
  return loaded;
}

int vswrAllBandLoad(int kind, const char* instrumentPath) {
  const int slot = allBandSlot(kind);
  if (slot < 0) return 0;
  std::vector<cplx>& table = _allBand[slot];
  table.assign(ALLBAND_ENTRIES, cplx(0, 0));
  _allBandRecords[slot] = 0;
  std::FILE* f = std::fopen(platform::path(instrumentPath).c_str(), "rb");
  if (!f) return 0;
  unsigned char record[8];
  int n = 0;
  while (n < ALLBAND_ENTRIES && std::fread(record, 1, sizeof record, f) == sizeof record) {
    float re, im;
    std::memcpy(&re, record, 4);
    std::memcpy(&im, record + 4, 4);
    table[std::size_t(n++)] = cplx(re, im);
  }
  std::fclose(f);
  _allBandRecords[slot] = n;
  return n;
}

cplx vswrAllBandLookup(int kind, int index) {
  const int slot = allBandSlot(kind);
  if (slot < 0 || index < 0 || _allBandRecords[slot] == 0) return cplx(0, 0);
  // 4000 MHz itself lies one record past the table: it takes the last one measured.
  return _allBand[slot][std::size_t(std::min(index, _allBandRecords[slot] - 1))];
}

int vswrAllBandIndex(double fMHz) {
  const int i = int((fMHz - kAllBandStartMHz) * 10.0);
  return std::max(0, std::min(i, ALLBAND_ENTRIES - 1));
}

namespace {

// Keys reach only the progress box's ESC while the all-band calibration
// runs; afterwards the screen state and the mode's RF path come back.
class AllBandSession {
 public:
  explicit AllBandSession(int slot) : state_(uiGetState()) {
    uiSetState(UI_STATE_ACTION);
    prgsStart(ALLBAND_RECORDS, 1, kAllBandRefresh, kAllBandTitles[slot]);
  }
  ~AllBandSession() {
    uiSetState(state_);
    devhalSetPath(uiGetObject());
  }
  AllBandSession(const AllBandSession&) = delete;
  AllBandSession& operator=(const AllBandSession&) = delete;

 private:
  int state_;
};

}  // namespace

int vswrAllBandCal(int kind, const char* instrumentPath) {
  const int slot = allBandSlot(kind);
  if (slot < 0 || !copyCreatable(instrumentPath)) return 0;
  AllBandSession session(slot);
  std::vector<cplx> table(ALLBAND_ENTRIES, cplx(0, 0));
  std::vector<unsigned char> image;
  image.reserve(std::size_t(ALLBAND_RECORDS) * kAllBandRecordBytes);
  for (int i = 0; i < ALLBAND_RECORDS; ++i) {
    // ESC or a stop request cancels; the old table and file stay.
    if (prgsDraw(uiGetBuffer(), kProgressX, kProgressY) == PRGS_CANCEL) return 0;
    const double f = kMinFrequencyHz + double(i) * kRasterHz;
    vswrMeasure(&table[std::size_t(i)], f);
    const float re = table[std::size_t(i)].real(), im = table[std::size_t(i)].imag();
    unsigned char record[kAllBandRecordBytes];
    std::memcpy(record, &re, 4);
    std::memcpy(record + 4, &im, 4);
    image.insert(image.end(), record, record + kAllBandRecordBytes);
    if (i == 0 || i == 1 || i == 500) std::printf("%d SAVE r %f,i %f\r\n", i, re, im);
  }
  if (fileWriteSafe(instrumentPath, image.data(), image.size()) != FILE_WRITTEN) return 0;
  _allBand[slot] = std::move(table);
  _allBandRecords[slot] = ALLBAND_RECORDS;
  return 1;
}

void vswrCalTemperatureCheck(double boardCelsius) {
  // Only a fall of more than 10 degrees below the calibration temperature counts.
  vswrGet()->calTemperatureOk = (vswrGet()->calTemperature - boardCelsius <= kTemperatureFall) ? 1 : 0;
}

int vswrCalState() {
  const stVSWR* v = vswrGet();
  const int mode = uiGetObject();
  bool valid;
  if (mode == OBJECT_ILOSS) valid = v->calValid[CAL_SET_LOSS];
  else if (mode == OBJECT_IGAIN)
    valid = v->calValid[CAL_SET_GAIN] && v->gainAtCal == float(statusGet()->att2Setting);
  else valid = v->calValid[CAL_SET_REFLECTION];
  if (!valid) return CAL_STATE_OFF;
  return v->calTemperatureOk ? CAL_STATE_ON : CAL_STATE_OFF_T;
}

void vswrCalUsbCopy() {
  if (fileUsbPresence() == 0) {
    queueText(kTextNoUsb);
    return;
  }
  if (fileUsbMount() != 1) return;
  for (const char* file : {"/korvale/vswr_load.csv", "/korvale/vswr_open.csv", "/korvale/vswr_short.csv"})
    platform::shell("cp " + platform::path(file) + " " + platform::path("/mnt/usb"));
  platform::shell("mkdir -p " + platform::path("/mnt/usb/phase"));
  // Raw values and receiver levels of every point of the last sweep.
  if (std::FILE* out = std::fopen(platform::path(fileGetAutoName(16)).c_str(), "w")) {
    const stVSWR* v = vswrGet();
    for (int i = 0; i < v->points; ++i) {
      const stRAWSAMPLE& r = vswrRawAt(i);
      const stRAWPOINT d = vswrDiagnosticAt(i);
      std::fprintf(out, "%f,%f,%f,%f,%f\n", r.raw.real(), r.raw.imag(), d.refDb, d.testDb, d.phaseNorm);
    }
    std::fclose(out);
  }
  fileUsbUnmount();
}

// ---------------------------------------------------------------------------
// The connection prompt of the calibration key's steps.

namespace {

constexpr const char* kCalPictures[] = {"/korvale/img/1P-O.jpg", "/korvale/img/1P-S.jpg", "/korvale/img/1P-L.jpg",
                                        "/korvale/img/2P-LL.jpg", "/korvale/img/2P-Thru.jpg"};
constexpr int kCalPromptSteps = int(sizeof kCalPictures / sizeof kCalPictures[0]);
// Texts of a step: title, then a pair for waiting and a pair for measuring.
constexpr int kCalPromptFirstText = 345;
constexpr int kCalPromptTextsPerStep = 5;
constexpr int kCalPromptFontLines = 5;
// The picture fills the chart; the instruction lines sit on its plain lower band.
constexpr int kCalPromptTextX = CHART_X + 16;
constexpr int kCalPromptLinesY = CHART_Y + CHART_H - 46, kCalPromptLineGap = 20;

void drawCalPicture(SDL_Surface* s, int step) {
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> picture(IMG_Load(platform::path(kCalPictures[step]).c_str()),
                                                               SDL_FreeSurface);
  if (!picture) {
    std::printf("cal picture %s missing\r\n", kCalPictures[step]);
    return;
  }
  SDL_Rect at{Sint16(CHART_X), Sint16(CHART_Y), 0, 0};
  SDL_BlitSurface(picture.get(), nullptr, s, &at);
}

}  // namespace

void vswrCalPrompt(int step, int phase) {
  if (step < 0 || step >= kCalPromptSteps) return;
  SDL_Surface* s = uiGetBuffer();
  const int base = kCalPromptFirstText + step * kCalPromptTextsPerStep;
  const int line = base + (phase == 1 ? 3 : 1);
  uiFillRect(s, CHART_X, CHART_Y, CHART_W, CHART_H, uiGetColor565(COLOR_BLACK));
  drawCalPicture(s, step);
  for (int i = 0; i < 2; ++i)
    fontDrawText(s, systemGetFont(kCalPromptFontLines), kCalPromptTextX, kCalPromptLinesY + i * kCalPromptLineGap,
                 errscGetText(line + i), uiGetColor(COLOR_BLACK), TEXT_PLAIN);
  uiUpdateRect(s, CHART_X, CHART_Y, CHART_W, CHART_H);
  if (phase != 1) return;
  prgsStart(CAL_POINTS, 1, 1, errscGetText(base));
  prgsShow(s, kProgressX, kProgressY, 0, CAL_POINTS);
}

void vswrCalLost() {
  stVSWR* v = vswrGet();
  const int mode = uiGetObject();
  if (mode == OBJECT_IGAIN) v->calValid[CAL_SET_GAIN] = 0;
  else if (mode == OBJECT_ILOSS) v->calValid[CAL_SET_LOSS] = 0;
  else v->calValid[CAL_SET_REFLECTION] = 0;
  for (auto& done : v->standardDone) done = 0;
}
