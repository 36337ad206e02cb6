// Complex magnitudes and the reflection, return-loss and VSWR conversions.
#include "dtf/numeric/cplx.h"

#include <algorithm>
#include <cmath>

#include "core/global.h"
#include "display/ui.h"

namespace {
constexpr float kMaxReturnLoss = 150.0f;
constexpr float kGainAsLoss = 0.0001f;  // a reflection above 0 dB is shown as a tiny loss
}  // namespace

void cplxMul(float* out, const float* a, const float* b) {
  const float re = a[0] * b[0] - a[1] * b[1];
  const float im = a[0] * b[1] + a[1] * b[0];
  out[0] = re;
  out[1] = im;
}

float cplxToReturnLoss(float re, float im) { return cplxToReturnLoss(re, im, uiGetObject()); }

float cplxToReturnLoss(float re, float im, int object) {
  float p = 10.0f * std::log10(re * re + im * im);
  if (object == OBJECT_ILOSS || object == OBJECT_IGAIN) return p;
  if (p > 0) p = kGainAsLoss;
  p = std::min(std::fabs(p), kMaxReturnLoss);
  if (object == OBJECT_CABLE) p /= 2;  // the cable is passed twice
  return p;
}

float returnLossToVswr(float rl) {
  if (!(rl >= 0)) return 0.0f;
  const double g = std::pow(10.0, double(rl) / -20.0);
  return float((1.0 + g) / (1.0 - g));
}

namespace {
// y at x0 within the segment x[i - 1] .. x[i], 1 <= i < n.
float interpSegment(const float* x, const float* y, std::size_t n, float x0, std::size_t i) {
  const float t = (x0 - x[i - 1]) / (x[i] - x[i - 1]);
  if (i + 1 < n) {
    const bool falling = y[i] < y[i - 1];
    if (falling && y[i + 1] > y[i]) return y[i];    // local minimum
    if (!falling && y[i + 1] < y[i]) return y[i];   // local maximum
  }
  return y[i - 1] + (y[i] - y[i - 1]) * std::fabs(t);
}
}  // namespace

float interpPeak(const float* x, const float* y, std::size_t n, float x0) {
  if (n == 0) return 0.0f;
  if (x0 <= x[0]) return y[0];
  if (x0 >= x[n - 1]) return y[n - 1];
  return interpSegment(x, y, n, x0, std::size_t(std::lower_bound(x + 1, x + n, x0) - x));
}

float interpPeakFrom(const float* x, const float* y, std::size_t n, float x0, std::size_t& from) {
  if (n == 0) return 0.0f;
  if (x0 <= x[0]) return y[0];
  if (x0 >= x[n - 1]) return y[n - 1];
  std::size_t i = std::min(std::max<std::size_t>(from, 1), n - 1);
  while (x[i] < x0) ++i;  // stops at n - 1 at the latest, since x0 < x[n - 1]
  from = i;
  return interpSegment(x, y, n, x0, i);
}

float arrayMean(const float* values, std::size_t n) {
  if (n == 0) return 0.0f;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += values[i];
  return float(sum / double(n));
}
