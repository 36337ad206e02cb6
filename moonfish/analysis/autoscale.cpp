// Autoscale of the reflection, cable, two-port and DTF charts.
#include "analysis/autoscale.h"

#include <algorithm>
#include <cmath>

#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/survey.h"
#include "measure/vswr.h"

namespace {

// How a quantity rounds its extremes, and its outer bounds.
enum Rounding { ROUND_VSWR, ROUND_DB, ROUND_HALF };
struct Rule {
  Rounding rounding;
  float low, high;
};

constexpr double kVswrMargin = 0.2;
constexpr double kDbMargin = 2.0;
constexpr double kHalfMargin = 0.5;
constexpr Rule kVswr{ROUND_VSWR, 1, 65}, kReturnLoss{ROUND_DB, 0, 60}, kPhase{ROUND_HALF, 0, 360},
    kAmplitude{ROUND_HALF, 1, 16384}, kCable{ROUND_DB, 0, 30}, kTransmission{ROUND_DB, -100, 100};

bool _amplitudeMinNext = false;

bool valid(float v) { return v > AUTOSCALE_INVALID && !std::isnan(v); }

// Worked example for ROUND_VSWR: extremes of 1.15 and 2.9 give a top of trunc(3.1) + 1 = 4 and a
// bottom of trunc(0.95) - 1 = -1, which the rule's low bound lifts to 1, so the range is 3.
stSCALE fit(const Rule& r, const stEXTREMES& e) {
  double top = 0, bottom = 0;
  switch (r.rounding) {
    case ROUND_VSWR:
      top = std::trunc(e.max + kVswrMargin) + 1;
      bottom = std::trunc(e.min - kVswrMargin) - 1;
      break;
    case ROUND_DB:
      // trunc() goes toward zero and moves an extreme by less than 1, so the margin of 2 still
      // leaves it inside: a minimum of -10.7 gives -12.
      top = std::trunc(e.max) + kDbMargin;
      bottom = std::trunc(e.min) - kDbMargin;
      break;
    case ROUND_HALF:
      top = e.max + kHalfMargin;
      bottom = e.min - kHalfMargin;
      break;
  }
  bottom = std::max(bottom, double(r.low));
  top = std::min(top, double(r.high));
  // A maximum of 0.5 truncates to 0 and gives a top of 1, the same as the clipped bottom. Raising
  // it to 2 leaves a range of 1 instead of none.
  if (r.rounding == ROUND_VSWR && top == 1) top = 2;
  return stSCALE{float(top), float(bottom), float(top - bottom)};
}

// A scale keeps its height: data that would leave none leaves it as it was.
bool apply(stSCALE& scale, const stSCALE& fitted) {
  // Written as a negation so that NaN is refused too. Data without one valid value also ends here:
  // its extremes are NaN or lie so low that the top falls under the clipped bottom.
  if (!(fitted.range > 0) || !std::isfinite(fitted.range)) return false;
  scale = fitted;
  return true;
}

int scaleDtf(int display, const stEXTREMES& e) {
  const bool vswr = display == DTF_DISPLAY_VSWR;
  bool done;
  {
    // The block ends the lock after the write, so dtfRewriteLabels() runs without it.
    auto lock = dtfLock();
    stDTF* d = dtfGet();
    done = apply(vswr ? d->vswrScale : d->rlScale, fit(vswr ? kVswr : kReturnLoss, e));
  }
  if (done) dtfRewriteLabels();
  return done ? 1 : 0;
}

int scaleReflection(int view, const stEXTREMES& e) {
  stSCALE* scale = vswrGet()->scale;
  switch (view) {
    case VIEW_VSWR: return apply(scale[VIEW_VSWR], fit(kVswr, e));
    // In reflection mode the cable view shares the return-loss scale; autoscaleEnable() sets
    // scale[VIEW_CABLE] in OBJECT_CABLE mode instead.
    case VIEW_RL: case VIEW_CABLE: return apply(scale[VIEW_RL], fit(kReturnLoss, e));
    case VIEW_PHASE: return apply(scale[VIEW_PHASE], fit(kPhase, e));
    case VIEW_AMPL: return apply(scale[VIEW_AMPL], fit(kAmplitude, e));
    default: {
      // Other views ignore the extremes: the phase scale keeps its ends and has its range worked
      // out again from them.
      stSCALE& phase = scale[VIEW_PHASE];
      return apply(phase, stSCALE{phase.top, phase.bottom, phase.top - phase.bottom});
    }
  }
}

// The live data of the current mode and view, as diagnostic logging sees them.
const float* liveData(int* count) {
  const stVSWR* v = vswrGet();
  if (uiGetObject() != OBJECT_DTF && globalGetScaleType() == VIEW_AMPL && vswrGetAmplitudeHold()) {
    *count = v->points;
    // Flipped before it is read, so the first call gives the maximum and the next the minimum.
    _amplitudeMinNext = !_amplitudeMinNext;
    return _amplitudeMinNext ? vswrAmplitudeMax() : vswrAmplitudeMin();
  }
  return globalGetSurveyInfo(count, nullptr, nullptr, nullptr);
}

}  // namespace

stEXTREMES autoscaleExtremes(const float* data, int count) {
  stEXTREMES e{count > 0 ? data[0] : 0, count > 0 ? data[0] : 0, 0, 0};
  bool seen = false;
  for (int i = 0; i < count; ++i) {
    const float v = data[i];
    if (!valid(v)) continue;
    // Until a valid value is seen, the comparison with the seed data[0] is skipped, as that may be
    // invalid. For -10000000, 3, 3, 1 the maximum is 3 at index 1 and the minimum 1 at index 3.
    if (!seen || v > e.max) e.max = v, e.maxIndex = i;
    if (!seen || v < e.min) e.min = v, e.minIndex = i;
    seen = true;
  }
  return e;
}

int autoscaleEnable(int mode, int scaleType, int count, const float* data) {
  const bool chosen = vswrGetDiagnosticLogging() && !(mode == -1 && scaleType == -1);
  if (!chosen) {
    mode = uiGetObject();
    scaleType = globalGetScaleType();
    data = vswrGetDiagnosticLogging() ? liveData(&count) : globalGetSurveyInfo(&count, nullptr, nullptr, nullptr);
  }
  if (!data || count <= 0) return 0;
  const stEXTREMES e = autoscaleExtremes(data, std::min(count, AUTOSCALE_MAX_POINTS));
  stSCALE* scale = vswrGet()->scale;
  switch (mode) {
    case OBJECT_VSWR: return scaleReflection(scaleType, e);
    case OBJECT_DTF: return scaleDtf(scaleType, e);
    case OBJECT_CABLE: return apply(scale[VIEW_CABLE], fit(kCable, e));
    case OBJECT_ILOSS: return apply(scale[VIEW_LOSS], fit(kTransmission, e));
    case OBJECT_IGAIN: return apply(scale[VIEW_GAIN], fit(kTransmission, e));
    default: return 0;
  }
}
