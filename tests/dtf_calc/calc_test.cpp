// The calculation and the setters on known samples: an ideal reflection at
// a chosen distance must come out at that distance; the limits and rules
// of the distance plan.
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../dtf/oracle.h"
#include "dtf/numeric/cplx.h"
#include "dtf/window.h"
#include "fixture.h"
#include "services/errorscript.h"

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

// VSWR of each return loss, worked out by numpy: rho = 10^(-rl/20),
// (1 + rho) / (1 - rho), shown between 1 and 65.
std::vector<double> vswrOracle(const std::vector<float>& rl) {
  return pythonOracle(
      "rho = 10.0 ** (-x / 20.0)\n"
      "with np.errstate(divide='ignore'):\n"
      "    y = np.clip((1 + rho) / (1 - rho), 1.0, 65.0)",
      std::vector<double>(rl.begin(), rl.end()));
}

void expectVswrOfReturnLoss(const std::vector<float>& rl, const std::vector<float>& vswr) {
  const std::vector<double> want = vswrOracle(rl);
  ASSERT_EQ(want.size(), rl.size());
  for (std::size_t p = 0; p < rl.size(); ++p)
    ASSERT_NEAR(vswr[p], want[p], 2e-6 * want[p]) << "point " << p << ", " << rl[p] << " dB";
}

std::vector<float> displayedRl() {
  auto lock = dtfLock();
  return std::vector<float>(std::begin(dtfGet()->rlDisplay), std::end(dtfGet()->rlDisplay));
}
std::vector<float> displayedVswr() {
  auto lock = dtfLock();
  return std::vector<float>(std::begin(dtfGet()->vswrDisplay), std::end(dtfGet()->vswrDisplay));
}

// A calculation after a parameter change: the first one only clears the way.
int calculateAfterChange() {
  EXPECT_EQ(dtfCalculate(), 0);
  return dtfCalculate();
}

TEST_F(Dtf, ResultsAreClampedForTheDisplay) {
  ASSERT_EQ(dtfSetCableLoss(3.0f), 1);  // far more loss than the samples show
  ASSERT_EQ(dtfSetCableLoss2G(0), 1);
  loadConstant(cplx(1, 0));
  ASSERT_EQ(calculateAfterChange(), 1);
  std::vector<float> rl = displayedRl();
  EXPECT_FLOAT_EQ(rl[500], 0.0001f);
  EXPECT_FLOAT_EQ(displayedVswr()[500], 65.0f);
  expectVswrOfReturnLoss(rl, displayedVswr());
  // No reflection at all: 150 dB before the clamp.
  ASSERT_EQ(dtfSetCableLoss(0), 1);
  loadConstant(cplx(0, 0));
  ASSERT_EQ(calculateAfterChange(), 1);
  rl = displayedRl();
  EXPECT_FLOAT_EQ(rl[250], 60.0f);
  expectVswrOfReturnLoss(rl, displayedVswr());
  EXPECT_FLOAT_EQ(dtfGet()->fMeanRl, 60.0f);
  std::vector<float> stored(DTF_DISPLAY_POINTS), vswr(DTF_DISPLAY_POINTS);
  ASSERT_EQ(dtfRecalculateSaved(stored.data(), vswr.data()), 1);
  EXPECT_FLOAT_EQ(stored[250], 60.0f);
  expectVswrOfReturnLoss(stored, vswr);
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

// Two reflections and a little ripple, seen without decimation (a stop
// distance past a quarter of the limit) through the rectangular window: each
// displayed point must lie between the two bins of numpy's inverse FFT of
// the same samples that frame its distance, lowered by the fixed 0.3186 dB.
// Both the live calculation (on the display arrays) and the two stored-data
// paths are held to it.
TEST_F(Dtf, EveryPathMatchesNumpysInverseTransform) {
  ASSERT_EQ(dtfSetCableLoss(0), 1);
  ASSERT_EQ(dtfSetCableLoss2G(0), 1);
  ASSERT_EQ(dtfSetDistance(400), 1);
  loadReflection(130, 0.2);
  {
    auto lock = dtfLock();
    stDTF* d = dtfGet();
    const double step = (pVSWR->stop - double(pVSWR->start)) / (d->surveyPoint - 1);
    for (std::uint32_t i = 0; i < d->surveyPoint; ++i) {
      const double f = pVSWR->start + step * i;
      d->raw[i] += cplx(std::polar(0.05, -2 * M_PI * f * 310 / (d->fVelocity * kHalfC))) +
                   cplx(float(0.002 * std::sin(0.37 * i)), float(0.001 * std::cos(0.11 * i)));
    }
  }
  std::vector<double> input;
  {
    auto lock = dtfLock();
    const stDTF* d = dtfGet();
    const double distanceOfBins = d->fVelocity * 149.9 / d->fStep;  // INC 1
    input = {1024, 2.0 * 501 / d->surveyPoint, distanceOfBins, d->fStopDistance, 0.3186};
    for (std::uint32_t i = 0; i < d->surveyPoint; ++i) {
      input.push_back(d->raw[i].real());
      input.push_back(d->raw[i].imag());
    }
  }
  const std::vector<double> bounds = pythonOracle(
      "N = int(x[0]); k = x[1]; D = x[2]; stop = x[3]; off = x[4]\n"
      "s = x[5::2] + 1j * x[6::2]\n"
      "buf = np.zeros(N, dtype=complex); buf[:len(s)] = s * k\n"
      "prof = np.abs(np.fft.ifft(buf)) * 10 ** (off / 20)\n"
      "dist = np.arange(N) * D / (N - 1)\n"
      "i = np.clip(np.searchsorted(dist, np.arange(501) * stop / 500), 1, N - 1)\n"
      "lo = np.clip(np.minimum(prof[i - 1], prof[i]), 1e-3, 1.0)\n"
      "hi = np.clip(np.maximum(prof[i - 1], prof[i]), 1e-3, 1.0)\n"
      "y = np.stack([lo, hi], axis=1)",
      input);
  ASSERT_EQ(bounds.size(), 2u * DTF_DISPLAY_POINTS);
  // Reflection magnitude of a shown return loss; the display rounds it to 1e-4.
  const auto expectWithin = [&](const std::vector<float>& rl, const char* path) {
    SCOPED_TRACE(path);
    for (int p = 0; p < DTF_DISPLAY_POINTS; ++p) {
      const double g = std::pow(10.0, -rl[std::size_t(p)] / 20.0);
      const double lo = bounds[2 * std::size_t(p)], hi = bounds[2 * std::size_t(p) + 1];
      ASSERT_GE(g, lo - 6e-5) << "point " << p;
      ASSERT_LE(g, hi + 6e-5) << "point " << p;
    }
  };
  ASSERT_EQ(calculateAfterChange(), 1);
  expectWithin(displayedRl(), "live");
  expectVswrOfReturnLoss(displayedRl(), displayedVswr());
  std::vector<float> rl(DTF_DISPLAY_POINTS), vswr(DTF_DISPLAY_POINTS);
  ASSERT_EQ(dtfRecalculateSaved(rl.data(), vswr.data()), 1);
  expectWithin(rl, "saved copy");
  expectVswrOfReturnLoss(rl, vswr);
  std::vector<cplx> samples;
  {
    auto lock = dtfLock();
    samples.assign(dtfGet()->raw, dtfGet()->raw + dtfGet()->surveyPoint);
  }
  ASSERT_EQ(dtfRecalculate(dtfCurrentParams(), samples.data(), rl.data(), vswr.data()), 1);
  expectWithin(rl, "stored trace");
}

// The calculation filters and windows the samples on its way; a second
// calculation (the DTF key, a plan entry) must start from the samples as
// measured again and give the same picture, and the saved copy must stay
// the measured samples.
TEST_F(Dtf, RepeatedCalculationsStartFromTheMeasuredSamples) {
  ASSERT_EQ(dtfSetCableLoss(0), 1);
  ASSERT_EQ(dtfSetCableLoss2G(0), 1);
  ASSERT_EQ(dtfSetWindow(DTF_WINDOW_BLACKMAN), 1);
  ASSERT_EQ(dtfSetDistance(30), 1);  // INC 10: the anti-alias filter runs
  loadReflection(20, 0.1);
  std::vector<cplx> measured;
  {
    auto lock = dtfLock();
    measured.assign(dtfGet()->raw, dtfGet()->raw + dtfGet()->surveyPoint);
  }
  ASSERT_EQ(calculateAfterChange(), 1);
  const std::vector<float> first = displayedRl();
  std::vector<float> savedRl(DTF_DISPLAY_POINTS), savedVswr(DTF_DISPLAY_POINTS);
  ASSERT_EQ(dtfRecalculateSaved(savedRl.data(), savedVswr.data()), 1);
  // The result reached the display: the fault stands at 20 m with its 20 dB,
  // less the Blackman window's coherent gain of 0.42 (not normalised).
  const Peak peak = strongest(1.0f);
  EXPECT_NEAR(peak.metres, 20.0f, 30.0f / 500);
  EXPECT_NEAR(peak.rl, 20.0f - 20.0f * std::log10(0.42f), 0.5f);
  for (int again = 0; again < 3; ++again) {
    SCOPED_TRACE(again);
    ASSERT_EQ(dtfCalculate(), 1);
    EXPECT_EQ(displayedRl(), first);
    std::vector<float> rl(DTF_DISPLAY_POINTS), vswr(DTF_DISPLAY_POINTS);
    ASSERT_EQ(dtfRecalculateSaved(rl.data(), vswr.data()), 1);
    EXPECT_EQ(rl, savedRl);
  }
  auto lock = dtfLock();
  const cplx* raw = dtfGet()->raw;
  EXPECT_TRUE(std::equal(measured.begin(), measured.end(), raw));
}

// Stored traces and the remote link bring their own parameters: any that no
// setter would take is refused and the output stays untouched.
TEST_F(Dtf, RecalculationRefusesParametersNoSetterTakes) {
  loadReflection(20, 0.1);
  std::vector<cplx> samples;
  {
    auto lock = dtfLock();
    samples.assign(dtfGet()->raw, dtfGet()->raw + DTF_MAX_POINTS);
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    void (*spoil)(stDTFPARAMS&, float nan, float inf);
  };
  const Case cases[] = {
      {"negative velocity", [](stDTFPARAMS& p, float, float) { p.velocity = -0.5f; }},
      {"zero velocity", [](stDTFPARAMS& p, float, float) { p.velocity = 0; }},
      {"velocity above 1", [](stDTFPARAMS& p, float, float) { p.velocity = 1.5f; }},
      {"velocity NaN", [](stDTFPARAMS& p, float n, float) { p.velocity = n; }},
      {"distance NaN", [](stDTFPARAMS& p, float n, float) { p.stopDistance = n; }},
      {"negative distance", [](stDTFPARAMS& p, float, float) { p.stopDistance = -30; }},
      {"distance past 1500 / velocity", [](stDTFPARAMS& p, float, float) { p.stopDistance = 1800; }},
      {"start above stop", [](stDTFPARAMS& p, float, float) { std::swap(p.startMHz, p.stopMHz); }},
      {"start below 25 MHz", [](stDTFPARAMS& p, float, float) { p.startMHz = -10; }},
      {"stop infinite", [](stDTFPARAMS& p, float, float i) { p.stopMHz = i; }},
      {"centre zero", [](stDTFPARAMS& p, float, float) { p.centreMHz = 0; }},
      {"centre NaN", [](stDTFPARAMS& p, float n, float) { p.centreMHz = n; }},
      {"loss NaN", [](stDTFPARAMS& p, float n, float) { p.cableLoss = n; }},
      {"negative loss", [](stDTFPARAMS& p, float, float) { p.cableLoss = -0.1f; }},
      {"2 GHz loss NaN", [](stDTFPARAMS& p, float n, float) { p.cableLoss2G = n; }},
      {"negative 2 GHz loss", [](stDTFPARAMS& p, float, float) { p.cableLoss2G = -0.1f; }},
      {"2 GHz loss infinite", [](stDTFPARAMS& p, float, float i) { p.cableLoss2G = i; }},
      {"no such window", [](stDTFPARAMS& p, float, float) { p.window = 7; }},
      {"one point", [](stDTFPARAMS& p, float, float) { p.surveyPoint = 1; }},
      {"too many points", [](stDTFPARAMS& p, float, float) { p.surveyPoint = 1002; }},
  };
  std::vector<float> rl(DTF_DISPLAY_POINTS, -1), vswr(DTF_DISPLAY_POINTS, -1);
  ASSERT_EQ(dtfRecalculate(dtfCurrentParams(), samples.data(), rl.data(), vswr.data()), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stDTFPARAMS p = dtfCurrentParams();
    c.spoil(p, nan, inf);
    std::fill(rl.begin(), rl.end(), -1.0f);
    std::fill(vswr.begin(), vswr.end(), -1.0f);
    EXPECT_EQ(dtfRecalculate(p, samples.data(), rl.data(), vswr.data()), 0);
    EXPECT_EQ(rl, std::vector<float>(DTF_DISPLAY_POINTS, -1.0f));
    EXPECT_EQ(vswr, std::vector<float>(DTF_DISPLAY_POINTS, -1.0f));
  }
  // A sample that is not a number never reaches the display either.
  samples[17] = cplx(nan, 0);
  EXPECT_EQ(dtfRecalculate(dtfCurrentParams(), samples.data(), rl.data(), vswr.data()), 0);
}

// A custom cable is stored as "CUSTOM" and shown under the menu's own word
// for it, in the language of the menus.
TEST_F(Dtf, CableNamesAndCustomCable) {
  ASSERT_EQ(dtfSetCableName("LMR400"), 1);
  EXPECT_STREQ(dtfGet()->szCableName, "LMR400");
  errscSetText(344, "Custom Cable");
  testing::internal::CaptureStdout();
  ASSERT_EQ(dtfSetCustomCable(0.2f), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "_arbit_cableloss = 0.200");
  EXPECT_FLOAT_EQ(dtfGet()->fCableLoss2G, 0.0f);
  EXPECT_STREQ(systemGet()->userName, "CUSTOM");
  EXPECT_STREQ(dtfGet()->szCableName, "Custom Cabl...");
  errscSetText(344, "Propio");
  testing::internal::CaptureStdout();
  ASSERT_EQ(dtfSetCustomCable(0.25f), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(dtfGet()->szCableName, "Propio");
  EXPECT_STREQ(systemGet()->userName, "CUSTOM");
}

// Losses that are negative or not numbers are refused and nothing changes.
TEST_F(Dtf, CableLossSettersRefuseWhatTheCompensationCannotUse) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  ASSERT_EQ(dtfSetCableLoss(0.05f), 1);
  ASSERT_EQ(dtfSetCableLoss2G(0.08f), 1);
  for (float bad : {nan, -nan, inf, -inf, -0.1f, 3.01f}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(dtfSetCableLoss(bad), 0);
    EXPECT_EQ(dtfSetCustomCable(bad), 0);
    if (bad != 3.01f) {
      EXPECT_EQ(dtfSetCableLoss2G(bad), 0);  // the 2 GHz figure has no upper bound
    }
    EXPECT_FLOAT_EQ(dtfGet()->fCableLoss, 0.05f);
    EXPECT_FLOAT_EQ(dtfGet()->fCableLoss2G, 0.08f);
  }
  EXPECT_EQ(dtfSetCableLoss(0), 1);
  EXPECT_EQ(dtfSetCableLoss(3.0f), 1);
  EXPECT_EQ(dtfSetCableLoss2G(0), 1);
}

}  // namespace
