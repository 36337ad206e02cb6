// The calculation and the setters on known samples: an ideal reflection at
// a chosen distance must come out at that distance; the limits and rules
// of the distance plan.
#include <cstring>
#include <string>
#include <vector>

#include "dtf/numeric/cplx.h"
#include "dtf/window.h"
#include "fixture.h"

namespace {

constexpr double kHalfC = 299792458.0 / 2;

// Samples of one reflection rho at d metres over the current sweep:
// rho e^(-j 2 pi f 2 d / (v c)).
void loadReflection(double metres, double rho) {
  auto lock = dtfLock();
  stDTF* d = dtfGet();
  const double step = (pVSWR->stop - double(pVSWR->start)) / (d->surveyPoint - 1);
  for (std::uint32_t i = 0; i < d->surveyPoint; ++i) {
    const double f = pVSWR->start + step * i;
    d->raw[i] = cplx(std::polar(rho, -2 * M_PI * f * metres / (d->fVelocity * kHalfC)));
  }
}

void loadConstant(cplx value) {
  auto lock = dtfLock();
  std::fill(std::begin(dtfGet()->raw), std::end(dtfGet()->raw), value);
}

TEST_F(Dtf, DefaultsGiveThe626MetreLimit) {
  const stDTF* d = dtfGet();
  EXPECT_EQ(d->surveyPoint, 501u);
  EXPECT_FLOAT_EQ(d->fStep, 0.2f);
  EXPECT_EQ(d->nDistanceLimit, 626u);
  EXPECT_FLOAT_EQ(d->fStopDistance, 30.0f);
  EXPECT_FLOAT_EQ(d->fCenterDistance, 15.0f);
  EXPECT_STREQ(d->szStartLabel, "0.0");
  EXPECT_STREQ(d->szStopLabel, "30.0");
  EXPECT_STREQ(d->szCableName, "HFC-12D(1/2...");
  EXPECT_STREQ(systemGet()->userName, "HFC-12D(1/2\")");
  EXPECT_FLOAT_EQ(d->fCableLoss2G, 0.107f);
  EXPECT_EQ(d->nDisplay, DTF_DISPLAY_RL);
}

TEST_F(Dtf, StopDistanceWithinTheLimits) {
  struct Case {
    float distance;
    int accepted;
  };
  for (const Case& c : {Case{700, 0}, Case{627, 0}, Case{626, 1}, Case{0.05f, 0}, Case{0.1f, 1}, Case{45, 1}}) {
    SCOPED_TRACE(c.distance);
    const float before = dtfGet()->fStopDistance;
    EXPECT_EQ(dtfSetDistance(c.distance), c.accepted);
    EXPECT_FLOAT_EQ(dtfGet()->fStopDistance, c.accepted ? c.distance : before);
  }
  EXPECT_FLOAT_EQ(dtfGet()->fDistanceStep, 45.0f / 500);
  EXPECT_STREQ(dtfGet()->szStopLabel, "45.0");
  // With 1001 points over 100 MHz the step allows 1250 m; 1500 / 0.88 = 1704 m is the other bound.
  ASSERT_EQ(dtfSetSurveyPoint(1001), 1);
  EXPECT_EQ(dtfGet()->nDistanceLimit, 1250u);
  EXPECT_EQ(dtfSetDistance(1250), 1);
  ASSERT_EQ(dtfSetVelocity(0.8f), 1);
  EXPECT_EQ(dtfGet()->nDistanceLimit, 1139u);  // trunc(0.8 x 149.9 / 0.1 x 0.95)
  EXPECT_FLOAT_EQ(dtfGet()->fStopDistance, 1139.0f);  // pulled back to the new limit
}

TEST_F(Dtf, SpanOfTwelveAndAHalfMegahertz) {
  // Without validation the DTF rule applies: at least 12.5 MHz below the stop.
  EXPECT_EQ(dtfSetStartFreq(897.6f, 0), 0);
  EXPECT_EQ(pVSWR->start, 810000000u);
  EXPECT_EQ(dtfSetStartFreq(897.5f, 0), 1);
  EXPECT_EQ(pVSWR->start, 897500000u);
  EXPECT_EQ(pVSWR->span, 12500000u);
  EXPECT_EQ(dtfSetStopFreq(909.9f, 0), 0);
  EXPECT_EQ(dtfSetStopFreq(10.0f, 1), 0);
  EXPECT_EQ(dtfSetStopFreq(4000.5f, 1), 0);
  // With validation the sweep's own setter decides.
  EXPECT_EQ(dtfSetStopFreq(1000.0f, 1), 1);
  EXPECT_EQ(pVSWR->stop, 1000000000u);
  EXPECT_FLOAT_EQ(dtfGet()->fStep, (1000.0f - 897.5f) / 500);
  EXPECT_EQ(dtfGet()->nDistanceLimit, 611u);  // trunc(0.88 x 149.9 / 0.205 x 0.95)
}

TEST_F(Dtf, VelocityZeroIsRefusedAndTheLimitNeverReachesZero) {
  EXPECT_EQ(dtfSetVelocity(0.0f), 0);
  EXPECT_EQ(dtfSetVelocity(1.01f), 0);
  EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.88f);
  // A steep step and a slow cable leave less than a metre to resolve.
  ASSERT_EQ(dtfSetStartFreq(25.0f, 1), 1);
  ASSERT_EQ(dtfSetStopFreq(4000.0f, 1), 1);
  ASSERT_EQ(dtfSetSurveyPoint(126), 1);
  ASSERT_EQ(dtfSetVelocity(0.1f), 1);
  EXPECT_EQ(dtfGet()->nDistanceLimit, 0u);
  EXPECT_FLOAT_EQ(dtfGet()->fStopDistance, 0.1f);
  loadConstant(cplx(0.3f, 0.1f));
  dtfCalculate();  // the first one after a change is not shown
  loadConstant(cplx(0.3f, 0.1f));
  ASSERT_EQ(dtfCalculate(), 1);
  for (int p = 0; p < DTF_DISPLAY_POINTS; ++p) {
    ASSERT_TRUE(std::isfinite(dtfGet()->vswrWork[p])) << p;
    ASSERT_GE(dtfGet()->vswrWork[p], 1.0f);
  }
}

TEST_F(Dtf, FeetConversion) {
  ASSERT_EQ(dtfSetUnit(DTF_UNIT_FEET), 1);
  EXPECT_STREQ(dtfGet()->szStopLabel, "98.4");  // 30 m
  ASSERT_EQ(dtfSetDistance(100), 1);
  EXPECT_NEAR(dtfGet()->fStopDistance, 30.49f, 0.005f);
  EXPECT_STREQ(dtfGet()->szStopLabel, "100.0");
  EXPECT_EQ(dtfSetDistance(626 * 3.28f + 5), 0);  // 2058 ft is above the 626 m limit
}

// The debug lines tell the decimation chosen for a stop distance.
std::string debugLines(float stopDistance, std::uint32_t points) {
  dtfSetSurveyPoint(int(points));
  dtfSetDistance(stopDistance);
  vswrSetDiagnosticLogging(true);
  testing::internal::CaptureStdout();
  dtfCalculate();
  vswrSetDiagnosticLogging(false);
  return testing::internal::GetCapturedStdout();
}

TEST_F(Dtf, DecimationFollowsTheStopDistance) {
  EXPECT_NE(debugLines(30, 501).find("inc = 10, INC = 10\n\r"), std::string::npos);
  EXPECT_NE(debugLines(3, 501).find("inc = 104, INC = 10\n\r"), std::string::npos);
  EXPECT_NE(debugLines(626, 501).find("inc = 0, INC = 1\n\r"), std::string::npos);
  EXPECT_NE(debugLines(100, 501).find("inc = 3, INC = 3\n\r"), std::string::npos);
  const std::string wide = debugLines(80, 1001);
  EXPECT_NE(wide.find("inc = 7, INC = 7\n\r"), std::string::npos);
  EXPECT_NE(wide.find("pDTF->nDistanceLimit = 1250\n\r"), std::string::npos);
  EXPECT_NE(wide.find("DistStop = 80.00\n\r"), std::string::npos);
}

// An ideal reflection lands at its distance whatever the decimation, the
// filter edge (0.08 clamp at INC 10), the transform size and the window.
TEST_F(Dtf, IdealReflectionAppearsAtItsDistance) {
  struct Case {
    std::uint32_t points;
    float stop, fault;
    std::uint32_t window;
    float tolerance;  // one display step, or one bin where bins are coarser
  };
  const Case cases[] = {
      {501, 30, 20, DTF_WINDOW_RECTANGULAR, 0.06f},   // INC 10, fc clamped to 0.08
      {501, 5, 3.3f, DTF_WINDOW_RECTANGULAR, 0.075f},  // INC 10 again: one bin of 0.064 m
      {501, 600, 420, DTF_WINDOW_RECTANGULAR, 1.2f},  // INC 1: no filter
      {501, 100, 64, DTF_WINDOW_BLACKMAN, 0.2f},      // INC 3
      {1001, 100, 80, DTF_WINDOW_RECTANGULAR, 0.2f},  // 2048-point transform, INC 6
      {251, 50, 37, DTF_WINDOW_NSL, 0.1f},
  };
  ASSERT_EQ(dtfSetCableLoss(0), 1);
  ASSERT_EQ(dtfSetCableLoss2G(0), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_EQ(dtfSetSurveyPoint(int(c.points)), 1);
    ASSERT_EQ(dtfSetDistance(c.stop), 1);
    ASSERT_EQ(dtfSetWindow(c.window), 1);
    loadReflection(c.fault, 0.1);
    EXPECT_EQ(dtfCalculate(), 0);  // first after the change: nothing shown
    loadReflection(c.fault, 0.1);
    ASSERT_EQ(dtfCalculate(), 1);
    // The working VSWR array; its highest point is the reflection.
    const float* v = dtfGet()->vswrWork;
    const int peak = int(std::max_element(v, v + DTF_DISPLAY_POINTS) - v);
    const float step = c.stop / 500;
    EXPECT_NEAR(peak * step, c.fault, c.tolerance * 1.01f);
    // rho 0.1 is VSWR 1.22 (20 dB); the windows lower the rectangular peak.
    if (c.window == DTF_WINDOW_RECTANGULAR) {
      EXPECT_NEAR(v[peak], 1.222f, 0.03f);
    }
  }
}

TEST_F(Dtf, ResultsAreClampedForTheDisplay) {
  ASSERT_EQ(dtfSetCableLoss(3.0f), 1);  // far more loss than the samples show
  ASSERT_EQ(dtfSetCableLoss2G(0), 1);
  loadConstant(cplx(1, 0));
  dtfCalculate();
  loadConstant(cplx(1, 0));
  ASSERT_EQ(dtfCalculate(), 1);
  const stDTF* d = dtfGet();
  EXPECT_FLOAT_EQ(d->vswrWork[500], 65.0f);
  // No reflection at all: 150 dB before the clamp.
  ASSERT_EQ(dtfSetCableLoss(0), 1);
  loadConstant(cplx(0, 0));
  dtfCalculate();
  loadConstant(cplx(0, 0));
  ASSERT_EQ(dtfCalculate(), 1);
  EXPECT_FLOAT_EQ(d->vswrWork[250], returnLossToVswr(60.0f));
  std::vector<float> rl(DTF_DISPLAY_POINTS), vswr(DTF_DISPLAY_POINTS);
  ASSERT_EQ(dtfRecalculateSaved(rl.data(), vswr.data()), 1);
  EXPECT_FLOAT_EQ(rl[250], 60.0f);
  EXPECT_FLOAT_EQ(dtfGet()->fMeanRl, 60.0f);
}

// Peak VSWR index and return loss of an ideal reflection after the live calculation.
std::pair<int, float> calculatedPeak(double metres, double rho) {
  loadReflection(metres, rho);
  dtfCalculate();
  loadReflection(metres, rho);
  EXPECT_EQ(dtfCalculate(), 1);
  const float* v = dtfGet()->vswrWork;
  const int peak = int(std::max_element(v, v + DTF_DISPLAY_POINTS) - v);
  return {peak, vswrVSWRtoRL(v[peak])};
}

// A two-figure cable with the same loss at both frequencies: a = -0.7071 l and
// b = 1.7071 l, so at 860 MHz the two-way loss is 2 (a f + b sqrt f) d.
TEST_F(Dtf, TwoFigureCableCompensation) {
  const float l = 0.01f;  // compensation stays below the reflection's 26 dB
  ASSERT_EQ(dtfSetDistance(400), 1);
  ASSERT_EQ(dtfSetCableLoss(0), 1);
  ASSERT_EQ(dtfSetCableLoss2G(0), 1);
  const auto flat = calculatedPeak(300, 0.05);
  ASSERT_EQ(dtfSetCableLoss(l), 1);
  ASSERT_EQ(dtfSetCableLoss2G(l), 1);
  const auto lossy = calculatedPeak(300, 0.05);
  EXPECT_EQ(flat.first, lossy.first);
  const float f = 0.86f, d = 400.0f * float(flat.first) / 500;
  const float twoWay = 2 * (-0.7071068f * l * f + 1.7071068f * l * std::sqrt(f)) * d;
  EXPECT_NEAR(flat.second - lossy.second, twoWay, 0.05f);
}

TEST_F(Dtf, RecalculationFromTheSavedSamplesMatchesTheLiveResult) {
  ASSERT_EQ(dtfSetDistance(50), 1);
  loadReflection(31, 0.2);
  dtfCalculate();
  loadReflection(31, 0.2);
  ASSERT_EQ(dtfCalculate(), 1);
  std::vector<float> rl(DTF_DISPLAY_POINTS), vswr(DTF_DISPLAY_POINTS);
  ASSERT_EQ(dtfRecalculateSaved(rl.data(), vswr.data()), 1);
  const float* live = dtfGet()->vswrWork;
  const int livePeak = int(std::max_element(live, live + DTF_DISPLAY_POINTS) - live);
  const int storedPeak = int(std::max_element(vswr.begin(), vswr.end()) - vswr.begin());
  EXPECT_EQ(livePeak, storedPeak);
  EXPECT_NEAR(vswr[storedPeak], live[livePeak], 0.02f);
}

TEST_F(Dtf, CableNamesAndCustomCable) {
  ASSERT_EQ(dtfSetCableName("LMR400"), 1);
  EXPECT_STREQ(dtfGet()->szCableName, "LMR400");
  testing::internal::CaptureStdout();
  ASSERT_EQ(dtfSetCustomCable(0.2f), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "_arbit_cableloss = 0.200");
  EXPECT_FLOAT_EQ(dtfGet()->fCableLoss2G, 0.0f);
  EXPECT_STREQ(systemGet()->userName, "CUSTOM");
  EXPECT_EQ(dtfSetCableLoss(3.01f), 0);
  EXPECT_EQ(dtfSetCableLoss(-0.1f), 0);
  EXPECT_FLOAT_EQ(dtfGet()->fCableLoss, 0.2f);
}

}  // namespace
