// The sweep plan: setters with their limits and results, point frequencies,
// zero span, invalid frequencies and single sweep.
#include <cmath>
#include <string>
#include <vector>

#include "fixture.h"
#include "menu/menuscript.h"

namespace {

using Plan = Measure;

TEST_F(Plan, DefaultsAndStepArithmetic) {
  stVSWR* v = vswrGet();
  EXPECT_EQ(v->points, 251);
  EXPECT_EQ(v->start, 810000000u);
  EXPECT_EQ(v->stop, 910000000u);
  EXPECT_EQ(v->step, 400000u);
  EXPECT_EQ(vswrPointFrequency(250), 910000000u);

  ASSERT_EQ(vswrSetSurveyPoint(126), 1);
  EXPECT_EQ(v->step, 800000u);  // 100 MHz / 125, integer division
  EXPECT_EQ(vswrPointFrequency(125), 810000000u + 125u * 800000u);
  EXPECT_EQ(vswrSetSurveyPoint(1), 0);
  EXPECT_EQ(vswrSetSurveyPoint(1002), 0);
  EXPECT_STREQ(v->startLabel, "810.0");
  EXPECT_STREQ(v->centreLabel, "860.0 MHz");
}

TEST_F(Plan, SettersRefuseValuesOutsideTheLimits) {
  stVSWR* v = vswrGet();
  EXPECT_EQ(vswrSetStartFREQ(810.0), 1);  // unchanged value
  EXPECT_EQ(vswrSetStartFREQ(20.0), 0);
  EXPECT_EQ(vswrSetStartFREQ(920.0), 0);  // not below the stop
  EXPECT_EQ(vswrSetStopFREQ(4001.0), 0);
  EXPECT_EQ(vswrSetStopFREQ(800.0), 0);
  EXPECT_EQ(v->start, 810000000u);
  EXPECT_EQ(v->stop, 910000000u);
  // Span around the centre 860 MHz: 1800 MHz reaches below 25 MHz.
  EXPECT_EQ(vswrSetSpanFREQ(1800.0), -1);
  EXPECT_EQ(vswrSetCenterFREQ(4000.5), 0);
  EXPECT_EQ(v->span, 100000000u);
  // Around 3500 MHz a 1200 MHz span reaches above 4000 MHz.
  ASSERT_GT(vswrSetCenterFREQ(3500.0), 0);
  EXPECT_EQ(vswrSetSpanFREQ(1200.0), -2);
  EXPECT_EQ(v->span, 100000000u);
}

TEST_F(Plan, StartStopSpanAndCentreKeepThePlanConsistent) {
  stVSWR* v = vswrGet();
  vswrSetStopFREQ(1000.0);
  EXPECT_EQ(v->centre, 905000000u);
  EXPECT_EQ(v->span, 190000000u);
  vswrSetSpanFREQ(50.0);
  EXPECT_EQ(v->start, 880000000u);
  EXPECT_EQ(v->stop, 930000000u);
  vswrSetCenterFREQ(1234.5);
  EXPECT_EQ(v->start, 1209500000u);
  EXPECT_EQ(v->stop, 1259500000u);
  EXPECT_EQ(v->currentPoint.load(), 0);
  // Near the lower limit the half span shrinks: 100 MHz around 30 MHz gives 25-35 MHz.
  vswrSetSpanFREQ(100.0);
  testing::internal::CaptureStdout();
  vswrSetCenterFREQ(30.0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("HalfBW = 5.000000\n\r"), std::string::npos);
  EXPECT_EQ(v->start, 25000000u);
  EXPECT_EQ(v->stop, 35000000u);
  EXPECT_EQ(v->centre, 30000000u);
  // High bands: start + stop in Hz passes 2^32 and must not wrap.
  vswrSetStopFREQ(3900.0);
  vswrSetStartFREQ(3800.0);
  EXPECT_EQ(v->centre, 3850000000u);
  vswrSetSpanFREQ(200.0);
  EXPECT_EQ(v->start, 3750000000u);
  EXPECT_EQ(v->stop, 3950000000u);
  EXPECT_EQ(v->centre, 3850000000u);
}

TEST_F(Plan, ZeroSpanMeasuresTheCentreAtEveryPoint) {
  stVSWR* v = vswrGet();
  ASSERT_EQ(vswrSetSpanFREQ(0.0), 1);
  EXPECT_STREQ(v->startLabel, "ZERO.S");
  EXPECT_STREQ(v->stopLabel, "ZERO.S");
  EXPECT_STREQ(v->spanLabel, "ZERO.S");
  EXPECT_STREQ(v->centreLabel, "860.00 MHz");
  for (int i : {0, 100, 250}) EXPECT_EQ(vswrPointFrequency(i), 860000000u);
  vswrSetCenterFREQ(1000.0);
  EXPECT_EQ(vswrPointFrequency(7), 1000000000u);
  cplx out;
  vswrMeasure(&out, vswrPointFrequency(3));
  EXPECT_NEAR(sim::board().tuned().rfHz, 1000e6, 1.0);
}

TEST_F(Plan, InvalidFrequenciesAreSteppedOver) {
  root.writeText("/korvale/vswr_invalid_freq_new.dat", "900.0\n900.1\n1500.25\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(vswrInit(), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("load invalid freq count 3\r\n"), std::string::npos);
  cplx out;
  vswrMeasure(&out, 900e6);
  EXPECT_NEAR(sim::board().tuned().rfHz, 900.2e6, 1.0);
  vswrMeasure(&out, 900.04e6);  // rounds down to 900.0, then steps over the list
  EXPECT_NEAR(sim::board().tuned().rfHz, 900.2e6, 1.0);
  vswrMeasure(&out, 1500.25e6);  // the list holds 1500.25 MHz; 1500.2 is measured as asked
  EXPECT_NEAR(sim::board().tuned().rfHz, 1500.2e6, 1.0);
  vswrMeasure(&out, 20e6);
  EXPECT_NEAR(sim::board().tuned().rfHz, 25e6, 1.0);
}

TEST_F(Plan, SingleSweepMeasuresOneSweepThenHolds) {
  vswrSetSurveyPoint(61);
  systemGet()->singleSweep = 1;
  int passes = 0;
  while (!vswrGetHold() && passes < 10) {
    vswrDraw();
    ++passes;
  }
  EXPECT_TRUE(vswrGetHold());
  EXPECT_EQ(passes, 2);  // 40 points, then the remaining 21 and the end of the sweep
  const auto triggers = sim::board().triggerCount();
  vswrDraw();
  EXPECT_EQ(sim::board().triggerCount(), triggers) << "a held sweep measures nothing";
  EXPECT_NE(std::string(vswrGet()->sweepTimeLabel).find("Sweep "), std::string::npos);
}

// The service codes typed as a span or a centre open the service menus; the
// codes are a setting of the instrument image.
TEST_F(Plan, AccessCodesOpenTheServiceMenus) {
  testing::internal::CaptureStdout();
  ASSERT_EQ(menuscInit("/korvale/menu_unicode.scr", 0), 1);
  menuscHistoryInit();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(vswrSetSpanFREQ(58047.0), 0);
  EXPECT_EQ(menuscCurrentMenuId(), 20000);
  EXPECT_EQ(statusGet()->serviceMode.load(), 1u);
  EXPECT_EQ(vswrGet()->span, 100000000u);
  EXPECT_EQ(vswrSetCenterFREQ(5876.43), 0);
  EXPECT_EQ(menuscCurrentMenuId(), 10000);

  // Another instrument's codes: the old ones are plain (refused) values.
  root.writeText("/korvale/access_codes", "service=1234\ndiagnostic=4321.5\n");
  statusGet()->serviceMode = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(vswrInit(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_LT(vswrSetSpanFREQ(58047.0), 0);
  EXPECT_EQ(statusGet()->serviceMode.load(), 0u);
  EXPECT_EQ(vswrSetSpanFREQ(1234.0), 0);
  EXPECT_EQ(statusGet()->serviceMode.load(), 1u);
  menuscFree();
}

TEST_F(Plan, InvalidValuesMustFitTheHzField) {
  // (MHz + 0.0002) x 100, whole steps of 10 kHz; the field ends at 4294.967295 MHz.
  const struct {
    double mhz;
    bool accepted;
    std::uint32_t hz;
  } cases[] = {
      {900.0, true, 900000000u},   {900.0049, true, 900000000u}, {899.9999, true, 900000000u},
      {25.0, true, 25000000u},     {4294.96, true, 4294960000u}, {4294.97, false, 0},
      {5195.0, false, 0},          {0.0, false, 0},              {-1.0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mhz);
    std::uint32_t hz = 0;
    EXPECT_EQ(vswrInvalidHz(c.mhz, &hz), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(hz, c.hz);
    }
  }
  // A list file: only the value that fits is taken (4294.97 would wrap to 2704 Hz).
  root.writeText("/korvale/vswr_invalid_freq_new.dat", "4294.96\n4294.97\n5195.0\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(vswrInit(), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("load invalid freq count 1\r\n"), std::string::npos);
  EXPECT_TRUE(vswrInvalidContains(4294960000u));
}

// Three passes over 900.0-900.5 MHz; the source dies for one measurement of
// the second pass, so that point's reference level spreads far beyond 20 dB.
TEST_F(Plan, TaggingFindsTheFrequencyWhoseReferenceJumped) {
  const std::uint32_t start = 900000000u, stop = 900500000u, spur = 900200000u;
  std::vector<int> measuredPerPass(3, 0);
  const auto dropOut = [&](const stTAGSTEP& step) {
    ++measuredPerPass[std::size_t(step.pass)];
    const bool beforeSpur = step.pass == 1 && step.hz + VSWR_TAG_STEP_HZ == spur;
    sim::BoardFaults faults = sim::board().faults();
    faults.deadSource = beforeSpur;
    sim::board().setFaults(faults);
    return true;
  };
  testing::internal::CaptureStdout();
  const std::vector<std::uint32_t> tagged = vswrInvalidTag(start, stop, dropOut);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(tagged, std::vector<std::uint32_t>{spur});
  EXPECT_EQ(measuredPerPass, (std::vector<int>{6, 6, 6}));
  EXPECT_NE(console.find("tag cnt 5\r\n"), std::string::npos) << console;
  EXPECT_NE(console.find("start calculate!\r"), std::string::npos);

  // Already listed: not tagged again. Cancelled: nothing.
  ASSERT_TRUE(vswrInvalidAdd(spur));
  EXPECT_TRUE(vswrInvalidTag(start, stop, dropOut).empty());
  vswrInvalidClear();
  EXPECT_TRUE(vswrInvalidTag(start, stop, [](const stTAGSTEP& step) { return step.measured < 4; }).empty());

  ASSERT_EQ(vswrInvalidAppend("/korvale/vswr_invalid_freq_new.dat", tagged), 1);
  EXPECT_EQ(root.readText("/korvale/vswr_invalid_freq_new.dat"), "900.00\n900.10\n900.20\n900.30\n");
  EXPECT_EQ(vswrInvalidLoad("/korvale/vswr_invalid_freq_new.dat"), 4);
}

}  // namespace
