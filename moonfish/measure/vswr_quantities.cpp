// Reflection quantities: the per-point processing order, the correction
// choice, small-signal shaping, the derived arrays with their clamps and the
// Smith readouts.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "core/global.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "measure/vswr.h"

namespace {

// The two Cap values limit what the sweep stores for display and the Smith readouts, while the two
// Max values limit the conversion functions themselves.
constexpr float kRlCap = 60.0f;
constexpr float kVswrCap = 65.0f;
constexpr float kRlMax = 150.0f;
constexpr float kVswrMax = 150.0f;
constexpr float kCableLossMax = 30.0f;
constexpr float kTransmissionLimit = 100.0f;
// Stands in for the return loss when the magnitude is above 1.
constexpr float kPositiveRl = 0.0001f;

// Indexed by sweep point and filled before any correction, so it also holds the points of DTF
// sweeps.
stRAWSAMPLE _rawPoints[VSWR_MAX_POINTS];
// Diagnostic views, written and read on the main thread.
float _phaseShown[VSWR_MAX_POINTS], _amplitudeShown[VSWR_MAX_POINTS];
bool _amplitudeHold = false;
float _amplitudeMax[VSWR_HOLD_POINTS], _amplitudeMin[VSWR_HOLD_POINTS];

void keepDiagnostic(int point) {
  const stRAWPOINT d = vswrDiagnosticAt(point);
  _phaseShown[point] = d.phaseNorm;
  _amplitudeShown[point] = d.testDb;
  if (!_amplitudeHold) return;
  _amplitudeMax[point] = std::max(_amplitudeMax[point], d.testDb);
  _amplitudeMin[point] = std::min(_amplitudeMin[point], d.testDb);
}

struct Shaping {
  float floor, power;
};

// Tiny magnitudes are lifted towards the floor so that the dB arrays stay finite.
Shaping shapingFor(int mode) {
  if (mode == OBJECT_ILOSS) return {0.001f, 0.4f};
  if (mode == OBJECT_IGAIN) return {0.1f, 0.4f};
  return {0.01f, 0.9f};
}

// A magnitude at or above the floor passes unchanged. Below it the value is divided by (floor / m)
// to the power: in a reflection mode m = 0.001 against 0.01 gives 10^0.9, so the value is divided
// by about 7.94. The divisor is real and positive, which keeps the phase.
cplx shape(int mode, cplx value) {
  const float m = vswrMagnitude(value.real(), value.imag());
  const Shaping s = shapingFor(mode);
  if (m >= s.floor) return value;
  return value / std::pow(s.floor / m, s.power);
}

// Path 0 selects the OSL correction and other values the 2-port one. The path stored with the VSWR
// state counts only while diagnostic logging is on and the status debugPath is 0.
int correctionPath(int mode) {
  if (!vswrGetDiagnosticLogging() || statusGet()->debugPath != 0)
    return (mode == OBJECT_ILOSS || mode == OBJECT_IGAIN || devhalGet2Port()) ? 2 : 0;
  return vswrGet()->debugPath;
}

int calFlagFor(int mode) {
  const stVSWR* v = vswrGet();
  if (mode == OBJECT_ILOSS) return v->calValid[CAL_SET_LOSS];
  if (mode == OBJECT_IGAIN) return v->calValid[CAL_SET_GAIN];
  return v->calValid[CAL_SET_REFLECTION];
}

cplx correct(int mode, int path, std::uint32_t f, cplx raw) {
  stVSWR* v = vswrGet();
  // Without a valid calibration for the mode, the open, short and load come from the all-band
  // table, indexed by the frequency in MHz, and the path is not used.
  if (!calFlagFor(mode)) {
    const int i = vswrAllBandIndex(f / 1e6);
    return vswrCorrectOSL(vswrAllBandLookup(ALLBAND_OPEN, i), vswrAllBandLookup(ALLBAND_SHORT, i),
                          vswrAllBandLookup(ALLBAND_LOAD, i), raw);
  }
  const bool twoPortGrid = mode == OBJECT_ILOSS || mode == OBJECT_IGAIN;
  const int k = vswrCalIndex(twoPortGrid ? v->twoPortGrid : v->reflGrid, f);
  // A negative index means no usable grid entry, so the reading goes back uncorrected.
  if (k < 0) return raw;
  if (path == 0) return vswrCorrectOSL(v->cal[CAL_OPEN][k], v->cal[CAL_SHORT][k], v->cal[CAL_LOAD][k], raw);
  // The raw reading is already taken, so the switch can leave the 2-port position to measure the
  // reflection at the same frequency. It must be switched back afterwards, or the next point would
  // be measured on the wrong path.
  devhalSwitch2Port(false);
  cplx reflection;
  vswrMeasure(&reflection, f);
  devhalSwitch2Port(true);
  return vswrCorrect2Port(k, reflection, raw);
}

}  // namespace

// On the 2-port path this moves the switch and takes a further measurement, so it is more than a
// calculation.
cplx vswrCorrectPoint(std::uint32_t fHz, cplx raw) {
  const int mode = uiGetObject();
  return correct(mode, correctionPath(mode), fHz, raw);
}

// Measures and stores the current point only; currentPoint is read here but not advanced.
int vswrSurvey() {
  stVSWR* v = vswrGet();
  const int mode = uiGetObject();
  const int path = correctionPath(mode);
  const int point = v->currentPoint;
  const std::uint32_t f = vswrPointFrequency(point);
  cplx raw;
  vswrMeasure(&raw, f);
  stRAWSAMPLE& kept = _rawPoints[point];
  kept.raw = raw;
  // Read before the correction, which may measure again on the 2-port path.
  vswrLastRaw(&kept.refAmp, &kept.testAmp, &kept.phase);
  keepDiagnostic(point);
  // DTF needs only the raw sample and the diagnostics, so correction, derived arrays and the limit
  // hook are skipped.
  if (mode == OBJECT_DTF) return 1;

  cplx value = correct(mode, path, f, raw);
  const bool transmission = mode == OBJECT_ILOSS || mode == OBJECT_IGAIN || v->twoPortSwitch;
  const bool averaging = !(vswrGetDiagnosticLogging() && statusGet()->debugPath == 0);
  // Averaging works on the complex value and must come before the shaping, which is not linear.
  if (transmission && averaging && vswrAverageSweeps() >= 2) value = vswrAveragePoint(point, value);
  value = shape(mode, value);
  v->corrected[point] = value;

  const float re = value.real(), im = value.imag();
  if (mode == OBJECT_CABLE) {
    // The return loss is already halved in cable mode, so this is the one-way loss.
    v->cableLoss[point] = std::min(vswrReturnLoss(re, im), kCableLossMax);
  } else if (mode == OBJECT_ILOSS || mode == OBJECT_IGAIN) {
    const float db = 10.0f * std::log10(re * re + im * im);
    // The sign is kept, so a magnitude of 0.1 gives -20 dB. A zero magnitude gives minus infinity,
    // which the clamp turns into -100.
    v->returnLoss[point] = std::max(-kTransmissionLimit, std::min(kTransmissionLimit, db));
  } else {
    v->vswr[point] = vswrVSWR(re, im);
    v->returnLoss[point] = vswrReturnLoss(re, im);
    // With logging on or text command mode 1, the values keep the wider limits of 150.
    if (!vswrGetDiagnosticLogging() && statusGet()->textCommandMode != 1) {
      v->returnLoss[point] = std::min(v->returnLoss[point], kRlCap);
      v->vswr[point] = std::min(v->vswr[point], kVswrCap);
    }
  }
  if (const auto check = vswrGetLimitHooks().checkPoint) check(point);
  return 1;
}

// Returns a reference into the live store, so a later sweep changes what the caller sees; an index
// out of range gives a zeroed sample.
const stRAWSAMPLE& vswrRawAt(int point) {
  static const stRAWSAMPLE none{};
  return (point >= 0 && point < VSWR_MAX_POINTS) ? _rawPoints[point] : none;
}

const float* vswrPhaseArray() { return _phaseShown; }
const float* vswrAmplitudeArray() { return _amplitudeShown; }

void vswrSetAmplitudeHold(bool on) {
  // Only the change from off to on resets the extremes, so repeating the call while on keeps what
  // was collected.
  if (on && !_amplitudeHold) {
    std::fill(std::begin(_amplitudeMax), std::end(_amplitudeMax), VSWR_HOLD_MAX_START);
    std::fill(std::begin(_amplitudeMin), std::end(_amplitudeMin), VSWR_HOLD_MIN_START);
  }
  _amplitudeHold = on;
}
bool vswrGetAmplitudeHold() { return _amplitudeHold; }
const float* vswrAmplitudeMax() { return _amplitudeMax; }
const float* vswrAmplitudeMin() { return _amplitudeMin; }

float vswrMagnitude(float re, float im) { return std::sqrt(re * re + im * im); }

float vswrReturnLoss(float re, float im) { return vswrReturnLossIn(re, im, uiGetObject()); }

// The gain and loss modes return signed dB, the others a positive loss up to 150. A magnitude of
// 0.1 gives 20 dB, or 10 dB in cable mode, where the signal passes the cable twice.
float vswrReturnLossIn(float re, float im, int mode) {
  float d = 10.0f * std::log10(re * re + im * im);
  if (mode == OBJECT_ILOSS || mode == OBJECT_IGAIN) return d;
  if (d > 0) d = kPositiveRl;
  float rl = std::min(std::fabs(d), kRlMax);
  if (mode == OBJECT_CABLE) rl /= 2.0f;
  return rl;
}

float vswrVSWR(float re, float im) {
  const float g = vswrMagnitude(re, im);
  // g = 0.5 gives 1.5 / 0.5 = 3. At g = 1 the division gives infinity, which the upper limit turns
  // into 150.
  float v = std::fabs((1 + g) / (1 - g));
  if (!(v >= 1.0f)) v = 1.0f;  // also the 0/0 of g = 1 seen as NaN
  if (v > kVswrMax) v = kVswrMax;
  return v;
}

// A VSWR of 3 gives 2 / 4 = 0.5, about 6.02 dB; exactly 1 gives infinity.
float vswrVSWRtoRL(float v) {
  if (v < 1) return 1.0f;
  return std::fabs(20.0f * std::log10(std::fabs(v - 1) / std::fabs(v + 1)));
}

// 20 dB gives p = 0.1 and a VSWR of about 1.22; 0 dB gives infinity.
float vswrRLtoVSWR(float rl) {
  if (rl < 0) return 0.0f;
  const float p = std::pow(10.0f, rl / -20.0f);
  return (1 + p) / (1 - p);
}

stSMITH vswrSmithValues(float re, float im) {
  stSMITH s{};
  s.rho = vswrMagnitude(re, im);
  // Avoids dividing by zero; the chart centre, with both parts zero, therefore reads 90 degrees.
  if (re == 0) {
    s.phaseDeg = im >= 0 ? 90.0f : -90.0f;
  } else {
    s.phaseDeg = float(std::atan(double(im) / re) * 180.0 / 3.14159);
    // The arctangent covers only -90 to 90 degrees, so the left half needs moving: (-1, 1) gives
    // -45, then 135.
    if (re < 0 && im > 0) s.phaseDeg += 180.0f;
    else if (re < 0 && im < 0) s.phaseDeg -= 180.0f;
    else if (re < 0) s.phaseDeg = 180.0f;  // a short lies at 180 degrees
  }
  // r and x are relative to the reference impedance, not in ohms: (0.5, 0) gives 0.75 / 0.25 = 3
  // and x = 0.
  const float den = (1 - re) * (1 - re) + im * im;
  s.r = (1 - re * re - im * im) / den;
  s.x = 2 * im / den;
  s.vswr = std::min((1 + s.rho) / (1 - s.rho), kVswrCap);
  // From rho = 1 upwards the ratio is infinite or negative, so the cap replaces it.
  if (s.rho >= 1) s.vswr = kVswrCap;
  s.returnLoss = std::min(-10.0f * std::log10(s.rho * s.rho), kRlCap);
  return s;
}
