// The DTF recalculation of 501 and 1001 points in every window, beside a
// reference pipeline of the same steps on FFTW and a plain IIR filter, timed
// in the same run so their ratio does not depend on the machine.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "dtf/dtf.h"
#include "dtf/numeric/filter.h"
#include "dtf/window.h"
#include "support/testroot.h"

namespace {

// Times dtfRecalculate and the Reference class on the same synthetic sweep from cableSamples, each
// giving return loss and VSWR at 501 display points. paramsFor turns a point count and a window
// into the library's request, while Reference takes sweep, velocity and distance straight from
// these constants. Reference designs its filter, window and transform plan in its constructor, so
// its timed loop holds only run. The library side loads its window table before its loop starts.
constexpr float kStartMHz = 100, kStopMHz = 1100, kVelocity = 0.8f, kStopDistance = 20;
// In metres times MHz, halved because the signal travels to the fault and back.
constexpr float kHalfLightSpeed = 149.9f;
constexpr int kOrder = 10;
constexpr int kDisplayPoints = 501;
constexpr double kPi = 3.14159265358979323846;

stDTFPARAMS paramsFor(int points, int window) {
  stDTFPARAMS p{};
  p.startMHz = kStartMHz;
  p.stopMHz = kStopMHz;
  p.centreMHz = (kStartMHz + kStopMHz) / 2;
  p.surveyPoint = std::uint32_t(points);
  p.stopDistance = kStopDistance;
  p.velocity = kVelocity;
  // Must equal the 0.1f in the gain of Reference::run, or the two pipelines correct for different
  // losses.
  p.cableLoss = 0.1f;
  p.cableLoss2G = 0;
  p.window = std::uint32_t(window);
  return p;
}

// A cable with two faults: reflections at 6 m and 14 m, the port mismatched a little.
std::vector<cplx> cableSamples(int points) {
  std::vector<cplx> s(static_cast<std::size_t>(points));
  const double step = double(kStopMHz - kStartMHz) / (points - 1);
  for (int i = 0; i < points; ++i) {
    const double f = kStartMHz + step * i;
    std::complex<double> g = 0.05;
    for (auto [metres, level] : {std::pair{6.0, 0.3}, std::pair{14.0, 0.15}})
      g += level * std::exp(std::complex<double>(0, -2 * kPi * f * metres / (kVelocity * kHalfLightSpeed)));
    s[std::size_t(i)] = cplx(float(g.real()), float(g.imag()));
  }
  return s;
}

// The steps of the recalculation, written plainly on FFTW: cut to
// millionths, low pass, window, decimate and scale, inverse FFT, loss factor
// and return loss per bin, resample to the display points and quantise.
class Reference {
 public:
  Reference(int points) : n_(points), size_(points == 1001 ? 2048 : 1024) {
    const float step = (kStopMHz - kStartMHz) / float(points - 1);
    const float limit = kVelocity * kHalfLightSpeed / step * 0.95f;
    // The decimation step: 501 points give 56.96 / 20 * 0.5 = 1.42, so 1 and no filtering; 1001
    // points give 113.92 / 20 * 0.5 = 2.85, so every second sample is kept.
    inc_ = std::max(1, std::min(10, int(std::floor(double(limit) / kStopDistance * 0.5))));
    double fc = 1.0 / inc_;
    if (points != 1001) fc /= 2;
    fc = std::max(0.08, std::min(0.4, fc));
    std::vector<double> a;
    // filter reads both coefficient lists up to index kOrder but never a_[0], so it relies on that
    // one being 1.
    filterDesign(FILTER_ELLIPTIC, FILTER_LOWPASS, kOrder, 0.1, 1.0, fc, -50.0, 0.1, b_, a);
    a_ = a;
    window_.resize(std::size_t(points));
    for (int i = 0; i < points; ++i)
      window_[std::size_t(i)] = float(0.42 - 0.5 * std::cos(2 * kPi * i / (points - 1)) +
                                      0.08 * std::cos(4 * kPi * i / (points - 1)));
    work_.resize(std::size_t(points));
    buf_ = fftwf_alloc_complex(std::size_t(size_));
    // FFTW_MEASURE overwrites buf_ while planning, so the plan is made before any data goes in,
    // and it stays tied to this buffer.
    plan_ = fftwf_plan_dft_1d(size_, buf_, buf_, FFTW_BACKWARD, FFTW_MEASURE);
    distance_.resize(std::size_t(size_));
    magnitude_.resize(std::size_t(size_));
    // 59.96 m at both sizes, since 2 MHz * 1 and 1 MHz * 2 leave the same step after decimation.
    const float d = kVelocity * kHalfLightSpeed / step / float(inc_);
    for (int b = 0; b < size_; ++b) distance_[std::size_t(b)] = float(b) * d / float(size_ - 1);
  }
  ~Reference() {
    fftwf_destroy_plan(plan_);
    fftwf_free(buf_);
  }
  Reference(const Reference&) = delete;
  Reference& operator=(const Reference&) = delete;

  void run(const cplx* samples, float* rl, float* vswr) {
    for (int i = 0; i < n_; ++i)
      work_[std::size_t(i)] = cplx(float(std::trunc(double(samples[i].real()) * 1e6) / 1e6),
                                   float(std::trunc(double(samples[i].imag()) * 1e6) / 1e6));
    if (inc_ > 1) {
      filter(reinterpret_cast<float*>(work_.data()));
      filter(reinterpret_cast<float*>(work_.data()) + 1);
    }
    for (int i = 0; i < n_; ++i) work_[std::size_t(i)] *= window_[std::size_t(i)];
    // The in-place transform left its last result here, and only 501 samples are written below;
    // the rest must be zero padding.
    std::fill(reinterpret_cast<float*>(buf_), reinterpret_cast<float*>(buf_ + size_), 0.0f);
    // FFTW does not scale its inverse transform. Both sizes come to 1/512: 2 * 1 / 1024 and 2 * 2
    // / 2048.
    const float k = (n_ == 1001 ? 2.0f : 2.0f * kDisplayPoints / float(n_)) * float(inc_) / float(size_);
    int j = 0;
    for (int i = 0; i < n_; i += inc_, ++j) {
      buf_[j][0] = work_[std::size_t(i)].real() * k;
      buf_[j][1] = work_[std::size_t(i)].imag() * k;
    }
    fftwf_execute(plan_);
    for (int b = 0; b < size_; ++b) {
      // The loss per metre counts twice, out and back: 14 m gives 2.8 dB plus the fixed 0.3186 dB,
      // a factor of about 1.43.
      const float gain = std::pow(10.0f, (2 * 0.1f * distance_[std::size_t(b)] + 0.3186f) / 20.0f);
      const float mag = std::hypot(buf_[b][0], buf_[b][1]) * gain;
      magnitude_[std::size_t(b)] = -20 * std::log10(std::max(mag, 1e-9f));
    }
    for (int p = 0; p < kDisplayPoints; ++p) {
      const float x = float(p) * kStopDistance / float(kDisplayPoints - 1);
      // Searching from index 1 keeps at - 1 valid for x = 0, and the axis runs to 59.96 m, so a 20
      // m stop finds its bin before the end.
      const auto at = std::lower_bound(distance_.begin() + 1, distance_.end(), x) - distance_.begin();
      const float t = (x - distance_[std::size_t(at - 1)]) / (distance_[std::size_t(at)] - distance_[std::size_t(at - 1)]);
      const float v = magnitude_[std::size_t(at - 1)] + (magnitude_[std::size_t(at)] - magnitude_[std::size_t(at - 1)]) * t;
      // Rounds the reflection to four decimals before both results are taken from it: 0.3 gives
      // 10.46 dB and a VSWR of 1.3 / 0.7 = 1.857.
      const double g = std::trunc(std::pow(10.0, double(v) / -20.0) * 10000 + 0.5) / 10000;
      rl[p] = float(-20 * std::log10(g));
      vswr[p] = float((1 + g) / (1 - g));
    }
  }

 private:
  // Transposed direct form II over one part (every second float) of the samples.
  void filter(float* part) {
    // One entry more than the order: z[kOrder] stays zero, so the last step of the update can read
    // z[i + 1] as well.
    double z[kOrder + 1] = {};
    for (int n = 0; n < n_; ++n) {
      const double x = double(part[2 * n]);
      const double y = b_[0] * x + z[0];
      for (int i = 0; i < kOrder; ++i) z[i] = b_[std::size_t(i + 1)] * x + z[i + 1] - a_[std::size_t(i + 1)] * y;
      part[2 * n] = float(y);
    }
  }

  int n_, size_, inc_ = 1;
  std::vector<double> b_, a_;
  std::vector<float> window_, distance_, magnitude_;
  std::vector<cplx> work_;
  fftwf_complex* buf_;
  fftwf_plan plan_;
};

void BM_DtfRecalculate(benchmark::State& state) {
  TestRoot root;
  if (dtfLoadWindowTable() != 1) state.SkipWithError("no window table");
  const int points = int(state.range(0));
  const stDTFPARAMS params = paramsFor(points, int(state.range(1)));
  const std::vector<cplx> samples = cableSamples(points);
  std::vector<float> rl(kDisplayPoints), vswr(kDisplayPoints);
  for (auto _ : state) {
    if (dtfRecalculate(params, samples.data(), rl.data(), vswr.data()) != 1) state.SkipWithError("refused");
    benchmark::DoNotOptimize(rl.data());
  }
  state.SetLabel(dtfWindowName(int(state.range(1))));
}

void BM_DtfReference(benchmark::State& state) {
  const int points = int(state.range(0));
  Reference ref(points);
  const std::vector<cplx> samples = cableSamples(points);
  std::vector<float> rl(kDisplayPoints), vswr(kDisplayPoints);
  for (auto _ : state) {
    ref.run(samples.data(), rl.data(), vswr.data());
    benchmark::DoNotOptimize(rl.data());
  }
}

void windows(benchmark::internal::Benchmark* b) {
  for (int points : {501, 1001})
    for (int w = 0; w < DTF_WINDOWS; ++w) b->Args({points, w});
}

}  // namespace

BENCHMARK(BM_DtfRecalculate)->Apply(windows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DtfReference)->Arg(501)->Arg(1001)->Unit(benchmark::kMicrosecond);
