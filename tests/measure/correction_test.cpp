// The one-port error model against the textbook, the calibration grid rules,
// reflection quantities with their clamps and the Smith readouts.
#include <cmath>
#include <random>

#include "fixture.h"

namespace {

using Correction = Measure;
using c = std::complex<float>;

// Textbook one-port: what a bridge with directivity e00, source match e11 and
// tracking e10e01 reports for a reflection G.
c measuredOf(c e00, c e11, c e10e01, c G) { return e00 + e10e01 * G / (1.0f - e11 * G); }

TEST_F(Correction, OslRecoversTheReflectionThroughAnyErrorTerms) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1, 1);
  for (int trial = 0; trial < 50; ++trial) {
    const c e00(0.1f * u(rng), 0.1f * u(rng)), e11(0.2f * u(rng), 0.2f * u(rng));
    const c e10e01 = std::polar(0.5f + 0.4f * std::fabs(u(rng)), 3.14f * u(rng));
    const c G = std::polar(std::fabs(u(rng)), 3.14f * u(rng));
    const c O = measuredOf(e00, e11, e10e01, 1), S = measuredOf(e00, e11, e10e01, -1),
            L = measuredOf(e00, e11, e10e01, 0);
    const c got = vswrCorrectOSL(O, S, L, measuredOf(e00, e11, e10e01, G));
    EXPECT_NEAR(got.real(), G.real(), 2e-4);
    EXPECT_NEAR(got.imag(), G.imag(), 2e-4);
  }
  // Ideal standards leave the measured value as it is.
  const c m(0.3f, -0.2f);
  const c same = vswrCorrectOSL(1, -1, 0, m);
  EXPECT_NEAR(same.real(), 0.3f, 1e-6);
  EXPECT_NEAR(same.imag(), -0.2f, 1e-6);
}

TEST_F(Correction, CalibrationGridIndex) {
  stVSWR* v = vswrGet();
  stCALGRID g{};
  g.start = 810000000;
  g.stop = 910000000;
  g.step = 100000;
  EXPECT_EQ(vswrCalIndex(g, 810000000), 0);
  EXPECT_EQ(vswrCalIndex(g, 811000000), 10);
  EXPECT_EQ(vswrCalIndex(g, 811050000), 10);  // nearest lower point
  EXPECT_EQ(vswrCalIndex(g, 910000000), 1000);
  EXPECT_EQ(vswrCalIndex(g, 809999999), -1);
  EXPECT_EQ(vswrCalIndex(g, 910000001), -1);
  // A span that is no multiple of 1000 Hz would reach 1003: clamped to the last point.
  g.stop = 810002999;
  g.step = 2;
  EXPECT_EQ(vswrCalIndex(g, 810002999), 1000);
  // A calibration over less than 1 kHz has step 0: one point, no division.
  g.stop = 810000500;
  g.step = 0;
  EXPECT_EQ(vswrCalIndex(g, 810000300), 0);
  // Zero span uses calibration point 0.
  vswrSetSpanFREQ(0.0);
  g.step = 100000;
  EXPECT_EQ(vswrCalIndex(g, 900000000), 0);
  (void)v;
}

TEST_F(Correction, SetterReportsAMoveOffTheCalibrationGrid) {
  stVSWR* v = vswrGet();
  v->reflGrid = stCALGRID{810000000, 910000000, 100000, "", ""};
  v->calValid[CAL_SET_REFLECTION] = 1;
  EXPECT_EQ(vswrSetStartFREQ(811.0), VSWR_OFF_GRID);
  EXPECT_EQ(vswrSetStartFREQ(810.0), 1);
  EXPECT_EQ(vswrSetSpanFREQ(80.0), VSWR_OFF_GRID);
}

TEST_F(Correction, AllBandIndexEdges) {
  EXPECT_EQ(vswrAllBandIndex(25.0), 0);
  EXPECT_EQ(vswrAllBandIndex(25.04), 0);
  EXPECT_EQ(vswrAllBandIndex(25.1), 1);
  EXPECT_EQ(vswrAllBandIndex(3999.95), 39749);
}

TEST_F(Correction, ReflectionQuantitiesAndClamps) {
  EXPECT_FLOAT_EQ(vswrVSWR(1, 0), 150.0f);
  EXPECT_FLOAT_EQ(vswrReturnLoss(1, 0), 0.0f);
  EXPECT_FLOAT_EQ(vswrReturnLoss(1.2f, 0), 0.0001f);
  EXPECT_NEAR(vswrVSWR(1.2f, 0), 11.0f, 1e-4);
  EXPECT_NEAR(vswrVSWR(0, 1.0f / 3), 2.0f, 1e-5);
  EXPECT_NEAR(vswrReturnLoss(0.1f, 0), 20.0f, 1e-4);
  EXPECT_NEAR(vswrVSWRtoRL(2.0f), 20 * std::log10(3.0f), 1e-4);
  EXPECT_FLOAT_EQ(vswrVSWRtoRL(0.5f), 1.0f);
  EXPECT_NEAR(vswrRLtoVSWR(9.542425f), 2.0f, 1e-4);
  EXPECT_FLOAT_EQ(vswrRLtoVSWR(-3), 0.0f);
  uiSetObject(OBJECT_CABLE);
  EXPECT_NEAR(vswrReturnLoss(0.1f, 0), 10.0f, 1e-4);  // one way
  uiSetObject(OBJECT_ILOSS);
  EXPECT_NEAR(vswrReturnLoss(0.1f, 0), -20.0f, 1e-4);  // signed transmission
}

TEST_F(Correction, SmithReadouts) {
  const stSMITH matched = vswrSmithValues(0, 0);
  EXPECT_FLOAT_EQ(matched.r, 1.0f);
  EXPECT_FLOAT_EQ(matched.x, 0.0f);
  EXPECT_FLOAT_EQ(matched.phaseDeg, 90.0f);
  EXPECT_FLOAT_EQ(vswrSmithValues(-1, 0).phaseDeg, 180.0f);  // a short
  EXPECT_NEAR(vswrSmithValues(-0.5f, 0.5f).phaseDeg, 135.0f, 1e-3);
  EXPECT_NEAR(vswrSmithValues(-0.5f, -0.5f).phaseDeg, -135.0f, 1e-3);
  // 100 ohm: G = 1/3, R = 2, X = 0.
  const stSMITH r100 = vswrSmithValues(1.0f / 3, 0);
  EXPECT_NEAR(r100.r, 2.0f, 1e-5);
  EXPECT_NEAR(r100.vswr, 2.0f, 1e-5);
  EXPECT_NEAR(r100.returnLoss, 9.5424f, 1e-3);
}

TEST_F(Correction, TemperatureTestCountsOnlyAFall) {
  stVSWR* v = vswrGet();
  v->calValid[CAL_SET_REFLECTION] = 1;
  const struct {
    float cal, now;
    int state;
  } cases[] = {{30, 19, CAL_STATE_OFF_T}, {30, 41, CAL_STATE_ON}, {30, 20, CAL_STATE_ON},
               {5, -6, CAL_STATE_OFF_T},  {-20, -5, CAL_STATE_ON}, {-5, -14, CAL_STATE_ON}};
  for (auto cs : cases) {
    v->calTemperature = cs.cal;
    vswrCalTemperatureCheck(cs.now);
    EXPECT_EQ(vswrCalState(), cs.state) << cs.cal << " -> " << cs.now;
  }
  v->calValid[CAL_SET_REFLECTION] = 0;
  EXPECT_EQ(vswrCalState(), CAL_STATE_OFF);
}

// The one-path two-port model with matched ports: port 1 seen through the
// one-port terms (R, two-port switch off); the transmission receiver sees
// isolation e30, the leak x of port 1's reflected wave and tracking t
// (T = e30 + x S11 + t S21, switch on). The correction recovers S21 up to the
// leak's share x S11 / t.
TEST_F(Correction, TwoPortCorrectionRecoversTheTransmission) {
  uiSetObject(OBJECT_IGAIN);
  stVSWR* v = vswrGet();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  const int k = 17;
  for (int trial = 0; trial < 40; ++trial) {
    const c e00(0.1f * u(rng), 0.1f * u(rng)), e11(0.2f * u(rng), 0.2f * u(rng));
    const c e10e01 = std::polar(0.5f + 0.4f * std::fabs(u(rng)), 3.14f * u(rng));
    const c e30 = std::polar(1e-3f * std::fabs(u(rng)), 3.14f * u(rng));
    const c x = std::polar(trial % 2 ? 1e-4f : 0.0f, 3.14f * u(rng));
    const c t = std::polar(0.05f + std::fabs(u(rng)), 3.14f * u(rng));
    auto R = [&](c g) { return measuredOf(e00, e11, e10e01, g); };
    auto T = [&](c s11, c s21) { return e30 + x * s11 + t * s21; };
    v->cal[CAL_G_OPEN1][k] = R(1);
    v->cal[CAL_G_OPEN2][k] = T(1, 0);
    v->cal[CAL_G_SHORT1][k] = R(-1);
    v->cal[CAL_G_SHORT2][k] = T(-1, 0);
    v->cal[CAL_G_LOAD1][k] = R(0);
    v->cal[CAL_G_LOAD2][k] = T(0, 0);
    v->cal[CAL_G_THRU][k] = T(0, 1);
    const c s11 = std::polar(0.8f * std::fabs(u(rng)), 3.14f * u(rng));
    const c s21 = std::polar(std::pow(10.0f, 2 * u(rng)), 3.14f * u(rng));  // -40 ... +40 dB
    const c got = vswrCorrect2Port(k, R(s11), T(s11, s21));
    const float tolerance = 1e-4f * std::abs(s21) + 2 * std::abs(x * s11 / t) * std::abs(s21) + 1e-6f;
    EXPECT_NEAR(got.real(), s21.real(), tolerance) << trial;
    EXPECT_NEAR(got.imag(), s21.imag(), tolerance) << trial;
  }
  // T equal to the thru gives 1; T equal to the leak of the port-1 reflection gives 0.
  const c R0 = v->cal[CAL_G_LOAD1][k];
  EXPECT_NEAR(std::abs(vswrCorrect2Port(k, R0, v->cal[CAL_G_THRU][k]) - c(1, 0)), 0.0f, 1e-5f);
  EXPECT_NEAR(std::abs(vswrCorrect2Port(k, R0, v->cal[CAL_G_LOAD2][k])), 0.0f, 1e-6f);
  // The insertion-loss mode takes its own slots.
  uiSetObject(OBJECT_ILOSS);
  for (int slot = CAL_L_OPEN1; slot <= CAL_L_THRU; ++slot) v->cal[slot][k] = v->cal[slot - CAL_L_OPEN1 + CAL_G_OPEN1][k];
  v->cal[CAL_L_THRU][k] = 2.0f * (v->cal[CAL_G_THRU][k] - v->cal[CAL_G_LOAD2][k]) + v->cal[CAL_G_LOAD2][k];
  EXPECT_NEAR(std::abs(vswrCorrect2Port(k, R0, v->cal[CAL_G_THRU][k]) - c(0.5f, 0)), 0.0f, 1e-5f);
}

// The transmission average of a point over the sweeps: the mean of up to five
// while readings stay within 0.05 of the last mean; a jump is shown as it is
// and starts the average again.
TEST_F(Correction, TransmissionAverageFollowsTheSweeps) {
  uiSetObject(OBJECT_ILOSS);
  vswrSetScaleType(VIEW_LOSS);
  ASSERT_EQ(vswrSetSurveyPoint(2), 1);
  stVSWR* v = vswrGet();
  struct Sweep {
    float reading, shown;
    int sweepsAfter;
  };
  const Sweep sweeps[] = {
      {1.00f, 1.000f, 1}, {1.02f, 1.010f, 2}, {1.04f, 1.020f, 2}, {1.00f, 1.015f, 2},
      {1.00f, 1.012f, 2},  // five sweeps in the average
      {1.00f, 1.012f, 2},  // the oldest replaced: (1.00 + 1.02 + 1.04 + 1.00 + 1.00) / 5
      {2.00f, 2.000f, 1},  // a jump: shown as read, the average starts again
      {2.00f, 2.000f, 2},  {2.02f, 2.010f, 2},
  };
  int n = 0;
  for (const Sweep& s : sweeps) {
    const c shown = vswrAveragePoint(0, c(s.reading, 0));
    vswrAveragePoint(1, c(0.5f, 0));
    EXPECT_NEAR(shown.real(), s.shown, 1e-5f) << "sweep " << n;
    v->currentPoint = v->points - 1;
    testing::internal::CaptureStdout();
    vswrSurveyNext();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(vswrAverageSweeps(), s.sweepsAfter) << "sweep " << n;
    ++n;
  }
}

}  // namespace
