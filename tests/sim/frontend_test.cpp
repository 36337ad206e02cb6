// The simulated RF front end seen through the analyzer's device channel:
// the one-port bridge obeys the textbook three-term error model in every
// receiver band, a mis-tuned receiver loses its reference, the two-port
// paths give the device's transmission, and captures repeat for a seed.
#include <gtest/gtest.h>

#include <ctime>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <complex>

#include "acquire.h"
#include "core/global.h"
#include "sim/instrument.h"
#include "support/testroot.h"
#include "support/emulator.h"

namespace {

using cplx = std::complex<double>;
using simtest::Acquisition;

constexpr double kZ0 = 50.0;

cplx gammaOf(cplx z) { return (z - kZ0) / (z + kZ0); }

void connect(const char* description) {
  std::string error;
  ASSERT_TRUE(sim::board().setDevice(description, &error)) << error;
}

// Textbook one-port error model solved from ideal open, short and load.
struct OnePortCal {
  cplx e00, e11, tracking;
  OnePortCal(cplx o, cplx s, cplx l)
      : e00(l), e11((o + s - 2.0 * l) / (o - s)), tracking((o - l) * (1.0 - e11)) {}
  cplx correct(cplx m) const { return (m - e00) / (tracking + e11 * (m - e00)); }
  cplx raw(cplx g) const { return e00 + tracking * g / (1.0 - e11 * g); }
};

class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    systemGet()->slowBandSettling = 0;
    ASSERT_EQ(devhalInit(), 1);
  }
  void TearDown() override { devhalClose(); }

  cplx measure(const char* device, double f) {
    connect(device);
    const simtest::Point p = acq.measure(f);
    EXPECT_FALSE(p.noReference) << device << " at " << f;
    return p.value;
  }
  OnePortCal calibrate(double f) {
    const cplx o = measure("open", f), s = measure("short", f), l = measure("load", f);
    return OnePortCal(o, s, l);
  }

  TestRoot root;
  Acquisition acq;
};

// Two frequencies in each of the 14 receiver bands, both synthesizer bands.
const double kBandFrequencies[] = {25.3e6, 28e6,  30e6,   34e6,   36e6,   39e6,    41e6,   46e6,
                                   47.5e6, 49.9e6, 51e6,  58e6,   60e6,   72e6,    75e6,   81e6,
                                   85e6,   100e6, 105e6,  124e6,  130e6,  150e6,   160e6,  200e6,
                                   205e6,  229e6, 250e6,  399.9e6, 400e6, 1234.5e6, 1999.9e6,
                                   2000e6, 2750e6, 3999.9e6};

TEST_F(FrontEnd, IdealStandardsGiveTheErrorTermCombinations) {
  struct PathCase {
    bool att1, att2;
  };
  for (PathCase pc : {PathCase{false, true}, PathCase{true, false}}) {
    acq.setPath(pc.att1, pc.att2, false);
    for (double f : {30e6, 55e6, 900e6, 3500e6}) {
      SCOPED_TRACE(testing::Message() << f << " att1 " << pc.att1);
      const sim::ErrorTerms t = sim::errorTerms(f, sim::board().path());
      const double tol = pc.att1 ? 4e-3 : 1e-3;  // the pad costs 20 dB of signal over the noise
      EXPECT_LT(std::abs(measure("open", f) - (t.e00 + t.e10e01 / (1.0 - t.e11))), tol);
      EXPECT_LT(std::abs(measure("short", f) - (t.e00 - t.e10e01 / (1.0 + t.e11))), tol);
      EXPECT_LT(std::abs(measure("load", f) - t.e00), tol);
    }
  }
  // The source pad changes the source match the calibration has to remove.
  EXPECT_NE(sim::errorTerms(900e6, {false, false, false}).e11, sim::errorTerms(900e6, {true, false, false}).e11);
}

// A load of known impedance, raw and corrected by the three standards: the
// corrected value is the textbook reflection only when the raw ratios carry
// the right phase sense in every band (an inductive load stays inductive).
TEST_F(FrontEnd, KnownLoadMatchesTheModelInEveryBand) {
  acq.setPath(false, true, false);
  const cplx z(25.0, 30.0);
  for (double f : kBandFrequencies) {
    SCOPED_TRACE(f);
    const OnePortCal cal = calibrate(f);
    const cplx m = measure("load 25 x=30", f);
    EXPECT_LT(std::abs(m - cal.raw(gammaOf(z))), 2e-3);
    const cplx g = cal.correct(m);
    EXPECT_LT(std::abs(g - gammaOf(z)), 5e-3) << g;
    EXPECT_GT(g.imag(), 0.3);
  }
}

TEST_F(FrontEnd, CorrectedReflectionOfResistorsAndAntenna) {
  acq.setPath(false, true, false);
  const double f = 860e6;
  const OnePortCal cal = calibrate(f);
  for (double r : {5.0, 25.0, 50.0, 100.0, 1000.0}) {
    const std::string d = "load " + std::to_string(r);
    EXPECT_LT(std::abs(cal.correct(measure(d.c_str(), f)) - gammaOf(r)), 5e-3) << r;
  }
  // vswr=2 is 100 ohm; the antenna's return loss dips to 20 dB at its centre.
  EXPECT_NEAR(std::abs(cal.correct(measure("load vswr=2", f))), 1.0 / 3.0, 5e-3);
  EXPECT_NEAR(-20 * std::log10(std::abs(cal.correct(measure("antenna 860 rl=20 bw=60", f)))), 20.0, 0.3);
  EXPECT_GT(std::abs(cal.correct(measure("antenna 860 rl=20 bw=60", 700e6))), 0.9);
}

// Real standards: an open with fringe capacitance and a short with
// inductance, each behind an offset line, against their circuit formulas.
TEST_F(FrontEnd, StandardsWithOffsets) {
  acq.setPath(false, true, false);
  for (double f : {300e6, 1500e6, 3000e6}) {
    SCOPED_TRACE(f);
    const OnePortCal cal = calibrate(f);
    const double w = 2 * M_PI * f;
    const cplx open = gammaOf(1.0 / cplx(0, w * 12e-15)) * std::polar(1.0, -2 * w * 20e-12);
    const cplx shrt = gammaOf(cplx(0, w * 400e-12)) * std::polar(1.0, -2 * w * 15e-12);
    EXPECT_LT(std::abs(cal.correct(measure("open c=12 delay=20", f)) - open), 3e-3);
    EXPECT_LT(std::abs(cal.correct(measure("short l=400 delay=15", f)) - shrt), 3e-3);
  }
}

TEST_F(FrontEnd, MisprogrammedReceiverLosesTheReference) {
  const double f = 900e6;
  EXPECT_GT(acq.measure(f).referenceDb, 80.0);
  struct Wrong {
    const char* what;
    std::uint8_t cmd;
    std::uint32_t value;
  };
  const TuneWords right = devhalTuneWords(f);
  const Wrong cases[] = {
      {"second LO for 3 MHz higher", DEV_CMD_LO2, devhalTuneWords(f + 3e6).lo2Word},
      {"second LO off", DEV_CMD_LO2, 0},
      {"sample clock 3.25 MHz", DEV_CMD_CLOCK, 65},
  };
  for (const Wrong& w : cases) {
    SCOPED_TRACE(w.what);
    DeviceLock lock = devhalLock();
    devhalTune(f);
    std::uint8_t p[4] = {std::uint8_t(w.value), std::uint8_t(w.value >> 8), std::uint8_t(w.value >> 16),
                         std::uint8_t(w.value >> 24)};
    devhalWriteDevice(w.cmd, p, w.cmd == DEV_CMD_CLOCK ? 1 : 4);
    const simtest::Point pt = acq.capture();
    EXPECT_TRUE(pt.noReference);
    EXPECT_LT(pt.referenceDb, 30.0);
    EXPECT_FLOAT_EQ(float(pt.value.imag()), simtest::kNoReference);
    // Put the clock back the way the device module remembers it.
    const std::uint8_t code = std::uint8_t(right.clockCode);
    devhalWriteDevice(DEV_CMD_CLOCK, &code, 1);
  }
  EXPECT_FALSE(acq.measure(f).noReference);
}

// The LO on the other side of the RF still makes the 1 MHz IF, but the
// phase sense turns round: the analyzer then sees the mirror image.
TEST_F(FrontEnd, SecondLoOnTheWrongSideMirrorsThePhase) {
  const double f = 900e6;
  const cplx right = measure("load 25 x=30", f);
  DeviceLock lock = devhalLock();
  devhalTune(f);
  const std::uint32_t word = std::uint32_t(devhalTuneWords(f).lo2Word * (f + 1e6) / (f - 1e6));
  const std::uint8_t p[4] = {std::uint8_t(word), std::uint8_t(word >> 8), std::uint8_t(word >> 16),
                             std::uint8_t(word >> 24)};
  devhalWriteDevice(DEV_CMD_LO2, p, 4);
  EXPECT_NEAR(sim::board().tuned().ifHz, 1e6, 100.0);
  const simtest::Point wrong = acq.capture();
  ASSERT_FALSE(wrong.noReference);
  EXPECT_LT(std::abs(wrong.value - std::conj(right)), 2e-3);
  EXPECT_GT(std::abs(right.imag()), 0.05);
}

TEST_F(FrontEnd, ReferenceLevelFollowsTheDacAndTheSourcePad) {
  acq.setPath(false, false, false);
  // The DAC code sets the amplitude: half the code is 6.02 dB less.
  const double full = acq.measureAtLevel(900e6, 0x8000).referenceDb;
  EXPECT_NEAR(acq.measureAtLevel(900e6, 0x4000).referenceDb, full - 6.02, 0.2);
  EXPECT_NEAR(acq.measureAtLevel(900e6, 0x0800).referenceDb, full - 24.08, 0.3);
  acq.setPath(true, false, false);
  EXPECT_NEAR(acq.measureAtLevel(900e6, 0x8000).referenceDb, full - 30.0, 0.2);
  EXPECT_FALSE(acq.measureAtLevel(3999.9e6, 0x0800).noReference);
  EXPECT_TRUE(acq.measureAtLevel(900e6, 0).noReference);  // no drive, no reference
}

// Two-port correction as the analyzer forms it from its seven sweeps.
struct TwoPortCal {
  OnePortCal port1;
  cplx o2, s2, l2, thru;
  cplx s21(cplx r, cplx t) const {
    const cplx g1 = port1.correct(r);
    const cplx e = l2 + (o2 - s2) / 2.0 * g1;
    return (t - e) / (thru - e);
  }
};

class TwoPort : public FrontEnd {
 protected:
  TwoPortCal calibrate2(double f, bool att1, bool att2) {
    acq.setPath(att1, att2, false);
    const OnePortCal p1 = calibrate(f);
    acq.setPath(att1, att2, true);
    TwoPortCal c{p1, measure("open", f), measure("short", f), measure("load", f), measure("thru", f)};
    return c;
  }
  cplx s21(const TwoPortCal& cal, const char* device, double f, bool att1, bool att2) {
    acq.setPath(att1, att2, false);
    const cplx r = measure(device, f);
    acq.setPath(att1, att2, true);
    return cal.s21(r, measure(device, f));
  }
};

double dB(cplx v) { return 20.0 * std::log10(std::abs(v)); }

TEST_F(TwoPort, LossPathGivesTheTransmissionOfAttenuatorsCablesAndFilters) {
  for (double f : {60e6, 900e6, 2450e6}) {
    SCOPED_TRACE(f);
    const TwoPortCal cal = calibrate2(f, false, false);
    EXPECT_NEAR(dB(s21(cal, "thru", f, false, false)), 0.0, 0.02);
    const cplx att = s21(cal, "attenuator 20", f, false, false);
    EXPECT_NEAR(dB(att), -20.0, 0.1);
    EXPECT_NEAR(std::arg(att * std::polar(1.0, 2 * M_PI * f * 0.15e-9)), 0.0, 0.02);
    EXPECT_NEAR(dB(s21(cal, "attenuator 60", f, false, false)), -60.0, 1.0);
    // 10 m of cable: 0.2 dB/m at 1 GHz, growing with the square root of frequency.
    EXPECT_NEAR(dB(s21(cal, "cable 10 loss=0.2 port2", f, false, false)), -2.0 * std::sqrt(f / 1e9), 0.05);
  }
  // Fifth-order Butterworth bandpass, 900 MHz, 100 MHz wide.
  const double f0 = 900e6, bw = 100e6;
  for (double f : {900e6, 880e6, 950e6, 1000e6, 800e6, 1100e6}) {
    SCOPED_TRACE(f);
    const TwoPortCal cal = calibrate2(f, false, false);
    const double omega = (f / f0 - f0 / f) * f0 / bw;
    const double expected = -10 * std::log10(1 + std::pow(omega, 10)) - 0.5;
    EXPECT_NEAR(dB(s21(cal, "filter 900 bw=100 order=5 loss=0.5", f, false, false)), expected,
                expected > -3 ? 0.1 : 1.5);
  }
}

// An amplifier under test needs the source pad: without it it compresses
// and the transmission receiver overloads, which the board reports.
TEST_F(TwoPort, GainPathMeasuresAnAmplifierBehindThePads) {
  const double f = 1800e6;
  const TwoPortCal padded = calibrate2(f, true, true);
  EXPECT_NEAR(dB(s21(padded, "amplifier 40 psat=30", f, true, true)), 40.0, 0.2);
  EXPECT_EQ(devhalReadAlarm(3), 0);

  const TwoPortCal open = calibrate2(f, false, false);
  const double gain = dB(s21(open, "amplifier 40 psat=30", f, false, false));
  EXPECT_LT(gain, 39.0);
  EXPECT_TRUE(sim::board().overloaded());
  EXPECT_EQ(devhalReadAlarm(3), 1);
  acq.setPath(false, false, false);
  measure("load", f);
  EXPECT_EQ(devhalReadAlarm(3), 0);  // gone with the next capture
}

TEST_F(FrontEnd, NothingReachesPortTwoFromAOnePortDevice) {
  acq.setPath(false, false, true);
  const sim::ErrorTerms t = sim::errorTerms(900e6, sim::board().path());
  // Only the leakage remains, far below a thru.
  EXPECT_LT(dB(measure("open", 900e6)), -50.0);
  EXPECT_NEAR(dB(measure("thru", 900e6)), dB(t.e10e32), 0.5);
}

// The DTF worker measures from its own thread while the main thread measures
// and the device is changed: every capture stays whole.
TEST_F(FrontEnd, MeasuresFromSeveralThreads) {
  std::atomic<int> missing{0};
  auto worker = [&](double f) {
    Acquisition own;
    for (int i = 0; i < 150; ++i)
      if (own.measure(f + 1e5 * (i % 7)).noReference) ++missing;
  };
  std::thread a(worker, 300e6), b(worker, 2500e6);
  for (int i = 0; i < 150; ++i) sim::board().setDevice(i % 2 ? "short" : "cable 10 load 75");
  a.join();
  b.join();
  EXPECT_EQ(missing.load(), 0);
}

// The same command sequence from the same seed gives the same bytes; another
// seed gives other noise.
TEST(Captures, DeterministicForASeed) {
  TestRoot root;
  systemGet()->slowBandSettling = 0;
  auto run = [](std::uint64_t seed) {
    sim::board().reset();
    sim::board().setNoiseSeed(seed);
    EXPECT_EQ(devhalInit(), 1);
    Acquisition acq;
    std::vector<std::uint8_t> all;
    for (double f : {100e6, 900e6, 2500e6}) {
      acq.measure(f);
      std::uint8_t block[200];
      for (std::uint32_t a : DEV_REG_CAPTURE) {
        devhalReadRegister(a, block, sizeof block);
        all.insert(all.end(), block, block + sizeof block);
      }
    }
    devhalClose();
    return all;
  };
  const auto a = run(7), b = run(7), c = run(8);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
}

double threadCpuMicroseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

TEST(Captures, OneCaptureOfFiveHundredSamplesIsCheap) {
  sim::Board board;
  std::uint8_t trigger[9] = {0x0E, 0x00, 0x00, 0x60, 0xF1, 1, 0, 0, 0};
  std::vector<std::uint8_t> buf(2000);
  const int rounds = 200;
  // The thread's own processor time: other work on a busy machine does not count.
  const double t0 = threadCpuMicroseconds();
  for (int i = 0; i < rounds; ++i) {
    trigger[5] = 1;
    board.driver().write(trigger, 9, sizeof trigger);
    trigger[5] = 0;
    board.driver().write(trigger, 9, sizeof trigger);
    for (std::uint32_t a : {0xF1600800u, 0xF1601000u, 0xF1601800u, 0xF1602000u}) {
      const std::uint8_t req[9] = {0x0C, std::uint8_t(a), std::uint8_t(a >> 8), std::uint8_t(a >> 16),
                                   std::uint8_t(a >> 24), 0xD0, 0x07, 0, 0};
      std::copy(req, req + 9, buf.begin());
      ASSERT_EQ(board.driver().read(buf.data(), 9, buf.size()), 2000);
    }
  }
  const double us = threadCpuMicroseconds() - t0;
  EXPECT_LT(us / rounds, 1000.0 * timingAllowance());
  RecordProperty("microseconds_per_capture", int(us / rounds));
}

}  // namespace
