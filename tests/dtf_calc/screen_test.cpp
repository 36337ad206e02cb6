// The DTF screen on the booted analyzer: the soft keys show the plan the
// sweep really has, a stop distance the new plan cannot resolve is pulled
// back and the technician is told, the side panel's calibration state, and
// the set-up item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "../menuact/menuact_support.h"
#include "core/global.h"
#include "device/keycodes.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "support/scenario.h"

namespace {

std::string mhzText(std::uint32_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fMHz", hz / 1e6);
  return text;
}

// Largest distance of a plan, whole metres: the cable's velocity over the
// frequency step, at 95 %.
int largestDistance(double spanMHz, int points, double velocity = 0.88) {
  return int(velocity * 149.9 / (spanMHz / (points - 1)) * 0.95);
}

class DtfScreen : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  int enter(int menuId, int itemId, const std::string& typed) { return enterItem(s, menuId, itemId, typed); }
  std::string newestMessage() const { return mqueueCount() ? mqueueAt(mqueueCount() - 1)->text : ""; }
  std::uint32_t newestColour() const { return mqueueCount() ? mqueueAt(mqueueCount() - 1)->colour : 0; }
  void expectPlanOnSoftKeys(const char* distance) {
    EXPECT_EQ(valueText(3001), mhzText(vswrGet()->start));
    EXPECT_EQ(valueText(3002), mhzText(vswrGet()->stop));
    EXPECT_EQ(valueText(3003), distance);
  }
  Scenario s;
};

TEST_F(DtfScreen, EnteringShowsTheSweepsRangeOnTheSoftKeys) {
  s.key(KEY_MODE_DTF);
  s.passes(2);
  ASSERT_EQ(menuscCurrentMenuId(), 3000);
  ASSERT_GT(vswrGet()->span, 0u);
  expectPlanOnSoftKeys("30.00m");
  s.png("dtf-softkeys-on-entry");
}

// The reflection screen widens the shared span to 1000 MHz: 2 MHz steps
// resolve only 62 m, so a stop distance of 500 m becomes 62 m when DTF is
// entered, the keys and the panel say 62 and the message line says why.
TEST_F(DtfScreen, AWiderSpanPullsTheStopDistanceBackAndSaysSo) {
  s.key(KEY_MODE_DTF);
  ASSERT_EQ(enter(3000, 3003, "500"), 1);
  ASSERT_FLOAT_EQ(dtfGet()->fStopDistance, 500.0f);
  s.key(KEY_MODE_VSWR);
  ASSERT_EQ(enter(1000, 1004, "1000"), 1);
  ASSERT_EQ(vswrGet()->span, 1000000000u);
  mqueueClear();
  s.key(KEY_MODE_DTF);
  s.passes(3);
  const int limit = largestDistance(1000, 501);
  ASSERT_EQ(limit, 62);
  {
    const auto lock = dtfLock();  // the worker writes the limit
    EXPECT_EQ(dtfGet()->nDistanceLimit, unsigned(limit));
  }
  EXPECT_FLOAT_EQ(dtfGet()->fStopDistance, float(limit));
  EXPECT_STREQ(dtfGet()->szStopLabel, "62.0");
  expectPlanOnSoftKeys("62.00m");
  EXPECT_EQ(newestMessage(), std::string(errscGetText(167)) + " {500.0 -> 62.0 meter}");
  EXPECT_EQ(newestColour(), uiGetColor(COLOR_YELLOW));
  s.png("dtf-softkeys-after-span-change");
  // Entering again with nothing changed says nothing more.
  mqueueClear();
  s.key(KEY_MODE_VSWR);
  s.key(KEY_MODE_DTF);
  EXPECT_EQ(mqueueCount(), 0);
  expectPlanOnSoftKeys("62.00m");
}

// Inside DTF: fewer points make a coarser step; the distance key follows
// the pull-back at once. In feet the message speaks feet.
TEST_F(DtfScreen, FewerPointsPullTheStopDistanceBackOnTheKey) {
  s.key(KEY_MODE_DTF);
  ASSERT_EQ(enter(3000, 3003, "500"), 1);
  mqueueClear();
  ASSERT_EQ(activate(250, 254), 1);  // 126 points
  const int limit = largestDistance(vswrGet()->span / 1e6, 126);
  ASSERT_LT(limit, 500);
  EXPECT_FLOAT_EQ(dtfGet()->fStopDistance, float(limit));
  char key[32];
  std::snprintf(key, sizeof key, "%.2fm", double(limit));
  expectPlanOnSoftKeys(key);
  char said[64];
  std::snprintf(said, sizeof said, " {500.0 -> %.1f meter}", double(limit));
  EXPECT_EQ(newestMessage(), std::string(errscGetText(167)) + said);

  ASSERT_EQ(activate(3050, 3054), 1);  // feet
  ASSERT_EQ(enter(3000, 3003, "500"), 1);
  ASSERT_EQ(activate(250, 253), 1);  // 1001 points: nothing to pull back
  ASSERT_EQ(enter(3000, 3003, "2000"), 1);
  mqueueClear();
  ASSERT_EQ(activate(250, 254), 1);
  std::snprintf(said, sizeof said, " {2000.0 -> %.1f feet}", double(limit * DTF_FEET_PER_METRE));
  EXPECT_EQ(newestMessage(), std::string(errscGetText(167)) + said);
}

// A calibration that no longer holds for the board's temperature reads
// "Cal Off(T)" on the DTF panel, as on the reflection screen: the state text
// is as wide as that text, not as "Cal On".
TEST_F(DtfScreen, PanelShowsTheCalibrationTemperatureState) {
  vswrGet()->calValid[CAL_SET_REFLECTION] = 1;
  vswrGet()->calTemperature = 200;  // far above the board: every check fails
  s.key(KEY_MODE_DTF);
  s.passes(3);
  ASSERT_EQ(vswrCalState(), CAL_STATE_OFF_T);
  s.png("dtf-panel-cal-off-t");
  SDL_Surface* screen = uiGetBuffer();
  const std::uint32_t white = uiGetColor565(COLOR_WHITE);
  const int font = systemGetFont(5);
  constexpr int kX = 20, kTop = 63, kBottom = 77;
  int right = -1;
  for (int y = kTop; y <= kBottom; ++y)
    for (int x = kX; x < 110; ++x)  // the scale's "0.0" stands further right
      if (uiGetPixel(screen, x, y) == white) right = std::max(right, x);
  const int wide = kX + fontTextWidth(font, "Cal Off(T)", -1);
  const int narrow = kX + fontTextWidth(font, "Cal On", -1);
  ASSERT_GT(wide, narrow + 10);
  EXPECT_GT(right, narrow + 5);
  EXPECT_LE(right, wide);
}

TEST_F(DtfScreen, SetupItemOpensItsMenuWithItsConsoleLine) {
  s.key(KEY_MODE_DTF);
  testing::internal::CaptureStdout();
  const int result = activate(3000, 3006);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 1);
  EXPECT_NE(console.find("DTF_SETUP...\n\r"), std::string::npos) << console;
  EXPECT_EQ(menuscCurrentMenuId(), 3050);
}

}  // namespace
