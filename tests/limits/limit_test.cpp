// Limit lines at the keys: a VSWR limit of 1.5 against a 2:1 and a matched
// load, the point test and the line's row, the steps of the level, the
// conversions between VSWR and return loss, and the DTF limit line over a
// cable with a fault.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/limit.h"
#include "core/global.h"
#include "dtf/dtf.h"
#include "limits_support.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "services/wave.h"
#include "sim/instrument.h"

namespace {

using namespace limits;

class Limits : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

int failures(int points) {
  int n = 0;
  for (int i = 0; i < points; ++i) n += vswrGet()->failMark[i] == VSWR_FAIL;
  return n;
}

TEST_F(Limits, VswrLimitFailsA2To1LoadAndPassesAMatchedOne) {
  s.key(KEY_1);
  ASSERT_EQ(menu(), 950);
  enter(s, 951, "1.5");
  EXPECT_FLOAT_EQ(vswrGet()->limitVswr, 1.5f);
  EXPECT_EQ(itemText(951), "1.50");
  press(s, 955);
  EXPECT_EQ(vswrGet()->limitOn[0], 1);
  EXPECT_EQ(menuscFindItem(955)->valueIndex, 0);
  // The dial moves the line one pixel of the 1..5 scale per step.
  s.dial(true);
  EXPECT_NEAR(vswrGet()->limitVswr, 1.5f + 4.0f / 330, 1e-5);
  EXPECT_EQ(itemText(951), "1.51");
  s.dial(false);
  EXPECT_NEAR(vswrGet()->limitVswr, 1.5f, 1e-5);

  ASSERT_TRUE(sim::board().setDevice("load vswr=2"));
  sweep(s);
  const int points = vswrGet()->points;
  EXPECT_EQ(failures(points), points);
  // Scale 1..5 over 330 rows: the line lies on row 58 + 3.5 x 330 / 4 = 346.
  EXPECT_EQ(uiGetPixel(uiGetBuffer(), 400, 346), uiGetColor565(COLOR_GREEN));
  EXPECT_EQ(uiGetPixel(uiGetBuffer(), 400, 347), uiGetColor565(COLOR_GREEN));
  EXPECT_GT(countPixels(COLOR_RED, kPlotTop, 345), 400);
  EXPECT_EQ(countPixels(COLOR_YELLOW, kPlotTop, 345), 0);
  s.png("limits-vswr-2to1-fails");

  ASSERT_TRUE(sim::board().setDevice("load"));
  sweep(s);
  EXPECT_EQ(failures(points), 0);
  EXPECT_EQ(countPixels(COLOR_RED), 0);
  EXPECT_GT(countPixels(COLOR_YELLOW, 347, kPlotBottom), 400);
  s.png("limits-vswr-matched-passes");
}

TEST_F(Limits, PointTestIsStrictInEachView) {
  stVSWR* v = vswrGet();
  v->limitOn[0] = v->limitOn[1] = v->limitOn[2] = 1;
  // The lower limits at the good end of each range are off.
  struct Case {
    int object, view;
    float level, lower, value;
    std::int16_t mark;
  };
  const Case cases[] = {
      {OBJECT_VSWR, VIEW_VSWR, 1.5f, 1.0f, 1.5f, VSWR_PASS},    {OBJECT_VSWR, VIEW_VSWR, 1.5f, 1.0f, 1.51f, VSWR_FAIL},
      {OBJECT_VSWR, VIEW_RL, 14.0f, 60.0f, 14.0f, VSWR_PASS},   {OBJECT_VSWR, VIEW_RL, 14.0f, 60.0f, 13.9f, VSWR_FAIL},
      {OBJECT_CABLE, VIEW_CABLE, 3.0f, 0.0f, 3.0f, VSWR_PASS},  {OBJECT_CABLE, VIEW_CABLE, 3.0f, 0.0f, 3.2f, VSWR_FAIL},
      {OBJECT_VSWR, VIEW_RL, 14.0f, 60.0f, 70.0f, VSWR_PASS},   {OBJECT_IGAIN, VIEW_GAIN, 20.0f, -100.0f, -120.0f, VSWR_PASS},
      // lower limits: a VSWR floor, a return-loss ceiling, cable-loss and gain floors
      {OBJECT_VSWR, VIEW_VSWR, 2.0f, 1.2f, 1.2f, VSWR_PASS},    {OBJECT_VSWR, VIEW_VSWR, 2.0f, 1.2f, 1.19f, VSWR_FAIL},
      {OBJECT_VSWR, VIEW_RL, 10.0f, 30.0f, 30.0f, VSWR_PASS},   {OBJECT_VSWR, VIEW_RL, 10.0f, 30.0f, 30.5f, VSWR_FAIL},
      {OBJECT_CABLE, VIEW_CABLE, 3.0f, 1.0f, 0.9f, VSWR_FAIL},  {OBJECT_CABLE, VIEW_CABLE, 3.0f, 1.0f, 1.0f, VSWR_PASS},
      {OBJECT_IGAIN, VIEW_GAIN, 20.0f, 10.0f, 9.0f, VSWR_FAIL}, {OBJECT_IGAIN, VIEW_GAIN, 20.0f, 10.0f, 15.0f, VSWR_PASS},
  };
  for (const Case& c : cases) {
    uiSetObject(c.object);
    v->view = c.view;
    *vswrLimitLevel(c.view) = c.level;
    *vswrLowerLevel(c.view) = c.lower;
    (c.view == VIEW_VSWR ? v->vswr : c.view == VIEW_CABLE ? v->cableLoss : v->returnLoss)[7] = c.value;
    v->failMark[7] = -1;
    vswrCheckLimit(7);
    EXPECT_EQ(v->failMark[7], c.mark) << c.view << " " << c.value;
  }
  // Testing off leaves the marks alone.
  uiSetObject(OBJECT_VSWR);
  v->limitOn[0] = 0;
  v->failMark[7] = -1;
  vswrCheckLimit(7);
  EXPECT_EQ(v->failMark[7], -1);
}

std::string newestMessage() { return mqueueCount() ? mqueueAt(mqueueCount() - 1)->text : ""; }

// A lower limit at the keys: a 1.2:1 load passes 1.5 above and fails 1.3
// below; a lower limit that crosses the level is refused with its text.
TEST_F(Limits, LowerLimitJudgesTheGoodSideAndIsRefusedAcrossTheLevel) {
  ASSERT_TRUE(sim::board().setDevice("load vswr=1.2"));
  s.key(KEY_1);
  ASSERT_EQ(menu(), 950);
  enter(s, 951, "1.5");
  press(s, 955);
  ASSERT_EQ(vswrGet()->limitOn[0], 1);
  sweep(s);
  const int points = vswrGet()->points;
  EXPECT_EQ(failures(points), 0);
  EXPECT_EQ(countPixels(COLOR_RED), 0);
  EXPECT_FALSE(vswrLowerActive(VIEW_VSWR));

  enter(s, 952, "1.3");
  EXPECT_FLOAT_EQ(vswrGet()->lowerVswr, 1.3f);
  EXPECT_EQ(itemText(952), "1.30");
  EXPECT_NE(s.console().find("min = 1.300000"), std::string::npos);
  sweep(s);
  EXPECT_EQ(failures(points), points);
  // Scale 1..5: the lower line on row 58 + 3.7 x 330 / 4 = 363, the trace below it red.
  EXPECT_EQ(uiGetPixel(uiGetBuffer(), 400, 363), uiGetColor565(COLOR_GREEN));
  EXPECT_GT(countPixels(COLOR_RED, 365, kPlotBottom), 400);
  EXPECT_EQ(countPixels(COLOR_YELLOW, 365, kPlotBottom), 0);
  s.png("limits-vswr-lower-limit");

  // Not below the level: refused, nothing changes.
  enter(s, 952, "1.6");
  EXPECT_FLOAT_EQ(vswrGet()->lowerVswr, 1.3f);
  EXPECT_EQ(newestMessage(), errscGetText(387));
  // The return-loss view shows the same limit as a ceiling: 1.3:1 is 17.69 dB.
  vswrSetScaleType(-1);
  ASSERT_EQ(vswrGet()->view, VIEW_RL);
  EXPECT_NEAR(vswrGet()->lowerRl, 20 * std::log10(2.3 / 0.3), 1e-3);
  sweep(s);
  EXPECT_EQ(failures(points), points);
  // The range's good end switches it off again.
  ASSERT_EQ(vswrSetLowerLimit(60), 1);
  vswrSetScaleType(-1);
  EXPECT_FLOAT_EQ(vswrGet()->lowerVswr, VSWR_LOWER_NONE);
  sweep(s);
  EXPECT_EQ(failures(points), 0);
}

TEST_F(Limits, LowerLimitOrderInEachViewAndDtf) {
  stVSWR* v = vswrGet();
  // The order: a floor at or above a ceiling, a return-loss ceiling at or below its floor.
  uiSetObject(OBJECT_IGAIN);
  v->limitGain = 20.0f;
  EXPECT_EQ(vswrSetLowerLevel(VIEW_GAIN, 20.0), LIMIT_LOWER_CROSSED);
  EXPECT_EQ(vswrSetLowerLevel(VIEW_GAIN, -100.5), 0);
  EXPECT_EQ(vswrSetLowerLevel(VIEW_GAIN, -100.0), 1);  // off
  EXPECT_FALSE(vswrLowerActive(VIEW_GAIN));
  v->limitRl = 14.0f;
  EXPECT_EQ(vswrSetLowerLevel(VIEW_RL, 14.0), LIMIT_LOWER_CROSSED);
  EXPECT_EQ(vswrSetLowerLevel(VIEW_RL, 20.0), 1);
  EXPECT_NEAR(v->lowerVswr, (1 + std::pow(10, -1.0)) / (1 - std::pow(10, -1.0)), 1e-4);
  // DTF: the same rule in the form of its display.
  dtfSetDisplay(DTF_DISPLAY_VSWR);
  ASSERT_EQ(dtfSetUpperLimit(1.5f), 1);
  EXPECT_EQ(dtfSetLowerLimit(1.5f), LIMIT_LOWER_CROSSED);
  EXPECT_EQ(dtfSetLowerLimit(0.9f), 0);
  ASSERT_EQ(dtfSetLowerLimit(1.1f), 1);
  dtfSetDisplay(DTF_DISPLAY_RL);
  EXPECT_NEAR(dtfGet()->lowerRl, 20 * std::log10(2.1 / 0.1), 1e-3);
}

TEST_F(Limits, RowOfTheLevelAndScalesWithoutHeight) {
  int row = 0;
  ASSERT_TRUE(limitRow(5.0f - 1.5f, stSCALE{5, 1, 4}, &row));
  EXPECT_EQ(row, 346);
  EXPECT_FALSE(limitRow(1.0f, stSCALE{5, 5, 0}, &row));
  EXPECT_FALSE(limitRow(1.0f, stSCALE{1, 5, -4}, &row));
  // A level far off the plot stays a finite row off it.
  ASSERT_TRUE(limitRow(-1e30f, stSCALE{5, 1, 4}, &row));
  EXPECT_LT(row, kPlotTop);
  // Nothing is drawn over a scale without height (a state file may hold one).
  vswrGet()->limitOn[0] = 1;
  s.passes();
  const int redBefore = countPixels(COLOR_RED);
  vswrRefreshLimit(uiGetBuffer(), VIEW_VSWR, stSCALE{5, 5, 0}, COLOR_YELLOW);
  EXPECT_EQ(countPixels(COLOR_RED), redBefore);
}

TEST_F(Limits, LevelStepsAndRanges) {
  stVSWR* v = vswrGet();
  // Testing off: no step.
  EXPECT_EQ(vswrLimitUp(), 0);
  v->limitOn[0] = 1;
  v->view = VIEW_VSWR;
  v->limitVswr = 1.5f;
  ASSERT_EQ(vswrLimitUp(), 1);
  EXPECT_NEAR(v->limitVswr, 1.5f + 4.0f / 330, 1e-6);
  EXPECT_NEAR(v->limitRl, 20 * std::log10((v->limitVswr + 1) / (v->limitVswr - 1)), 1e-3);
  // Return loss: the line rises as the level falls.
  v->view = VIEW_RL;
  v->limitRl = 20.0f;
  ASSERT_EQ(vswrLimitUp(), 1);
  EXPECT_NEAR(v->limitRl, 20.0f - 60.0f / 330, 1e-5);
  // A cable-loss step past 30 dB is refused, the way back is not.
  uiSetObject(OBJECT_CABLE);
  v->limitOn[1] = 1;
  v->limitCable = 29.95f;
  v->scale[VIEW_CABLE] = stSCALE{49.5f, 0, 49.5f};
  EXPECT_EQ(vswrLimitUp(), 0);
  EXPECT_FLOAT_EQ(v->limitCable, 29.95f);
  EXPECT_EQ(vswrLimitDown(), 1);
  EXPECT_NEAR(v->limitCable, 29.8f, 1e-5);
  // Entries outside the view's range are refused without change.
  EXPECT_EQ(vswrSetUpperLimit(30.5), 0);
  EXPECT_EQ(vswrSetUpperLimit(-0.1), 0);
  EXPECT_EQ(vswrSetUpperLimit(12), 1);
  EXPECT_FLOAT_EQ(v->limitCable, 12.0f);
}

TEST_F(Limits, ZeroDbReturnLossGivesTheLargestVswr) {
  stVSWR* v = vswrGet();
  v->limitOn[0] = 1;
  v->view = VIEW_RL;
  ASSERT_EQ(vswrSetUpperLimit(0), 1);
  EXPECT_FLOAT_EQ(v->limitVswr, 65.0f);
  vswrSetScaleType(-1);
  ASSERT_EQ(v->view, VIEW_VSWR);
  EXPECT_FLOAT_EQ(v->limitVswr, 65.0f);
  // The line lies above the plot: drawn nowhere, and the 2:1 load passes.
  ASSERT_TRUE(sim::board().setDevice("load vswr=2"));
  sweep(s);
  EXPECT_EQ(failures(v->points), 0);
  EXPECT_EQ(countPixels(COLOR_RED), 0);
  EXPECT_GT(countPixels(COLOR_YELLOW), 400);
  const int greenWithLimit = countPixels(COLOR_GREEN);
  v->limitOn[0] = 0;
  s.passes();
  EXPECT_EQ(countPixels(COLOR_GREEN), greenWithLimit);
}

// ---- DTF

TEST_F(Limits, DtfDisplaySwitchConvertsTheLimit) {
  dtfSetDisplay(DTF_DISPLAY_RL);
  ASSERT_EQ(dtfSetUpperLimit(14.0f), 1);
  dtfSetDisplay(DTF_DISPLAY_VSWR);
  // (1 + 10^(-14/20)) / (1 - 10^(-14/20))
  EXPECT_NEAR(dtfGet()->limitVswr, 1.4985, 1e-4);
  // 1.0 is the smallest VSWR, 65 the largest; dB 0..60.
  EXPECT_EQ(dtfSetUpperLimit(0.99f), 0);
  EXPECT_EQ(dtfSetUpperLimit(65.01f), 0);
  EXPECT_EQ(dtfSetUpperLimit(1.0f), 1);
  dtfToggleDisplay();
  EXPECT_FLOAT_EQ(dtfGet()->limitRl, 60.0f);  // no reflection: the largest return loss
  EXPECT_EQ(dtfSetUpperLimit(60.5f), 0);
  ASSERT_EQ(dtfSetUpperLimit(0.0f), 1);
  dtfToggleDisplay();
  EXPECT_FLOAT_EQ(dtfGet()->limitVswr, 65.0f);
  // Limit off: the level does not move.
  EXPECT_EQ(dtfLimitUp(), 0);
  EXPECT_EQ(dtfLimitDown(), 0);
}

TEST_F(Limits, DtfLimitLineFindsTheFaultAndSoundsTheAlarm) {
  ASSERT_TRUE(sim::board().setDevice("cable 30 vf=0.88 loss=0.05 fault=20:0.1 load"));
  s.key(KEY_MODE_DTF);
  s.key(KEY_1);
  ASSERT_EQ(menu(), 910);
  enter(s, 913, "25");
  EXPECT_FLOAT_EQ(dtfGet()->limitRl, 25.0f);
  EXPECT_EQ(itemText(913), "25.00dB");
  press(s, 915);
  EXPECT_EQ(dtfGet()->limitState, 1u);
  const unsigned plays = wavePlayCount();
  const unsigned target = dtfCompletedSweeps() + 2;
  for (int i = 0; i < 3000 && dtfCompletedSweeps() < target; ++i) s.passes();
  ASSERT_GE(dtfCompletedSweeps(), target);
  for (int i = 0; i < 400 && waveLastPlayed() != WAVE_LIMIT; ++i) s.passes();
  EXPECT_EQ(waveLastPlayed(), WAVE_LIMIT);
  EXPECT_GT(wavePlayCount(), plays);
  s.passes();
  // The fault at 20 m of 30 m is display point 333; 5 m is point 83.
  const std::int16_t* marks = dtfLimitMarks();
  int nearFault = 0;
  for (int i = 320; i <= 346; ++i) nearFault += marks[i] == VSWR_FAIL;
  EXPECT_GT(nearFault, 0);
  EXPECT_EQ(marks[83], VSWR_PASS);
  EXPECT_EQ(marks[500], VSWR_PASS);  // the last point is never judged
  // 25 dB on the 0..60 dB scale drawn downwards: row 58 + 25 x 330 / 60.
  const int row = 58 + int(25.0f * 330 / 60);
  EXPECT_EQ(uiGetPixel(uiGetBuffer(), 300, row), uiGetColor565(COLOR_GREEN));
  EXPECT_GT(countPixels(COLOR_RED, kPlotTop, row - 1), 0);
  EXPECT_EQ(countPixels(COLOR_YELLOW, kPlotTop, row - 1), 0);
  s.png("limits-dtf-limit-line");
}

}  // namespace
