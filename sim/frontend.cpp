// The RF front end: error terms, source level, the IF filter and the captures
// the receiver holds after a trigger, with their seeded noise.
#include "frontend.h"

#include "sourcemodel.h"

#include <algorithm>
#include <cmath>

namespace sim {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kTopFrequencyHz = 4e9;
constexpr double kCountsAt0Dbm = 60000.0;  // reference channel at 0 dBm out (+19 dBm stays below full scale)
constexpr double kIfBandwidthHz = 25e3;
constexpr int kIfFilterOrder = 4;
// The 50-59 MHz receiver path has one inversion more than its LO side implies.
constexpr double kInvertedPathFromHz = 50e6;
constexpr double kInvertedPathToHz = 59e6;

double db(double v) { return std::pow(10.0, v / 20.0); }
double wave(double fHz, double periodHz) { return std::sin(kTwoPi * fHz / periodHz); }
// A term of smooth magnitude that turns with a path delay.
cplx term(double magnitude, double fHz, double delayS, double phase0) {
  return std::polar(magnitude, phase0 - kTwoPi * fHz * delayS);
}

// Reflection at port 1 of the chain closed by its end (or by port 2's match).
cplx portReflection(const Device& d, const SParams& s, double fHz, cplx port2Match) {
  const cplx gl = d.endsAtPort2() ? port2Match : d.endReflection(fHz);
  return s.s11 + s.s21 * s.s12 * gl / (1.0 - s.s22 * gl);
}

}  // namespace

ErrorTerms errorTerms(double fHz, const Path& path) {
  const double x = fHz / kTopFrequencyHz;
  ErrorTerms t;
  t.e00 = term(0.012 + 0.03 * x + 0.004 * wave(fHz, 700e6), fHz, 0.35e-9, 0.7);
  t.e11 = term(0.06 + 0.09 * x, fHz, 0.55e-9, 1.9);
  t.e10e01 = term(0.85 * db(-(2.5 * x + 0.15 * wave(fHz, 900e6))), fHz, 1.1e-9, 0.0);
  if (path.att1) {
    // The pad in front of the bridge masks part of the source mismatch and adds its own ripple.
    t.e11 = term(0.6 * std::abs(t.e11), fHz, 0.55e-9, 2.3);
    t.e10e01 *= (1.0 + 0.02 * wave(fHz, 500e6)) * std::polar(1.0, -kTwoPi * fHz * 0.03e-9);
  }
  t.e30 = term(db(-(88.0 - 22.0 * x)), fHz, 0.9e-9, 0.3);
  t.x = term(db(-(62.0 - 10.0 * x)), fHz, 1.6e-9, 2.1);
  t.e10e32 = term(0.7 * db(-3.0 * x), fHz, 2.1e-9, 0.0);
  if (path.att2)
    t.e10e32 *= db(-kAtt2Db) * (1.0 + 0.03 * wave(fHz, 650e6)) * std::polar(1.0, -kTwoPi * fHz * 0.05e-9);
  t.e22 = term(0.05 + 0.07 * x, fHz, 0.7e-9, 0.5);
  return t;
}

double sourceLevelDbm(double fHz, std::uint16_t dac, const Path& path) {
  return sourcemodel::levelDbm(fHz / 1e6, dac, path.att1);
}

double referenceCounts(double levelDbm) { return kCountsAt0Dbm * db(levelDbm); }

cplx bridgeRatio(const Device& device, double fHz, const Path& path, double levelDbm) {
  const ErrorTerms t = errorTerms(fHz, path);
  const SParams s = device.chainAt(fHz, levelDbm);
  const cplx g1 = portReflection(device, s, fHz, t.e22);
  if (!path.twoPort) return t.e00 + t.e10e01 * g1 / (1.0 - t.e11 * g1);
  cplx through = 0.0;
  if (device.endsAtPort2()) {
    const cplx d = 1.0 - t.e11 * s.s11 - t.e22 * s.s22 + t.e11 * t.e22 * (s.s11 * s.s22 - s.s21 * s.s12);
    through = t.e10e32 * s.s21 / d;
  }
  return t.e30 + t.x * g1 + through;
}

double ifFilterGain(double offsetHz) {
  return 1.0 / std::sqrt(1.0 + std::pow(std::fabs(offsetHz) / kIfBandwidthHz, 2 * kIfFilterOrder));
}

Capture makeCapture(const Device& device, const Receiver& rx, const Path& path, std::uint16_t dac,
                    double noiseCounts, std::uint64_t seed, double absolutePhase) {
  Capture c;
  c.noiseCounts = noiseCounts;
  c.seed = seed;
  if (rx.sampleClockHz <= 0 || rx.lo2Hz <= 0 || rx.rfHz <= 0) return c;  // nothing reaches the ADC
  const double offset = std::fabs(rx.rfHz - rx.lo2Hz) - kReceiverIfHz;
  c.rotation = std::polar(1.0, kTwoPi * offset / rx.sampleClockHz);
  const double level = sourceLevelDbm(rx.rfHz, dac, path);
  c.reference = std::polar(referenceCounts(level) * ifFilterGain(offset), absolutePhase);
  c.test = c.reference * bridgeRatio(device, rx.rfHz, path, level);
  // Mixing with an LO below the RF keeps the phase sense; above it turns it
  // round; the receiver's quadrature detector turns it round once more.
  bool inverted = rx.lo2Hz < rx.rfHz;
  if (rx.rfHz >= kInvertedPathFromHz && rx.rfHz < kInvertedPathToHz) inverted = !inverted;
  if (inverted) {
    c.reference = std::conj(c.reference);
    c.test = std::conj(c.test);
  }
  const double peak = std::max({std::fabs(c.reference.real()), std::fabs(c.reference.imag()),
                                std::fabs(c.test.real()), std::fabs(c.test.imag())});
  c.overload = peak + 4.0 * noiseCounts > kFullScale;
  return c;
}

void captureSamples(const Capture& c, int block, std::int32_t* out, std::size_t count) {
  Noise noise(c.seed ^ (std::uint64_t(block + 1) * 0x9E3779B97F4A7C15ull));
  const cplx phasor = block < 2 ? c.reference : c.test;
  const bool quadrature = block % 2 == 1;
  cplx turn = 1.0;
  for (std::size_t i = 0; i < count; ++i) {
    const cplx v = phasor * turn;
    const double s = (quadrature ? v.imag() : v.real()) + c.noiseCounts * noise.gaussian();
    const double clipped = std::clamp(std::round(s), double(-kFullScale - 1), double(kFullScale));
    out[i] = std::int32_t(clipped);
    turn *= c.rotation;
  }
}

std::uint64_t Noise::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Noise::uniform() { return (double(next() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }

double Noise::gaussian() {
  if (spare_) {
    spare_ = false;
    return spareValue_;
  }
  const double r = std::sqrt(-2.0 * std::log(uniform()));
  const double a = kTwoPi * uniform();
  spare_ = true;
  spareValue_ = r * std::sin(a);
  return r * std::cos(a);
}

}  // namespace sim
