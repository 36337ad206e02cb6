// Sweep plan and acquisition: the frequency plan and its setters, the
// per-pass batch, the chain from a frequency to one raw complex ratio, the
// invalid-frequency list, hold and single sweep, the transmission average.
#include "vswr.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "core/global.h"
#include "core/timing.h"
#include "device/device.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "services/errorscript.h"
#include "platform/paths.h"
#include "power/rfsource.h"
#include "storage/file.h"

namespace {

// Plans a frequency sweep and measures it point by point. The setters change the plan in _vswr and
// send the sweep back to point 0; vswrDraw then works through a batch of points per call, and
// vswrSurveyNext moves on and closes each sweep. A reading passes from vswrMeasure, which picks a
// usable frequency and retries, to vswrAcquire, which tunes, triggers and reduces the samples to
// one complex ratio. The device lock covers a whole measurement, and the invalid-frequency list
// has its own mutex. vswrInit has to run first, since it fills the plan and loads the tables.
constexpr double kMinFrequencyHz = 25e6;
constexpr std::uint64_t kRasterHz = 100000;
constexpr std::uint64_t kRoundDownHz = 50000;
constexpr int kSamplesTwoPort = 500;
constexpr int kSamplesReflection = 50;
constexpr int kFirstPointWaitMs = 100;
constexpr int kTuneFirstPointWaitMs = 10;
constexpr int kSettleUnits = 200;
constexpr int kTriggerUnits = 15;
constexpr int kCaptureUnitsLong = 700;
constexpr int kCaptureUnitsShort = 100;
constexpr double kReferenceThresholdDb = 40.0;
constexpr int kResetPulseMs = 20;
constexpr int kRestartWaitMs = 300;
constexpr int kBandChangeWaitMs = 150;
constexpr int kMaxInvalid = 10000;
// List entries: the integer part of (MHz + 0.0002) x 100, in steps of 10 kHz.
constexpr double kInvalidRoundingMHz = 0.0002;
constexpr double kInvalidStepsPerMHz = 100;
constexpr std::uint32_t kInvalidStepHz = 10000;
// Tagging: a spread of the reference level above 20 dB over the passes marks
// a spurious frequency.
constexpr double kTagSpreadDb = 20.0;
constexpr int kTagSettleMs = 1000;
// A tagged frequency is listed with its neighbours: f - 0.2, f - 0.1, f, f + 0.1 MHz.
constexpr double kTagLinesMHz[] = {-0.2, -0.1, 0.0, 0.1};
constexpr int kDiagPoints = 2000;
constexpr int kAverageSlots = 5;
// Lies outside the slot range 0 to 4, so it can't equal a real slot.
constexpr int kAverageRestartNone = 999;
constexpr float kAverageTolerance = 0.05f;
constexpr int kTextSpan = 103;
constexpr int kStartItemId = 1052;
constexpr int kServiceMenu = 20000;
constexpr int kDiagnosticMenu = 10000;
constexpr const char* kInvalidBackup = "/korvale/vswr_invalid_freq_new.back";
constexpr const char* kInvalidList = "/korvale/vswr_invalid_freq_new.dat";
constexpr const char* kAccessCodes = "/korvale/access_codes";

stVSWR _vswr;

// Scales by view: VSWR, return loss, both, phase, amplitude, cable loss, gain, loss.
const stSCALE kDefaultScales[8] = {
    {5, 1, 4}, {60, 0, 60}, {5, 1, 4}, {1, 0, 1}, {130, 30, 100}, {30, 0, 30}, {50, -80, 130}, {10, -70, 80},
};

float _lowerMHz = 25.0f;
float _upperMHz = 4000.0f;

std::atomic<bool> _hold{false};
std::atomic<bool> _diagLogging{false};
std::atomic<bool> _rawDump{false};
std::atomic<bool> _probing{false};
std::atomic<bool> _restartRequest{false};
std::atomic<bool> _calUsbCopyPending{false};

// Invalid frequencies; read by the DTF worker too.
std::mutex _invalidMutex;
std::set<std::uint32_t> _invalid;

// Diagnostic arrays and the last raw values, written during an acquisition
// (which holds the device lock) and read under it.
float _diagRef[kDiagPoints], _diagTest[kDiagPoints], _diagPhase[kDiagPoints];
float _lastRefAmp = 0, _lastTestAmp = 0, _lastPhase = 0;

// Transmission moving average.
struct Average {
  // One row for each of the last five sweeps. depth is the index of the last row in the mean, so
  // the divisor is depth + 1. vswrSurveyNext advances slot at the end of a sweep, not
  // averagePoint.
  cplx buffer[kAverageSlots][VSWR_MAX_POINTS];
  float lastMagnitude[VSWR_MAX_POINTS];
  int slot = 0, depth = 0, sweeps = 0, restart = kAverageRestartNone;
  bool full = false, initialised = false;
};
Average _avg;

std::uint32_t _lastSweepEndMs = 0;

// Service access codes: a setting of the instrument image.
double _serviceCode = 58047.0;
double _diagnosticCode = 5876.43;

// The units are loop turns, not a time, so the real wait depends on the processor. The volatile
// sink keeps the compiler from removing the loop.
void busyWait(int units) {
  volatile double sink = 0;
  for (int i = 0; i < units; ++i) sink = sink + std::sqrt(double(i) + 2.0);
}

// 32 bits hold up to 4294.967295 MHz, which leaves room above the default upper limit of 4000 MHz.
std::uint32_t toHz(double mhz) { return std::uint32_t(std::llround(mhz * 1e6)); }

const stCALGRID& activeGrid() { return vswrTwoPortMode() ? _vswr.twoPortGrid : _vswr.reflGrid; }

// Rounds to the nearest 100 kHz, with the exact middle going down: 860.05 MHz becomes 860.0 MHz,
// one hertz more becomes 860.1 MHz.
std::uint32_t roundToRaster(double fHz) {
  const auto f = std::uint64_t(std::llround(fHz));
  const std::uint64_t rem = f % kRasterHz;
  return std::uint32_t(rem <= kRoundDownHz ? f - rem : f - rem + kRasterHz);
}

void buildLabels() {
  stVSWR& v = _vswr;
  std::snprintf(v.pointsLabel, sizeof v.pointsLabel, "%d", v.points);
  if (v.span == 0) {
    std::snprintf(v.startLabel, sizeof v.startLabel, "ZERO.S");
    std::snprintf(v.stopLabel, sizeof v.stopLabel, "ZERO.S");
    std::snprintf(v.spanLabel, sizeof v.spanLabel, "ZERO.S");
    std::snprintf(v.centreLabel, sizeof v.centreLabel, "%.2f MHz", v.centre / 1e6);
    return;
  }
  std::snprintf(v.startLabel, sizeof v.startLabel, "%.1f", v.start / 1e6);
  std::snprintf(v.stopLabel, sizeof v.stopLabel, "%.1f", v.stop / 1e6);
  std::snprintf(v.centreLabel, sizeof v.centreLabel, "%.1f MHz", v.centre / 1e6);
  if (systemGetLanguage() == LANG_ENGLISH)
    std::snprintf(v.spanLabel, sizeof v.spanLabel, "%s %.1f", errscGetText(kTextSpan), v.span / 1e6);
  else
    std::snprintf(v.spanLabel, sizeof v.spanLabel, "%s", errscGetText(kTextSpan));
}

// A new plan: labels, step, and the sweep starts again at point 0 on the start frequency.
void applyPlan() {
  buildLabels();
  // Integer division drops the remainder, so the last point can fall a few hertz short of stop:
  // 100 MHz over 7 points gives a step of 16666666 Hz and ends 4 Hz early.
  _vswr.step = _vswr.points > 1 ? (_vswr.stop - _vswr.start) / std::uint32_t(_vswr.points - 1) : 0;
  // Must come before the tuning, because vswrTune grants its extra wait only at point 0.
  _vswr.currentPoint = 0;
  vswrTune(_vswr.span == 0 ? _vswr.centre : _vswr.start);
}

int gridResult(bool offGrid) { return offGrid ? VSWR_OFF_GRID : 1; }

stVSWRMENUHOOKS _menuHooks{};
stVSWRLIMITHOOKS _limitHooks{};
constexpr float kDefaultVswrLimit = 1.5f;

// Without a hook no menu opens, so an entered code is handled like an ordinary frequency; likewise
// selectedItem gives -1, which matches no item.
bool openMenu(int id) { return _menuHooks.openMenu && _menuHooks.openMenu(id); }
int selectedItem() { return _menuHooks.selectedItem ? _menuHooks.selectedItem() : -1; }

// The service code opens the service menu when the tree has it.
bool serviceCodeEntered(double value) {
  // The menu is opened as part of the test: if it can't be opened, the limits and the service flag
  // stay as they were and the setter goes on with the value.
  if (value != _serviceCode || !openMenu(kServiceMenu)) return false;
  systemApplyModelLimits();
  vswrSetFreqLimits(systemGet()->lowerLimit, systemGet()->upperLimit);
  statusGet()->serviceMode = 1;
  return true;
}

void loadAccessCodes() {
  std::FILE* f = std::fopen(platform::path(kAccessCodes).c_str(), "r");
  if (!f) return;
  char key[32];
  double value;
  // The leading blank in the format skips line ends, and 31 characters plus the terminator fill
  // key exactly. Reading stops at the first line that isn't key=number; codes not found by then
  // keep their built-in values.
  while (std::fscanf(f, " %31[^=]=%lf", key, &value) == 2) {
    if (std::strcmp(key, "service") == 0) _serviceCode = value;
    else if (std::strcmp(key, "diagnostic") == 0) _diagnosticCode = value;
  }
  std::fclose(f);
}

// Clears nothing itself. averagePoint empties the buffer when point 0 next arrives, and until then
// passes the points of the running sweep through unaveraged.
void resetAverage() {
  _avg.initialised = false;
}

// Transmission moving average over up to five sweeps.
cplx averagePoint(int point, cplx measured) {
  Average& a = _avg;
  if (!a.initialised) {
    // An average may start only at point 0; otherwise a row would hold points of two different
    // states.
    if (point != 0) return measured;
    std::memset(a.buffer, 0, sizeof a.buffer);
    std::memset(a.lastMagnitude, 0, sizeof a.lastMagnitude);
    a.initialised = true;
    a.depth = a.slot = 0;
  }
  if (a.depth > 3) {
    a.depth = 4;
    a.full = true;
  }
  if (!a.full) a.depth = a.slot;
  a.buffer[a.slot][point] = measured;
  cplx sum = 0;
  for (int i = 0; i <= a.depth; ++i) sum += a.buffer[i][point];
  const cplx mean = sum / float(a.depth + 1);
  cplx result = measured;
  // Row 0 skips the comparison, because in the first sweep there is no earlier magnitude to
  // compare with.
  if (std::fabs(a.lastMagnitude[point] - std::abs(measured)) <= kAverageTolerance || a.slot < 1) {
    result = mean;
    a.lastMagnitude[point] = std::abs(mean);
  } else {
    a.restart = a.slot;
  }
  // True right after the jump above. The point returns its raw value, the rest of the sweep passes
  // through raw as well, and averaging begins again at point 0 of the next sweep.
  if (a.restart == a.slot) {
    a.restart = kAverageRestartNone;
    a.sweeps = 0;
    a.full = false;
    a.initialised = false;
    a.slot = a.depth = 0;
  }
  return result;
}

}  // namespace

stVSWR* pVSWR = &_vswr;

bool vswrTwoPortMode() {
  const int m = uiGetObject();
  return m == OBJECT_ILOSS || m == OBJECT_IGAIN;
}
stVSWR* vswrGet() { return &_vswr; }

void vswrSetFreqLimits(float lowerMHz, float upperMHz) {
  _lowerMHz = lowerMHz;
  _upperMHz = upperMHz;
}
float vswrGetLowerLimit() { return _lowerMHz; }
float vswrGetUpperLimit() { return _upperMHz; }

// Sets the defaults in memory, then loads the files over them. It doesn't tune the hardware, and
// it leaves the menu and limit hooks alone, so they may be connected before or after.
int vswrInit() {
  stVSWR& v = _vswr;
  std::memset(v.calValid, 0, sizeof v.calValid);
  v.calTemperatureOk = 0;
  std::memset(v.standardDone, 0, sizeof v.standardDone);
  v.reflGrid = stCALGRID{};
  v.twoPortGrid = stCALGRID{};
  std::memset(v.limitOn, 0, sizeof v.limitOn);
  v.points = VSWR_DEFAULT_POINTS;
  v.start = 810000000u;
  v.stop = 910000000u;
  v.centre = 860000000u;
  v.span = 100000000u;
  v.sweepTime = 0;
  v.view = VIEW_VSWR;
  v.pointsMeasured = 0;
  v.currentPoint = 0;
  std::fill(std::begin(v.corrected), std::end(v.corrected), cplx(0, 0));
  std::fill(std::begin(v.vswr), std::end(v.vswr), 0.0f);
  std::fill(std::begin(v.returnLoss), std::end(v.returnLoss), 0.0f);
  std::fill(std::begin(v.cableLoss), std::end(v.cableLoss), 0.0f);
  v.twoPortSwitch = devhalGet2Port() ? 1 : 0;
  v.mode = uiGetObject();
  for (auto& slot : v.cal) std::fill(std::begin(slot), std::end(slot), cplx(0, 0));
  v.calTemperature = 0;
  v.gainAtCal = 0;
  v.dateFormatAtCal = 0;
  v.debugPath = 0;
  std::fill(std::begin(v.average), std::end(v.average), 0.0f);
  for (int i = 0; i < 8; ++i) v.scale[i] = kDefaultScales[i];
  v.limitVswr = kDefaultVswrLimit;
  // Derived from the VSWR limit so that both views start with the same level: 1.5 corresponds to
  // about 14 dB of return loss.
  v.limitRl = vswrVSWRtoRL(kDefaultVswrLimit);
  v.limitCable = v.limitGain = v.limitLoss = 0;
  v.lowerVswr = VSWR_LOWER_NONE;
  v.lowerRl = VSWR_LOWER_RL_NONE;
  v.lowerCable = 0;
  v.lowerGain = v.lowerLoss = VSWR_LOWER_GAIN_NONE;
  std::fill(std::begin(v.failMark), std::end(v.failMark), VSWR_PASS);
  std::snprintf(v.sweepTimeLabel, sizeof v.sweepTimeLabel, "Sweep ----ms");
  _hold = false;
  _restartRequest = false;
  resetAverage();
  _avg.sweeps = 0;
  _avg.restart = kAverageRestartNone;

  loadAccessCodes();
  vswrCalLoadFiles();
  dacLoadTables();
  // Cleared first so that a second init doesn't keep old entries. The two files are then merged,
  // and a frequency found in both counts once.
  vswrInvalidClear();
  vswrInvalidLoad(kInvalidBackup);
  vswrInvalidLoad(kInvalidList);
  vswrRefreshPlan();
  _lastSweepEndMs = SDL_GetTicks();
  return 1;
}

void vswrSetMenuHooks(const stVSWRMENUHOOKS& hooks) { _menuHooks = hooks; }
void vswrSetLimitHooks(const stVSWRLIMITHOOKS& hooks) { _limitHooks = hooks; }
const stVSWRLIMITHOOKS& vswrGetLimitHooks() { return _limitHooks; }

// Recomputes labels and step without touching the sweep position or the tuner, unlike applyPlan.
void vswrRefreshPlan() {
  buildLabels();
  _vswr.step = _vswr.points > 1 ? (_vswr.stop - _vswr.start) / std::uint32_t(_vswr.points - 1) : 0;
}

// Takes MHz. Returns 0 when refused, 1 when accepted, and VSWR_OFF_GRID when accepted but
// different from the start of the active calibration grid. An unchanged value returns 1 before any
// limit is checked.
int vswrSetStartFREQ(double f) {
  stVSWR& v = _vswr;
  const std::uint32_t hz = toHz(f);
  if (hz == v.start) return 1;
  if (f > _upperMHz || f < _lowerMHz) return 0;
  // A start at or above stop is refused unless the start item is the selected one; in that case
  // stop is pulled up to start and the sweep becomes zero span.
  if (selectedItem() != kStartItemId && hz >= v.stop) return 0;
  const int result = gridResult(hz != activeGrid().start);
  v.start = hz;
  if (v.stop < v.start) v.stop = v.start;
  v.centre = vswrMidpoint(v.start, v.stop);
  v.span = v.stop - v.start;
  applyPlan();
  return result;
}

int vswrSetStopFREQ(double f) {
  stVSWR& v = _vswr;
  const std::uint32_t hz = toHz(f);
  if (hz == v.stop) return 1;
  // Equality with start is refused too, so zero span can't be reached by moving stop.
  if (f > _upperMHz || f < _lowerMHz || hz <= v.start) {
    std::printf("error vswrSetStopFreq! %d, %d \r\n", int(_lowerMHz), int(_upperMHz));
    return 0;
  }
  const int result = gridResult(hz != activeGrid().stop);
  v.stop = hz;
  v.centre = vswrMidpoint(v.start, v.stop);
  v.span = v.stop - v.start;
  applyPlan();
  return result;
}

int vswrSetSpanFREQ(double s) {
  stVSWR& v = _vswr;
  if (toHz(s) == v.span) return 1;
  // Codes are tested ahead of the limits, since a code need not be a possible span. The 0 returned
  // tells the caller that no span was set.
  if (serviceCodeEntered(s)) return 0;
  if (s == 0) {
    v.start = v.stop = v.centre;
    v.span = 0;
    buildLabels();
    v.step = 0;
    v.currentPoint = 0;
    vswrTune(v.centre);
    return 1;
  }
  const double centreMHz = v.centre / 1e6;
  // Unlike the centre setter, which narrows the span to fit, this one refuses: -1 when the lower
  // limit would be crossed, -2 for the upper.
  if (centreMHz - s / 2 < _lowerMHz) return -1;
  if (centreMHz + s / 2 > _upperMHz) return -2;
  const std::uint32_t half = toHz(s / 2);
  v.start = v.centre - half;
  v.stop = v.centre + half;
  v.centre = vswrMidpoint(v.start, v.stop);
  v.span = v.stop - v.start;
  applyPlan();
  const stCALGRID& g = activeGrid();
  return gridResult(toHz(s) != g.stop - g.start);
}

int vswrSetCenterFREQ(double fc) {
  stVSWR& v = _vswr;
  if (toHz(fc) == v.centre) return 1;
  if (fc == _diagnosticCode && openMenu(kDiagnosticMenu)) return 0;
  if (serviceCodeEntered(fc)) return 0;
  if (fc > _upperMHz || fc < _lowerMHz) return 0;
  double half = v.span / 2e6;
  // Half the span is cut to the distance from the nearer limit. With limits 25 and 4000 MHz, a 100
  // MHz span and a new centre of 50 MHz, half becomes 25 and the sweep runs from 25 to 75 MHz. The
  // narrower span is kept and doesn't widen again at a later centre.
  half = std::min({half, fc - _lowerMHz, _upperMHz - fc});
  std::printf("HalfBW = %f\n\r", half);
  const std::uint32_t start = toHz(fc - half);
  const std::uint32_t stop = toHz(fc + half);
  v.start = start;
  v.stop = stop;
  v.span = stop - start;
  v.centre = toHz(fc);
  if (v.span == 0) v.start = v.stop = v.centre;  // zero span follows the new centre
  applyPlan();
  const stCALGRID& g = activeGrid();
  return gridResult(v.start != g.start || v.stop != g.stop);
}

// The frequencies stay and only the step changes. At least two points are needed, because the span
// is divided by points - 1. The measured count drops to 0, as the old results belong to another
// spacing.
int vswrSetSurveyPoint(int n) {
  if (n < 2 || n > VSWR_MAX_POINTS) return 0;
  _vswr.points = n;
  _vswr.pointsMeasured = 0;
  vswrRefreshPlan();
  _vswr.currentPoint = 0;
  return 1;
}

// Return loss grows without bound as VSWR nears 1, so the result is capped at the value that means
// no lower limit; vswrLowerVswrOf maps that value back.
float vswrLowerRlOf(float lowerVswr) { return std::min(vswrVSWRtoRL(lowerVswr), VSWR_LOWER_RL_NONE); }

float vswrLowerVswrOf(float lowerRl) {
  return lowerRl >= VSWR_LOWER_RL_NONE ? VSWR_LOWER_NONE : vswrRLtoVSWR(lowerRl);
}

namespace {
// VSWR and return-loss views share one limit: the level follows the view.
// A 0 dB return loss is an infinite VSWR: the level stops at the largest.
void toggleLimitView(stVSWR& v) {
  if (v.view == VIEW_VSWR) {
    v.view = VIEW_RL;
    v.limitRl = vswrVSWRtoRL(v.limitVswr);
    v.lowerRl = vswrLowerRlOf(v.lowerVswr);
  } else {
    v.view = VIEW_VSWR;
    v.limitVswr = std::min(vswrRLtoVSWR(v.limitRl), VSWR_LIMIT_MAX);
    v.lowerVswr = vswrLowerVswrOf(v.lowerRl);
  }
}
}  // namespace

// -1 steps to the next view: through views 0 to VIEW_AMPL while diagnostic logging is on,
// otherwise between VSWR and return loss, and not at all in cable mode. An explicit view is set
// without converting the limits, and an unknown one is ignored. The return value is the view now
// in force.
int vswrSetScaleType(int view) {
  stVSWR& v = _vswr;
  if (view == -1) {
    if (_diagLogging) v.view = (v.view + 1) % (VIEW_AMPL + 1);
    else if (uiGetObject() != OBJECT_CABLE) toggleLimitView(v);
  } else if (view >= VIEW_VSWR && view <= VIEW_LOSS) {
    v.view = view;
  }
  resetAverage();
  return v.view;
}

std::uint32_t vswrPointFrequency(int i) {
  if (_vswr.span == 0) return _vswr.centre;
  return _vswr.start + _vswr.step * std::uint32_t(i);
}

namespace {
VswrBetweenPoints _betweenPoints = nullptr;
// Set while this thread runs the frame's batch: only there may the hook run
// (calibration and the DTF worker measure too).
thread_local bool _inBatch = false;
constexpr auto kSettleSlice = std::chrono::milliseconds(2);

void betweenPoints() {
  if (_inBatch && _betweenPoints) _betweenPoints();
}

// The first point's settle time; queued main-thread work runs meanwhile.
void settle(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    betweenPoints();
    const auto left = until - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, kSettleSlice));
  }
}
}  // namespace

void vswrSetBetweenPointsHook(VswrBetweenPoints hook) { _betweenPoints = hook; }

void vswrDraw() {
  if (statusGet()->measurementPause == 1) return;
  if (_hold) return;
  _inBatch = true;
  // Checked after pause and hold, so a request made meanwhile is kept until sweeping resumes. The
  // reading at the start frequency is thrown away; it brings the hardware back before the 300 ms
  // wait.
  if (_restartRequest.exchange(false)) {
    _vswr.pointsMeasured = 0;
    _vswr.currentPoint = 0;
    cplx discard;
    vswrMeasure(&discard, _vswr.span == 0 ? _vswr.centre : _vswr.start);
    settle(kRestartWaitMs);
  }
  for (int i = 0; i < VSWR_BATCH; ++i) {
    vswrSurvey();
    // The batch ends with the sweep, so one call doesn't mix two sweeps and a hold set by single
    // sweep takes effect before another point is measured.
    if (vswrSurveyNext() == 1) break;
    betweenPoints();
  }
  _inBatch = false;
}

int vswrSurveyNext() {
  stVSWR& v = _vswr;
  // Stops at points - 1, the index of the last point, and stays there through later sweeps.
  v.pointsMeasured = std::min(v.pointsMeasured + 1, v.points - 1);
  if (v.currentPoint < v.points - 1) {
    ++v.currentPoint;
    return 0;
  }
  if (vswrTwoPortMode() || v.twoPortSwitch) {
    _avg.slot = (_avg.slot + 1) % kAverageSlots;
    _avg.sweeps = std::min(_avg.sweeps + 1, 2);
  }
  cplx discard;
  // Moves the hardware back to the first frequency; the reading is discarded. currentPoint still
  // names the last point here, so the long first-point wait isn't spent on it.
  vswrMeasure(&discard, vswrPointFrequency(0));
  v.currentPoint = 0;
  // A sweep across the synthesiser's band edge changes band on its way back to start, which gets
  // 150 ms of extra settling.
  if (v.start < DEV_SYNTH_BAND_EDGE_HZ && DEV_SYNTH_BAND_EDGE_HZ < v.stop) {
    vswrTune(v.start);
    settle(kBandChangeWaitMs);
  }
  if (_calUsbCopyPending.exchange(false)) vswrCalUsbCopy();
  if (_limitHooks.sweepEnd) _limitHooks.sweepEnd();
  const float* shown = v.view == VIEW_CABLE ? v.cableLoss : v.view == VIEW_VSWR ? v.vswr : v.returnLoss;
  double sum = 0;
  for (int i = 0; i < v.points; ++i) sum += shown[i];
  v.average[v.view & 7] = float(sum / v.points);

  const std::uint32_t now = SDL_GetTicks();
  // Counted in units of 10 ms, rounded up: 1234 ms gives 124 and the label 1240ms. The unsigned
  // difference stays right when the tick counter wraps. Above 9999 units, about 100 seconds, the
  // label shows dashes.
  const double t = std::ceil((now - _lastSweepEndMs) / 10.0);
  v.sweepTime = float(t);
  if (t > 9999) std::snprintf(v.sweepTimeLabel, sizeof v.sweepTimeLabel, "Sweep ----ms");
  else std::snprintf(v.sweepTimeLabel, sizeof v.sweepTimeLabel, "Sweep %.0fms", 10 * t);
  _lastSweepEndMs = now;
  if (systemGet()->singleSweep) _hold = true;
  return 1;
}

// Rounds to the 100 kHz raster and steps upward past listed frequencies: 860.03 MHz becomes 860.0,
// and if 860.0 and 860.1 are listed, 860.2 is measured. A raw dump, or zero span without
// diagnostic logging, bypasses the list, though vswrTune still rounds. While probing, the list is
// ignored so that each point is measured in its own place.
double vswrMeasureFrequency(double f) {
  if (_rawDump) return f;
  if (_vswr.span == 0 && !_diagLogging) return f;
  if (f < kMinFrequencyHz) return kMinFrequencyHz;
  std::uint32_t hz = roundToRaster(f);
  if (!_probing) {
    while (vswrInvalidContains(hz)) hz += std::uint32_t(kRasterHz);
  }
  return hz;
}

// Tries up to three times while the reference is too weak, which vswrAcquire marks in the
// imaginary part. The receiver is reset before the last try, whose result goes out even if it
// still carries the mark. The lock is held throughout, so no other measurement can slip between
// the tries.
void vswrMeasure(cplx* out, double fHz) {
  DeviceLock lock = devhalLock();
  const double f = vswrMeasureFrequency(fHz);
  vswrAcquire(out, f);
  if (out->imag() > NO_REFERENCE_LIMIT) return;
  vswrAcquire(out, f);
  if (out->imag() > NO_REFERENCE_LIMIT) return;
  devhalSetSwitch(DEV_SW_RX_RESET, 0);
  sleepMs(kResetPulseMs);
  devhalSetSwitch(DEV_SW_RX_RESET, 1);
  sleepMs(kResetPulseMs);
  vswrAcquire(out, f);
}

void vswrTune(double fHz) {
  const double f = fHz < kMinFrequencyHz ? kMinFrequencyHz : double(roundToRaster(fHz));
  devhalTune(f);
  if (_vswr.currentPoint == 0) sleepMs(kTuneFirstPointWaitMs);
}

void vswrAcquire(cplx* out, double fHz) {
  // The lock has to be re-entrant, since vswrMeasure already holds it when it calls this.
  DeviceLock lock = devhalLock();
  const int n = devhalGet2Port() ? kSamplesTwoPort : kSamplesReflection;
  devhalSetDac(std::uint16_t(dacValueForFrequency(fHz)));
  vswrTune(fHz);
  // Read once, so the wait and the diagnostic slot below refer to the same point even if the hook
  // run by settle moves the sweep.
  const int point = _vswr.currentPoint;
  if (point == 0) settle(kFirstPointWaitMs);
  else busyWait(kSettleUnits);
  devhalWriteRegister(DEV_REG_TRIGGER, 1);
  busyWait(kTriggerUnits);
  devhalWriteRegister(DEV_REG_TRIGGER, 0);
  busyWait(n == kSamplesTwoPort ? kCaptureUnitsLong : kCaptureUnitsShort);

  std::vector<std::uint8_t> block(std::size_t(n) * 4);
  double sums[4] = {};
  std::vector<float> samples[4];
  for (int b = 0; b < 4; ++b) {
    // Bytes that a read leaves untouched then count as zero instead of as data of the previous
    // channel.
    std::fill(block.begin(), block.end(), 0);
    devhalReadRegister(DEV_REG_CAPTURE[b], block.data(), std::uint32_t(block.size()));
    samples[b].resize(std::size_t(n));
    for (int i = 0; i < n; ++i) {
      std::uint32_t w = std::uint32_t(block[4 * i]) | std::uint32_t(block[4 * i + 1]) << 8 |
                        std::uint32_t(block[4 * i + 2]) << 16 | std::uint32_t(block[4 * i + 3]) << 24;
      // The sample is 21 bits wide: shifting left by 11 drops the upper bits, shifting back copies
      // the sign. 0x1FFFFF becomes -1 and 0x100000 becomes -1048576.
      const std::int32_t value = std::int32_t(w << 11) >> 11;  // sign-extend from bit 20
      // Keeps the logarithms finite. If all samples are zero, A comes to about 0.000014, or -97
      // dB, which counts as no reference.
      const float s = value == 0 ? 0.00001f : float(value);
      samples[b][std::size_t(i)] = s;
      sums[b] += s;
    }
  }
  if (_rawDump) {
    for (int i = 0; i < n; ++i)
      std::printf("%d,%.2f,%f,%f,%f,%f\n", i, fHz / 1e6, samples[0][std::size_t(i)], samples[1][std::size_t(i)],
                  samples[2][std::size_t(i)], samples[3][std::size_t(i)]);
  }
  const double RI = sums[0], RQ = sums[1], TI = sums[2], TQ = sums[3];
  const double A = std::sqrt(RI * RI + RQ * RQ) / n;
  const double B = std::sqrt(TI * TI + TQ * TQ) / n;
  const double d = RI * RI + RQ * RQ + VSWR_DIVISOR_GUARD;
  // Test divided by reference, written as test times the conjugate of the reference over its
  // squared magnitude. The guard in d prevents a division by zero.
  const double re = (TI * RI + TQ * RQ) / d;
  const double im = (TQ * RI - TI * RQ) / d;
  double phi = std::atan2(im, re);
  // Asked after tuning, so it is the band of this point. In bands outside the list the phase has
  // its sign turned; the magnitude is unaffected.
  const int band = devhalTuneBandIndex();
  if (!(band == 0 || band == 1 || band == 2 || band == 3 || band == 5)) phi = -phi;

  _lastRefAmp = float(A);
  _lastTestAmp = float(B);
  _lastPhase = float(phi);
  if (point >= 0 && point < kDiagPoints) {
    _diagRef[point] = float(20 * std::log10(A));
    _diagTest[point] = float(20 * std::log10(B));
    // Maps -pi to pi onto 0 to 1, so a phase of zero is stored as 0.5.
    _diagPhase[point] = float((phi + 3.141592) / 6.283184);
  }
  // 40 dB means a mean reference amplitude of 100 counts. Below it the imaginary part carries the
  // mark that vswrMeasure tests, so callers must check it before using the value as a ratio.
  if (20 * std::log10(A) < kReferenceThresholdDb) *out = cplx(float(re), NO_REFERENCE_IM);
  else *out = cplx(float(B / A * std::cos(phi)), float(B / A * std::sin(phi)));
}

void vswrSetHold(bool on) { _hold = on; }
bool vswrGetHold() { return _hold; }
void vswrSetDiagnosticLogging(bool on) { _diagLogging = on; }
bool vswrGetDiagnosticLogging() { return _diagLogging; }
void vswrSetRawDump(bool on) { _rawDump = on; }
bool vswrGetRawDump() { return _rawDump; }
void vswrRequestRestart() { _restartRequest = true; }
void vswrRequestCalUsbCopy() { _calUsbCopyPending = true; }

// Truncates to 10 kHz after adding 0.0002 MHz, which absorbs the error of a float: 860.1 is stored
// as 860.09998 and would otherwise land on 860.09. The negated test also rejects NaN. On false, hz
// is left unwritten.
bool vswrInvalidHz(double mhz, std::uint32_t* hz) {
  if (!(mhz > 0)) return false;
  const double steps = std::floor((mhz + kInvalidRoundingMHz) * kInvalidStepsPerMHz);
  // A value past the 32-bit field would wrap onto some other frequency.
  if (steps * kInvalidStepHz > double(std::numeric_limits<std::uint32_t>::max())) return false;
  *hz = std::uint32_t(steps) * kInvalidStepHz;
  return true;
}

int vswrInvalidLoad(const char* instrumentPath) {
  std::FILE* f = std::fopen(platform::path(instrumentPath).c_str(), "r");
  if (!f) return 0;
  int added = 0;
  float mhz;
  {
    std::lock_guard<std::mutex> lock(_invalidMutex);
    // Ends at the first text that isn't a number or when the list is full; a value out of range is
    // skipped. Duplicates don't add to the returned count.
    while (std::fscanf(f, "%f", &mhz) == 1 && int(_invalid.size()) < kMaxInvalid) {
      std::uint32_t hz;
      if (!vswrInvalidHz(mhz, &hz)) continue;
      added += _invalid.insert(hz).second ? 1 : 0;
    }
  }
  std::fclose(f);
  // Outside the block above because vswrInvalidCount takes the same mutex, which can't be locked
  // twice by one thread.
  std::printf("load invalid freq count %d\r\n", vswrInvalidCount());
  return added;
}

void vswrInvalidClear() {
  std::lock_guard<std::mutex> lock(_invalidMutex);
  _invalid.clear();
}

int vswrInvalidCount() {
  std::lock_guard<std::mutex> lock(_invalidMutex);
  return int(_invalid.size());
}

bool vswrInvalidContains(std::uint32_t hz) {
  std::lock_guard<std::mutex> lock(_invalidMutex);
  return _invalid.count(hz) != 0;
}

bool vswrInvalidAdd(std::uint32_t hz) {
  std::lock_guard<std::mutex> lock(_invalidMutex);
  // False means either a full list or a frequency already present. The change is in memory; the
  // file is left alone.
  if (int(_invalid.size()) >= kMaxInvalid) return false;
  return _invalid.insert(hz).second;
}

void vswrSetProbing(bool on) { _probing = on; }

// Measures the range several times and returns the frequencies whose reference level varies by
// more than 20 dB between passes. It adds nothing to the list itself. Whole passes follow each
// other, so the readings of one point are spread over time. A false from progress cancels the run
// and gives an empty result.
std::vector<std::uint32_t> vswrInvalidTag(std::uint32_t startHz, std::uint32_t stopHz,
                                          const std::function<bool(const stTAGSTEP&)>& progress) {
  if (stopHz < startHz) return {};
  const int count = int((stopHz - startHz) / VSWR_TAG_STEP_HZ);
  // Both ends are measured, so there is one point more than steps.
  const int points = count + 1;
  const auto pointHz = [&](int k) { return startHz + std::uint32_t(k) * VSWR_TAG_STEP_HZ; };
  std::printf("tag cnt %d\r\n", count);
  std::vector<double> lowest(std::size_t(points), std::numeric_limits<double>::max());
  std::vector<double> highest(std::size_t(points), std::numeric_limits<double>::lowest());
  vswrSetProbing(true);
  sleepMs(kTagSettleMs);
  bool cancelled = false;
  for (int pass = 0, measured = 0; pass < VSWR_TAG_PASSES && !cancelled; ++pass) {
    for (int k = 0; k < points && !cancelled; ++k) {
      cplx discard;
      vswrMeasure(&discard, pointHz(k));
      float refAmp = 0;
      vswrLastRaw(&refAmp, nullptr, nullptr);
      const double db = 20 * std::log10(std::max(double(refAmp), 1e-12));
      lowest[std::size_t(k)] = std::min(lowest[std::size_t(k)], db);
      highest[std::size_t(k)] = std::max(highest[std::size_t(k)], db);
      if (progress && !progress(stTAGSTEP{pass, k, pointHz(k), ++measured})) cancelled = true;
    }
  }
  // Reached after a cancel as well, because cancelling just ends the loops; otherwise later sweeps
  // would go on measuring listed frequencies.
  vswrSetProbing(false);
  if (cancelled) return {};
  std::printf("start calculate!\r");
  std::vector<std::uint32_t> tagged;
  for (int k = 0; k < points; ++k)
    if (highest[std::size_t(k)] - lowest[std::size_t(k)] > kTagSpreadDb && !vswrInvalidContains(pointHz(k)))
      tagged.push_back(pointHz(k));
  return tagged;
}

int vswrInvalidAppend(const char* instrumentPath, const std::vector<std::uint32_t>& tagged) {
  // The list is rewritten whole with the new lines at its end: an append
  // cut short by a power failure would leave a broken last line.
  std::string text;
  if (std::FILE* f = std::fopen(platform::path(instrumentPath).c_str(), "rb")) {
    char block[4096];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, n);
    std::fclose(f);
  }
  char line[32];
  for (std::uint32_t hz : tagged)
    for (double offset : kTagLinesMHz) {
      // Each tagged frequency yields four lines: 860.1 MHz gives 859.90, 860.00, 860.10 and
      // 860.20. The list in memory isn't changed.
      const int n = std::snprintf(line, sizeof line, "%.2f\n", hz / 1e6 + offset);
      if (n > 0) text.append(line, std::min(std::size_t(n), sizeof line - 1));
    }
  return fileWriteSafe(instrumentPath, text.data(), text.size()) == FILE_WRITTEN ? 1 : -1;
}

stRAWPOINT vswrDiagnosticAt(int point) {
  // Held so that the three values come from one acquisition, not from one still being written.
  DeviceLock lock = devhalLock();
  if (point < 0 || point >= kDiagPoints) return {0, 0, 0};
  return {_diagRef[point], _diagTest[point], _diagPhase[point]};
}

// The amplitudes are linear mean counts, not dB, and the phase is in radians after the band's sign
// change. Null pointers are skipped.
void vswrLastRaw(float* refAmp, float* testAmp, float* phase) {
  DeviceLock lock = devhalLock();
  if (refAmp) *refAmp = _lastRefAmp;
  if (testAmp) *testAmp = _lastTestAmp;
  if (phase) *phase = _lastPhase;
}

cplx vswrAveragePoint(int point, cplx value) { return averagePoint(point, value); }
// Stops counting at 2 and falls back to 0 when a jump restarts the average.
int vswrAverageSweeps() { return _avg.sweeps; }
