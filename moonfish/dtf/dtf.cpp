// Distance to fault: the context, the worker, the setters and the
// calculation from swept reflection to return loss versus distance.
#include "dtf/dtf.h"

#include <pthread.h>

#include <SDL.h>
#include <SDL_thread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "core/assertion.h"
#include "core/global.h"
#include "core/timing.h"
#include "device/device.h"
#include "display/ui.h"
#include "dtf/cable.h"
#include "dtf/numeric/cplx.h"
#include "dtf/numeric/fft.h"
#include "dtf/numeric/filter.h"
#include "dtf/window.h"
#include "services/errorscript.h"

namespace {

constexpr float kHalfLightSpeed = 149.9f;  // metres x MHz
constexpr float kLimitMargin = 0.95f;
constexpr float kMinStopDistance = 0.1f;   // metres
constexpr float kMaxVelocityDistance = 1500.0f;
constexpr float kMaxCableLoss = 3.0f;
constexpr float kLowerMHz = 25.0f, kUpperMHz = 4000.0f;
constexpr float kBandEdgeMHz = 2000.0f;
constexpr int kMaxInc = 10;
constexpr double kMinPassEdge = 0.08, kMaxPassEdge = 0.4;
constexpr int kFilterOrder = 10;
constexpr double kFilterRippleDb = 0.1, kFilterStopDb = -50.0, kFilterOtherEdge = 0.1;
constexpr float kLossOffsetDb = 0.3186f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kTwoFigureScale = 1.7071067f;
constexpr float kRlFloor = 0.0001f, kRlCeiling = 60.0f;
// A return loss from which the display quantisation (to 1e-4 in reflection)
// always lands past the ceiling: 61 dB is a reflection of 8.9e-4, shown as
// 9e-4, 60.9 dB.
constexpr float kRlSurelyPastCeiling = 61.0f;
constexpr float kVswrFloor = 1.0f, kVswrCeiling = 65.0f;
constexpr int kIdleMs = 10;
constexpr int kBandChangeWaitMs = 150;
constexpr int kLimitWaitMs = 100;
constexpr std::size_t kCableNameShown = 11;
constexpr const char* kCustomCable = "CUSTOM";
constexpr int kTextCustomCable = 344;  // the menu's name of a user-entered cable

stDTF _dtf;
std::mutex _mutex;

// Work storage of the calculation (guarded by _mutex). The samples are
// filtered and windowed in _work, never in place, so that every
// calculation starts from the samples as measured.
float _rlWork[DTF_DISPLAY_POINTS];
cplx _savedRaw[DTF_MAX_POINTS];
cplx _work[DTF_MAX_POINTS];
float _fft[2 * DTF_FFT_MAX];
float _magnitude[DTF_FFT_MAX];

// Worker state.
SDL_Thread* _thread = nullptr;
std::atomic<bool> _run{false}, _started{false}, _alive{false};
std::atomic<bool> _pause{false}, _recallView{false}, _redraw{false};
std::atomic<int> _threadState{0};
std::atomic<unsigned> _sweeps{0};
bool _skipNext = false;       // guarded by _mutex
stDTFLIMITHOOKS _limitHooks{};
unsigned _generation = 0;     // guarded by _mutex; a parameter change starts a new one
// The sweep range the plan was last computed for (guarded by _mutex): the
// reflection screen shares the range and may change it while DTF is not shown.
std::uint32_t _plannedStart = 0, _plannedStop = 0;
// The stop distance (metres) before the last pull-back to a smaller limit,
// 0 when none is pending (guarded by _mutex).
float _pulledBackFrom = 0;

float startMHz() { return float(pVSWR->start / 1e6); }
float stopMHz() { return float(pVSWR->stop / 1e6); }
bool feet() { return _dtf.nUnit == DTF_UNIT_FEET; }

float stepOf(float start, float stop, std::uint32_t points) {
  return (stop - start) / float(points - 1);
}

// The largest stop distance the step resolves, whole metres, at most 1250.
std::uint32_t distanceLimit(float velocity, float step) {
  if (!(step > 0)) return DTF_MAX_DISTANCE_LIMIT;
  const float limit = velocity * kHalfLightSpeed / step * kLimitMargin;
  if (!(limit < float(DTF_MAX_DISTANCE_LIMIT))) return DTF_MAX_DISTANCE_LIMIT;
  return std::uint32_t(limit);
}

// The limit as a stop distance: never below 0.1 m, so that a steep step
// cannot leave a zero distance (and 0/0 in the calculation).
float limitAsDistance() { return std::max(float(_dtf.nDistanceLimit), kMinStopDistance); }

void setStopDistance(float metres) {
  _dtf.fStopDistance = metres;
  _dtf.fCenterDistance = (_dtf.fStartDistance + metres) / 2;
  _dtf.fDistanceStep = metres / float(DTF_DISPLAY_POINTS - 1);
}

void resetChartRect() { _dtf.chartRect = SDL_Rect{140, 58, 500, 330}; }

// A parameter change: the sweep starts again and its first calculation is
// not shown.
void restartSweep() {
  pVSWR->currentPoint = 0;
  _dtf.status = 0;
  _dtf.status2 = 0;
  _skipNext = true;
  ++_generation;
}

void writeLabels() {
  const float k = feet() ? DTF_FEET_PER_METRE : 1.0f;
  std::snprintf(_dtf.szStartLabel, sizeof _dtf.szStartLabel, "%.1f", _dtf.fStartDistance * k);
  std::snprintf(_dtf.szStopLabel, sizeof _dtf.szStopLabel, "%.1f", _dtf.fStopDistance * k);
}

// After a change of frequency, points or velocity.
void recalculatePlan() {
  resetChartRect();
  pVSWR->span = pVSWR->stop - pVSWR->start;
  pVSWR->centre = vswrMidpoint(pVSWR->start, pVSWR->stop);
  vswrRefreshPlan();
  _dtf.fStep = stepOf(startMHz(), stopMHz(), _dtf.surveyPoint);
  _dtf.nDistanceLimit = distanceLimit(_dtf.fVelocity, _dtf.fStep);
  _plannedStart = pVSWR->start;
  _plannedStop = pVSWR->stop;
  if (_dtf.fStopDistance > limitAsDistance()) {
    if (_pulledBackFrom == 0) _pulledBackFrom = _dtf.fStopDistance;
    setStopDistance(limitAsDistance());
  }
  restartSweep();
  writeLabels();
}

// The plan follows a sweep range changed elsewhere; true when it had to.
bool followSweepLocked() {
  const float step = stepOf(startMHz(), stopMHz(), _dtf.surveyPoint);
  const bool current = pVSWR->start == _plannedStart && pVSWR->stop == _plannedStop && step == _dtf.fStep &&
                       _dtf.fStopDistance <= limitAsDistance();
  if (current) return false;
  recalculatePlan();
  return true;
}

// The name on the side panel, cut to what fits.
void showCableNameLocked(const char* name) {
  if (std::strlen(name) > kCableNameShown)
    std::snprintf(_dtf.szCableName, sizeof _dtf.szCableName, "%.*s...", int(kCableNameShown), name);
  else
    std::snprintf(_dtf.szCableName, sizeof _dtf.szCableName, "%s", name);
}

// The name kept in the settings, whole, so that it survives a restart.
void storeCableName(const char* name) {
  stSYSTEM* sys = systemGet();
  std::snprintf(sys->userName, sizeof sys->userName, "%s", name);
}

void setCableNameLocked(const char* name) {
  storeCableName(name);
  showCableNameLocked(name);
}

// A loss figure in dB per metre the compensation can use.
bool validLoss(float dbPerMetre) { return std::isfinite(dbPerMetre) && dbPerMetre >= 0; }
bool validLoss1G(float dbPerMetre) { return validLoss(dbPerMetre) && dbPerMetre <= kMaxCableLoss; }
bool validVelocity(float factor) { return factor > 0 && factor <= 1; }

// ---- the calculation ----

struct Pipeline {
  stDTFPARAMS p;
  float step = 0;
  float distStop = 0;
  std::uint32_t limit = 0;
  int inc = 1;
  int fftExponent = 10;
  int fftSize = 1024;
};

Pipeline planFor(const stDTFPARAMS& p) {
  Pipeline q;
  q.p = p;
  q.step = stepOf(p.startMHz, p.stopMHz, p.surveyPoint);
  q.distStop = std::trunc(p.stopDistance * 100) / 100;
  q.limit = distanceLimit(p.velocity, q.step);
  const double inc = std::floor(double(q.limit) / double(q.distStop) * 0.5);
  q.inc = int(std::max(1.0, std::min(double(kMaxInc), inc)));
  if (p.surveyPoint == DTF_MAX_POINTS) {
    q.fftExponent = 11;
    q.fftSize = 2048;
  }
  if (vswrGetDiagnosticLogging()) {
    std::printf("before inc = %d\n\r", int(inc));
    std::printf("DistStop = %.2f\n\r", q.distStop);
    std::printf("fStop = %.2f, fStep = %.2f\n\r", p.stopMHz, q.step);
    std::printf("pDTF->fVelocity = %.4f\n\r", p.velocity);
    std::printf("pDTF->nDistanceLimit = %d\n\r", int(q.limit));
    std::printf("inc = %d, INC = %d\n\r", int(inc), q.inc);
    std::printf("pDTF->surveyPoint = %d\n\r", int(p.surveyPoint));
  }
  return q;
}

void truncateSamples(cplx* s, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i)
    s[i] = cplx(float(std::trunc(double(s[i].real()) * 1e6) / 1e6), float(std::trunc(double(s[i].imag()) * 1e6) / 1e6));
}

// The design of the last pass edge: the edge changes only with the sweep
// plan, and designing costs more than filtering. Used under _mutex.
struct AntiAliasFilter {
  double fc = -1;
  bool designed = false;
  std::vector<double> b, shifted;
};
AntiAliasFilter _antiAlias;

// A failed design is not kept, so each calculation reports it again.
const AntiAliasFilter& antiAliasFilter(double fc) {
  if (_antiAlias.designed && fc == _antiAlias.fc) return _antiAlias;
  std::vector<double> b, a;
  _antiAlias.fc = fc;
  _antiAlias.designed = filterDesign(FILTER_ELLIPTIC, FILTER_LOWPASS, kFilterOrder, kFilterRippleDb, 1.0, fc,
                                     kFilterStopDb, kFilterOtherEdge, b, a) == 0;
  _antiAlias.b = std::move(b);
  _antiAlias.shifted = _antiAlias.designed ? filterShiftDenominator(a) : std::vector<double>{};
  return _antiAlias;
}

// Anti-alias low pass before the decimation by INC.
void antiAlias(const Pipeline& q, cplx* s) {
  if (q.inc == 1) return;
  double fc = 1.0 / q.inc;
  if (q.p.surveyPoint != DTF_MAX_POINTS) fc /= 2;
  fc = std::max(kMinPassEdge, std::min(kMaxPassEdge, fc));
  const AntiAliasFilter& f = antiAliasFilter(fc);
  if (!f.designed) return;
  filterApply(kFilterOrder, f.shifted.data(), f.b.data(), q.p.surveyPoint, reinterpret_cast<float*>(s));
}

// Decimation into the transform buffer, scaled, and the inverse FFT.
void transform(const Pipeline& q, const cplx* s) {
  const float k = q.p.surveyPoint == DTF_MAX_POINTS ? 2.0f
                                                    : 2.0f * DTF_DISPLAY_POINTS / float(q.p.surveyPoint);
  std::uint32_t j = 0;
  for (std::uint32_t i = 0; i < q.p.surveyPoint; i += std::uint32_t(q.inc), ++j) {
    _fft[2 * j] = s[i].real() * float(q.inc) * k;
    _fft[2 * j + 1] = s[i].imag() * float(q.inc) * k;
  }
  std::fill(_fft + 2 * j, _fft + 2 * q.fftSize, 0.0f);
  fftComputeLeading(_fft, q.fftExponent, j);
}

// Two-way cable loss in dB at dp metres, for the sweep's centre frequency.
struct LossModel {
  bool twoFigure;
  float r, f, a, b, loss1G;
  float at(float dp) const {
    if (!twoFigure) return 2 * loss1G * dp * r;
    return 2 * (a * f + b * r) * dp;
  }
};

bool operator==(const LossModel& x, const LossModel& y) {
  return x.twoFigure == y.twoFigure && x.r == y.r && x.f == y.f && x.a == y.a && x.b == y.b &&
         x.loss1G == y.loss1G;
}

LossModel lossFor(const stDTFPARAMS& p) {
  LossModel m{};
  m.loss1G = p.cableLoss;
  m.twoFigure = p.cableLoss2G != 0;
  if (!m.twoFigure) {
    m.r = std::sqrt((p.startMHz + p.stopMHz) / (2 * p.centreMHz));
  } else {
    m.f = (p.startMHz + p.stopMHz) / 2000;
    m.r = std::sqrt(m.f);
    m.a = (p.cableLoss2G - kSqrt2 * p.cableLoss) * kTwoFigureScale;
    m.b = (2 * p.cableLoss - p.cableLoss2G) * kTwoFigureScale;
  }
  return m;
}

float clampVswr(float vswr) { return std::max(kVswrFloor, std::min(kVswrCeiling, vswr)); }
float vswrOf(float rl) { return clampVswr(returnLossToVswr(rl)); }

// Display quantisation and clamps of one return-loss value, and its VSWR.
// Most of a quiet line lies past the ceiling, which needs neither the
// quantisation nor a VSWR of its own. Elsewhere the VSWR comes from the
// quantised reflection the return loss was computed from.
void finishPoint(float rl, float& rlOut, float& vswrOut) {
  static const float vswrAtCeiling = vswrOf(kRlCeiling);
  if (rl >= kRlSurelyPastCeiling) {
    rlOut = kRlCeiling;
    vswrOut = vswrAtCeiling;
    return;
  }
  double g = std::pow(10.0, double(rl) / -20.0);
  g = std::trunc(g * 10000 + 0.5) / 10000;
  rl = float(-20 * std::log10(g));
  if (rl > kRlCeiling) {
    rlOut = kRlCeiling;
    vswrOut = vswrAtCeiling;
  } else if (rl >= 0) {
    rlOut = rl;
    vswrOut = clampVswr(float((1.0 + g) / (1.0 - g)));
  } else {
    rlOut = rl < 0 ? kRlFloor : rl;  // a NaN stays as it is
    vswrOut = vswrOf(rlOut);
  }
}

float displayDistance(const Pipeline& q, int point) {
  return q.distStop / float(DTF_DISPLAY_POINTS - 1) * float(point);
}

// The distance a display point is resampled at (rounded apart from the one
// the loss compensation uses).
float resampleDistance(const Pipeline& q, int point) {
  return float(point) * q.distStop / float(DTF_DISPLAY_POINTS - 1);
}

// The distance of each bin and, for stored data, its loss factor: both follow
// from the plan alone, and computing them costs a power per bin. Kept until
// the plan changes; used under _mutex.
struct BinTable {
  int size = 0;
  float span = -1;  // metres from the first bin to the last
  std::vector<float> distance;
  bool haveGain = false;
  LossModel loss{};
  std::vector<float> gain;
};
BinTable _bins;

const std::vector<float>& binDistances(const Pipeline& q) {
  const float span = float(double(q.p.velocity) * kHalfLightSpeed / q.step / q.inc);
  if (q.fftSize == _bins.size && span == _bins.span) return _bins.distance;
  _bins.size = q.fftSize;
  _bins.span = span;
  _bins.distance.resize(std::size_t(q.fftSize));
  for (int b = 0; b < q.fftSize; ++b) _bins.distance[std::size_t(b)] = float(b) * span / float(q.fftSize - 1);
  _bins.haveGain = false;
  return _bins.distance;
}

// The factor that applies the loss of each bin's own distance to its complex value.
const std::vector<float>& binGains(const Pipeline& q, const LossModel& loss) {
  const std::vector<float>& distance = binDistances(q);
  if (_bins.haveGain && loss == _bins.loss) return _bins.gain;
  _bins.gain.resize(distance.size());
  for (std::size_t b = 0; b < distance.size(); ++b)
    _bins.gain[b] = std::pow(10.0f, (loss.at(distance[b]) + kLossOffsetDb) / 20.0f);
  _bins.loss = loss;
  _bins.haveGain = true;
  return _bins.gain;
}

// How many bins, from the first, the resampling reads: the interpolation
// looks one bin past the pair that frames the last display distance.
int binsRead(const Pipeline& q) {
  const std::vector<float>& distance = binDistances(q);
  const float last = resampleDistance(q, DTF_DISPLAY_POINTS - 1);
  const auto framing = std::lower_bound(distance.begin() + 1, distance.end(), last) - distance.begin();
  return int(std::min<std::ptrdiff_t>(q.fftSize, framing + 2));
}

// Steps 4 to 11 on a copy of the samples (the samples stay as they are);
// false when the sweep has no span.
bool prepare(const Pipeline& q, const cplx* samples) {
  if (!(q.step > 0) || !(q.distStop > 0)) return false;
  cplx* s = _work;
  std::copy(samples, samples + q.p.surveyPoint, s);
  truncateSamples(s, q.p.surveyPoint);
  antiAlias(q, s);
  dtfApplyWindow(reinterpret_cast<float*>(s), q.p.surveyPoint, int(q.p.window));
  transform(q, s);
  return true;
}

void resampleAndFinish(const Pipeline& q, const LossModel* loss, float* rl, float* vswr) {
  const std::vector<float>& distance = binDistances(q);
  std::size_t from = 0;
  for (int p = 0; p < DTF_DISPLAY_POINTS; ++p) {
    float v = interpPeakFrom(distance.data(), _magnitude, distance.size(), resampleDistance(q, p), from);
    if (loss) v = v - loss->at(displayDistance(q, p)) - kLossOffsetDb;
    finishPoint(v, rl[p], vswr[p]);
  }
}

stDTFPARAMS currentParamsLocked() {
  stDTFPARAMS p;
  p.startMHz = startMHz();
  p.stopMHz = stopMHz();
  p.centreMHz = float(pVSWR->centre / 1e6);
  p.surveyPoint = _dtf.surveyPoint;
  p.stopDistance = _dtf.fStopDistance;
  p.velocity = _dtf.fVelocity;
  p.cableLoss = _dtf.fCableLoss;
  p.cableLoss2G = _dtf.fCableLoss2G;
  p.window = _dtf.nWindow;
  return p;
}

int calculateLocked() {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "dtfCalculate");
  resetChartRect();
  const stDTFPARAMS params = currentParamsLocked();
  const Pipeline q = planFor(params);
  _dtf.fStep = q.step;
  _dtf.nDistanceLimit = q.limit;
  // The samples stay as measured; the cut to millionths, the filter and the
  // window work on a copy, so a repeated calculation gives the same result.
  std::copy(_dtf.raw, _dtf.raw + params.surveyPoint, _savedRaw);
  if (!prepare(q, _dtf.raw)) return 0;
  const int bins = binsRead(q);
  for (int b = 0; b < bins; ++b) _magnitude[b] = cplxToReturnLoss(_fft[2 * b], _fft[2 * b + 1], OBJECT_DTF);
  if (_skipNext) {
    _skipNext = false;
    return 0;
  }
  const LossModel loss = lossFor(params);
  resampleAndFinish(q, &loss, _rlWork, _dtf.vswrWork);
  if (_dtf.nDisplay == DTF_DISPLAY_VSWR) _dtf.fMeanVswr = arrayMean(_dtf.vswrWork, DTF_DISPLAY_POINTS);
  else _dtf.fMeanRl = arrayMean(_rlWork, DTF_DISPLAY_POINTS);
  return 1;
}

// Inputs a stored trace or the remote link may bring: each must be one the
// setters would have taken, so that no conversion sees a negative or NaN.
bool validParams(const stDTFPARAMS& p) {
  const bool range = p.startMHz >= kLowerMHz && p.stopMHz <= kUpperMHz && p.startMHz < p.stopMHz;
  const bool centre = std::isfinite(p.centreMHz) && p.centreMHz > 0;
  const bool points = p.surveyPoint >= 2 && p.surveyPoint <= DTF_MAX_POINTS;
  const bool velocity = validVelocity(p.velocity);
  const bool distance = velocity && p.stopDistance >= kMinStopDistance &&
                        p.stopDistance <= kMaxVelocityDistance / p.velocity;
  const bool cable = validLoss1G(p.cableLoss) && validLoss(p.cableLoss2G);
  return range && centre && points && velocity && distance && cable && p.window < std::uint32_t(DTF_WINDOWS);
}

bool finiteSamples(const cplx* s, std::uint32_t n) {
  return std::all_of(s, s + n, [](const cplx& c) { return std::isfinite(c.real()) && std::isfinite(c.imag()); });
}

int recalculateLocked(const stDTFPARAMS& params, const cplx* samples, float* rl, float* vswr) {
  if (!validParams(params) || !finiteSamples(samples, params.surveyPoint)) return 0;
  const Pipeline q = planFor(params);
  if (!prepare(q, samples)) return 0;
  const std::vector<float>& gain = binGains(q, lossFor(params));
  const int bins = binsRead(q);
  for (int b = 0; b < bins; ++b)
    _magnitude[b] = cplxToReturnLoss(_fft[2 * b] * gain[std::size_t(b)], _fft[2 * b + 1] * gain[std::size_t(b)],
                                     OBJECT_DTF);
  resampleAndFinish(q, nullptr, rl, vswr);
  return 1;
}

void showWorkLocked() {
  std::copy(std::begin(_dtf.vswrWork), std::end(_dtf.vswrWork), _dtf.vswrDisplay);
  std::copy(std::begin(_rlWork), std::end(_rlWork), _dtf.rlDisplay);
}

// A calculation whose result goes to the display arrays at once.
int calculateAndShowLocked() {
  if (calculateLocked() != 1) return 0;
  showWorkLocked();
  _redraw = true;
  return 1;
}

// ---- the worker ----

double pointHz(int i) { return double(pVSWR->start) + double(i) * double(_dtf.fStep) * 1e6; }

// Measures the current point outside the lock; the sample is kept only when
// no parameter changed meanwhile. Returns the generation it belongs to, or
// -1 when it was dropped.
long measurePoint() {
  unsigned generation;
  int i;
  double f;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    generation = _generation;
    i = pVSWR->currentPoint;
    if (i < 0 || i >= int(_dtf.surveyPoint)) {  // left over from another sweep
      i = 0;
      pVSWR->currentPoint = 0;
    }
    f = pointHz(i);
  }
  cplx raw;
  vswrMeasure(&raw, f);
  std::lock_guard<std::mutex> lock(_mutex);
  if (generation != _generation || pVSWR->currentPoint != i) return -1;
  // Corrected under the lock: a factory reset or a setup load rewrites the
  // calibration tables under it.
  _dtf.corrected[i] = vswrCorrectPoint(std::uint32_t(f), raw);
  return long(generation);
}

// The end of a sweep: the receiver goes back to the start, then the samples
// are calculated. The device waits happen outside the lock.
int finishSweep(std::unique_lock<std::mutex>& lock, unsigned generation) {
  const double start = pVSWR->start;
  const bool crossesBand = startMHz() < kBandEdgeMHz && kBandEdgeMHz < stopMHz();
  const bool limitOn = _dtf.limitState != 0;
  lock.unlock();
  cplx discard;
  vswrMeasure(&discard, start);
  if (crossesBand) {
    vswrTune(start);
    sleepMs(kBandChangeWaitMs);
  }
  if (limitOn) sleepMs(kLimitWaitMs);
  lock.lock();
  if (generation != _generation) return 0;
  pVSWR->currentPoint = 0;
  _dtf.status = 0;
  std::copy(_dtf.corrected, _dtf.corrected + _dtf.surveyPoint, _dtf.raw);
  if (statusGet()->smithView != 1 && calculateAndShowLocked() == 1) ++_sweeps;
  _threadState = DTF_THREAD_SWEEP_DONE;
  return 1;
}

int surveyIncrease(unsigned generation) {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "dtfSurveyIncrease");
  std::unique_lock<std::mutex> lock(_mutex);
  if (generation != _generation || _recallView) return 0;
  if (vswrGetHold()) {
    showWorkLocked();
    return 0;
  }
  const int i = pVSWR->currentPoint;
  if (i < int(_dtf.surveyPoint) - 1) {
    pVSWR->currentPoint = i + 1;
    return 0;
  }
  return finishSweep(lock, generation);
}

unsigned currentGeneration() {
  std::lock_guard<std::mutex> lock(_mutex);
  return _generation;
}

// Entering the DTF screen starts a fresh sweep at point 0, over the range
// the sweep has now.
void enterDtfMode() {
  std::lock_guard<std::mutex> lock(_mutex);
  followSweepLocked();
  pVSWR->currentPoint = 0;
  ++_generation;
}

int SDLCALL threadMain(void*) {
  pthread_setname_np(pthread_self(), "DTF_THREAD");
  _alive = true;
  int lastMode = -1;
  for (;;) {
    if (!_run) {
      std::puts("------------------thread end!\r");
      _alive = false;
      return 0;
    }
    const int mode = uiGetObject();
    if (mode != lastMode) {
      _pause = false;
      if (mode == OBJECT_DTF) enterDtfMode();
      lastMode = mode;
    }
    if (mode != OBJECT_DTF || _pause) {
      sleepMs(kIdleMs);
      continue;
    }
    if (!vswrGetHold() && !_recallView) {
      const long generation = measurePoint();
      if (generation >= 0) surveyIncrease(unsigned(generation));
    } else {
      surveyIncrease(currentGeneration());
      sleepMs(kIdleMs);
    }
  }
}

void startThread() {
  if (_started) return;
  _run = true;
  _started = true;
  _thread = SDL_CreateThread(threadMain, nullptr);
  if (!_thread) {
    std::printf("Couldn't create thread: %s\n", SDL_GetError());
    std::exit(1);
  }
}

// Return loss of a VSWR limit; a VSWR of 1 (no reflection) stops at the
// largest return-loss limit instead of infinity.
float limitReturnLoss(float vswr) {
  if (vswr < 1) return 1.0f;
  const double rl = std::fabs(20.0 * std::log10(std::fabs(vswr - 1.0) / std::fabs(vswr + 1.0)));
  return float(std::min(rl, double(DTF_RL_LIMIT_MAX)));
}

// The limit is kept in both forms; the one of the new display is derived
// from the other. A 0 dB limit is an infinite VSWR: it stops at the largest.
void showDisplayLocked(int display) {
  if (display == DTF_DISPLAY_VSWR && _dtf.nDisplay != DTF_DISPLAY_VSWR) {
    _dtf.limitVswr = std::min(returnLossToVswr(_dtf.limitRl), VSWR_LIMIT_MAX);
    _dtf.lowerVswr = _dtf.lowerRl >= VSWR_LOWER_RL_NONE ? VSWR_LOWER_NONE : returnLossToVswr(_dtf.lowerRl);
  }
  if (display == DTF_DISPLAY_RL && _dtf.nDisplay != DTF_DISPLAY_RL) {
    _dtf.limitRl = limitReturnLoss(_dtf.limitVswr);
    _dtf.lowerRl = limitReturnLoss(_dtf.lowerVswr);
  }
  _dtf.nDisplay = display;
}

// Told outside the lock: the limit module reads the context itself.
void limitChanged() {
  if (_limitHooks.changed) _limitHooks.changed();
}

void applyDefaultsLocked() {
  _dtf.status = 0;
  _dtf.status2 = 0;
  _dtf.surveyPoint = DTF_DISPLAY_POINTS;
  _dtf.fStartDistance = 0;
  setStopDistance(30.0f);
  _dtf.fVelocity = 0.88f;
  _dtf.fCableLoss = 0.072f;
  _dtf.fCableLoss2G = 0.107f;
  _dtf.nDisplay = DTF_DISPLAY_RL;
  _dtf.nUnit = DTF_UNIT_METRE;
  _dtf.nWindow = DTF_WINDOW_RECTANGULAR;
  _dtf.vswrScale = stSCALE{5.0f, 1.0f, 4.0f};
  _dtf.rlScale = stSCALE{60.0f, 0.0f, 60.0f};
  _dtf.fMeanVswr = _dtf.fMeanRl = 0;
  resetChartRect();
  _dtf.limitVswr = 1.5f;
  _dtf.limitRl = 14.0f;
  _dtf.limitState = 0;
  _dtf.lowerVswr = VSWR_LOWER_NONE;
  _dtf.lowerRl = VSWR_LOWER_RL_NONE;
  std::fill(std::begin(_dtf.corrected), std::end(_dtf.corrected), cplx(0, 0));
  std::fill(std::begin(_dtf.raw), std::end(_dtf.raw), cplx(0, 0));
  std::fill(std::begin(_savedRaw), std::end(_savedRaw), cplx(0, 0));
  std::fill(std::begin(_dtf.vswrDisplay), std::end(_dtf.vswrDisplay), 0.0f);
  std::fill(std::begin(_dtf.rlDisplay), std::end(_dtf.rlDisplay), 0.0f);
  std::fill(std::begin(_dtf.vswrWork), std::end(_dtf.vswrWork), 0.0f);
  std::fill(std::begin(_rlWork), std::end(_rlWork), 0.0f);
  const int row = cableBuiltinFind(DTF_DEFAULT_CABLE);
  if (row >= 0) {
    const stCABLEROW& c = cableBuiltinGet(std::size_t(row));
    _dtf.fVelocity = float(std::atof(c.velocity));
    _dtf.fCableLoss = float(std::atof(c.loss1G));
    _dtf.fCableLoss2G = float(std::atof(c.loss2G));
  }
  setCableNameLocked(DTF_DEFAULT_CABLE);
  _dtf.fStep = stepOf(startMHz(), stopMHz(), _dtf.surveyPoint);
  _dtf.nDistanceLimit = distanceLimit(_dtf.fVelocity, _dtf.fStep);
  _plannedStart = pVSWR->start;
  _plannedStop = pVSWR->stop;
  _pulledBackFrom = 0;
  _skipNext = false;
  ++_generation;
  writeLabels();
}

bool inRange(float f) { return f >= kLowerMHz && f <= kUpperMHz; }

std::uint32_t toHz(float mhz) { return std::uint32_t(std::llround(double(mhz) * 1e6)); }

}  // namespace

stDTF* pDTF = &_dtf;
stDTF* dtfGet() { return &_dtf; }
std::unique_lock<std::mutex> dtfLock() { return std::unique_lock<std::mutex>(_mutex); }

int dtfInit() {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "dtfInit");
  dtfFavoriteLoad();
  dtfLoadWindowTable();
  {
    std::lock_guard<std::mutex> lock(_mutex);
    applyDefaultsLocked();
  }
  _pause = false;
  _recallView = false;
  limitChanged();
  startThread();
  return 1;
}

void dtfStop() {
  if (!_started) return;
  _run = false;
  SDL_WaitThread(_thread, nullptr);
  _thread = nullptr;
  _started = false;
}

bool dtfThreadAlive() { return _alive; }

int dtfCalculate() {
  std::lock_guard<std::mutex> lock(_mutex);
  return calculateAndShowLocked();
}

int dtfFollowSweepPlan() {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "dtfFollowSweepPlan");
  std::lock_guard<std::mutex> lock(_mutex);
  DeviceLock device = devhalLock();
  return followSweepLocked() ? 1 : 0;
}

float dtfTakePulledBackDistance() {
  std::lock_guard<std::mutex> lock(_mutex);
  const float from = _pulledBackFrom;
  _pulledBackFrom = 0;
  return from;
}

int dtfSurveyIncrease() { return surveyIncrease(currentGeneration()); }

int dtfSetStartFreq(float mhz, int validate) {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "dtfSetStartFreq");
  if (!inRange(mhz)) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  DeviceLock device = devhalLock();  // the worker reads the plan inside its measurement
  if (validate) {
    if (vswrSetStartFREQ(mhz) <= 0) return 0;
  } else {
    if (!(stopMHz() > mhz) || stopMHz() - mhz < DTF_MIN_SPAN_MHZ) return 0;
    pVSWR->start = toHz(mhz);
  }
  recalculatePlan();
  return 1;
}

int dtfSetStopFreq(float mhz, int validate) {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "dtfSetStopFreq");
  if (!inRange(mhz)) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  DeviceLock device = devhalLock();
  if (validate) {
    if (vswrSetStopFREQ(mhz) <= 0) return 0;
  } else {
    if (mhz < startMHz() || mhz - startMHz() < DTF_MIN_SPAN_MHZ) return 0;
    pVSWR->stop = toHz(mhz);
  }
  recalculatePlan();
  return 1;
}

int dtfSetSurveyPoint(int points) {
  if (points < 2 || points > DTF_MAX_POINTS) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  DeviceLock device = devhalLock();
  _dtf.surveyPoint = std::uint32_t(points);
  recalculatePlan();
  return 1;
}

int dtfSetVelocity(float factor) {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "dtfSetVelocity");
  // A factor of 0 would make every distance 0 and the limit 0.
  if (!validVelocity(factor)) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  DeviceLock device = devhalLock();
  _dtf.fVelocity = factor;
  recalculatePlan();  // the limit follows the velocity; the sweep restarts
  return 1;
}

int dtfSetDistance(float distance) {
  std::lock_guard<std::mutex> lock(_mutex);
  if (feet()) distance /= DTF_FEET_PER_METRE;
  if (!(distance >= kMinStopDistance) || distance > limitAsDistance() ||
      distance > kMaxVelocityDistance / _dtf.fVelocity)
    return 0;
  setStopDistance(distance);
  _pulledBackFrom = 0;  // the distance asked for now stands
  restartSweep();
  writeLabels();
  return 1;
}

int dtfSetUnit(std::uint8_t unit) {
  if (unit > DTF_UNIT_FEET) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  _dtf.nUnit = unit;
  writeLabels();  // the axis never mixes units
  return 1;
}

int dtfSetCableLoss(float dbPerMetre) {
  if (!validLoss1G(dbPerMetre)) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  _dtf.fCableLoss = dbPerMetre;
  restartSweep();
  return 1;
}

int dtfSetCableLoss2G(float dbPerMetre) {
  if (!validLoss(dbPerMetre)) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  _dtf.fCableLoss2G = dbPerMetre;
  restartSweep();
  return 1;
}

int dtfSetCustomCable(float dbPerMetre) {
  if (!validLoss1G(dbPerMetre)) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  _dtf.fCableLoss = dbPerMetre;
  _dtf.fCableLoss2G = 0;
  // Stored under the fixed name; the panel shows the menu's own word for it.
  storeCableName(kCustomCable);
  showCableNameLocked(errscGetText(kTextCustomCable));
  std::printf("_arbit_cableloss = %.3f", dbPerMetre);
  restartSweep();
  return 1;
}

int dtfSetCableName(const char* name) {
  if (!name) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  setCableNameLocked(name);
  return 1;
}

int dtfSetWindow(std::uint32_t index) {
  if (index >= std::uint32_t(DTF_WINDOWS)) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  _dtf.nWindow = index;
  return 1;
}

int dtfSetDisplay(int display) {
  if (display != DTF_DISPLAY_VSWR && display != DTF_DISPLAY_RL) return 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    showDisplayLocked(display);
  }
  limitChanged();
  return 1;
}

int dtfToggleDisplay() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    showDisplayLocked(_dtf.nDisplay == DTF_DISPLAY_VSWR ? DTF_DISPLAY_RL : DTF_DISPLAY_VSWR);
  }
  limitChanged();
  return 1;
}

void dtfSetLimitHooks(const stDTFLIMITHOOKS& hooks) { _limitHooks = hooks; }
const stDTFLIMITHOOKS& dtfGetLimitHooks() { return _limitHooks; }

void dtfSetPause(bool on) { _pause = on; }
void dtfSetRecallView(bool on) { _recallView = on; }
unsigned dtfCompletedSweeps() { return _sweeps; }
bool dtfTakeRedraw() { return _redraw.exchange(false); }

stDTFPARAMS dtfCurrentParams() {
  std::lock_guard<std::mutex> lock(_mutex);
  return currentParamsLocked();
}

int dtfRecalculate(const stDTFPARAMS& params, const cplx* samples, float* rl, float* vswr) {
  if (!samples || !rl || !vswr) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  return recalculateLocked(params, samples, rl, vswr);
}

int dtfRecalculateSaved(float* rl, float* vswr) {
  if (!rl || !vswr) return 0;
  std::lock_guard<std::mutex> lock(_mutex);
  return recalculateLocked(currentParamsLocked(), _savedRaw, rl, vswr);
}

void dtfRewriteLabels() {
  std::lock_guard<std::mutex> lock(_mutex);
  writeLabels();
}
