// Calibrations on the booted analyzer: the progress box of the sweeps and of
// the all-band calibration, the keys while the all-band calibration runs,
// and the RF path each calibration gives back to its mode.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

#include "app/mainloop.h"
#include "core/events.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "menuact/menuact_support.h"
#include "services/progress.h"
#include "sim/instrument.h"
#include "support/scenario.h"

namespace {

constexpr std::uint32_t kRfControl = 0xF1600010, kAtt1 = 1u << 16, kAtt2 = 1u << 17;
constexpr std::uint8_t kSoftKeys[6] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4, KEY_SOFT5};
// Where the calibrations draw their progress box; the bar starts 14, 51 inside it.
constexpr int kBoxX = 250, kBoxY = 200;

// The event pump as the calibration sees it: the percent shown and the
// screen state at every run; a key or a picture at chosen runs.
struct Watch {
  static inline std::vector<float> percent;
  static inline std::vector<int> state;
  static inline std::vector<std::pair<int, std::uint8_t>> keys;
  static inline int pictureAt = -1;
  static inline std::string picture;
  static inline Scenario* scenario = nullptr;
  // The bar at 100 and at 125 pixels when the picture was taken.
  static inline bool barAtPicture[2] = {false, false};

  static void reset() {
    percent.clear();
    state.clear();
    keys.clear();
    pictureAt = -1;
  }
  static int pump() {
    const int run = int(percent.size());
    percent.push_back(prgsPercent());
    state.push_back(uiGetState());
    for (const auto& k : keys)
      if (k.first == run) sim::board().pushKey(k.second);
    if (run == pictureAt && scenario) {
      scenario->png(picture);
      for (int i = 0; i < 2; ++i)
        barAtPicture[i] = uiGetPixel(uiGetBuffer(), kBoxX + 14 + 100 + 25 * i, kBoxY + 51 + 10) ==
                          uiGetColor565(COLOR_BLUE);
    }
    return mainProcessEvent();
  }
};

class Calibrate : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.booted()) << s.console();
    Watch::reset();
    Watch::scenario = &s;
    eventSetPump(Watch::pump);
    sim::board().setKeyPacing(false);
  }
  void TearDown() override { Watch::scenario = nullptr; }
  std::uint32_t rf() const { return sim::board().registerValue(kRfControl); }
  bool barBlueAt(int dx) const {
    return uiGetPixel(uiGetBuffer(), kBoxX + 14 + dx, kBoxY + 51 + 10) == uiGetColor565(COLOR_BLUE);
  }
  Scenario s;
};

double share(int done, int total) { return 100.0 * done / total; }

// The bar moves on every 9th point: a reflection sweep counts 1001 points,
// an insertion-gain standard two sweeps of 1001 as one run of 2002.
TEST_F(Calibrate, SweepProgressCountsThePointsOfTheStandard) {
  Watch::pictureAt = 500;
  Watch::picture = "calibrate-sweep-progress";
  vswrCalPrompt(0, 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(vswrCalOpen(), 1);
  ASSERT_EQ(Watch::percent.size(), 1001u) << "the event pump runs on every point";
  EXPECT_NEAR(Watch::percent[0], 0.0, 1e-4);
  EXPECT_NEAR(Watch::percent[500], share(495, 1001), 1e-3);
  EXPECT_NEAR(Watch::percent[1000], share(999, 1001), 1e-3);
  EXPECT_FLOAT_EQ(prgsPercent(), 100.0f) << "the standard ends at 100 %";
  for (int state : Watch::state) ASSERT_EQ(state, UI_STATE_CAL) << "keys are inert during the sweep";

  uiSetObject(OBJECT_IGAIN);
  Watch::reset();
  ASSERT_EQ(vswrCalShort(), 1);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(Watch::percent.size(), 2002u);
  EXPECT_NEAR(Watch::percent[500], share(495, 2002), 1e-3);
  EXPECT_NEAR(Watch::percent[1001 + 500], share(1001 + 495, 2002), 1e-3);
  EXPECT_FLOAT_EQ(prgsPercent(), 100.0f);
}

// The picture taken halfway: the box over the open standard's prompt, its
// bar filled to 495 of 1001 points of its 228 pixels (112).
TEST_F(Calibrate, PictureOfASweepWithItsProgressBar) {
  Watch::pictureAt = 500;
  Watch::picture = "calibrate-sweep-progress";
  vswrCalPrompt(0, 1);
  testing::internal::CaptureStdout();
  ASSERT_EQ(vswrCalOpen(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Watch::barAtPicture[0]);
  EXPECT_FALSE(Watch::barAtPicture[1]);
  EXPECT_TRUE(barBlueAt(226)) << "full at the end";
}

// Items 101-103 and the calibration key give the mode its path back: the
// reflection path has ATT2 on, which the standards' sweeps switched off.
TEST_F(Calibrate, CalibrationsGiveTheModeItsPathBack) {
  ASSERT_NE(rf() & kAtt2, 0u) << "the reflection path";
  menuscOpen(100);
  s.queueKey(kSoftKeys[softKeyOf(100, 101)]);
  s.passes(2);
  EXPECT_EQ(vswrGet()->standardDone[STD_OPEN], 1);
  EXPECT_NE(rf() & kAtt2, 0u) << "after item 101";
  EXPECT_EQ(rf() & kAtt1, 0u);
  EXPECT_FALSE(sim::board().path().twoPort);

  s.key(KEY_MODE_VSWR);
  vswrGet()->standardDone[STD_OPEN] = 0;
  s.queueKey(KEY_CAL);
  s.queueKey(KEY_SOFT0);  // measure the open standard
  // ESC once the sweep is over: it leaves the sequence at the short step.
  std::thread finger([] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (vswrGet()->standardDone[STD_OPEN] == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim::board().pushKey(KEY_ESC);
  });
  s.passes(2);
  finger.join();
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  EXPECT_NE(rf() & kAtt2, 0u) << "after the calibration key";
}

// A short standard clears the DTF context's parameter state, as a parameter change does.
TEST_F(Calibrate, ShortStandardResetsTheDtfState) {
  dtfGet()->status2 = 7;
  testing::internal::CaptureStdout();
  ASSERT_EQ(vswrCalShort(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(dtfGet()->status2, 0);
}

// The all-band calibration owns the keys like the saved-screen viewer: a soft
// key does nothing, ESC cancels without leaving the menu; afterwards the
// screen state and the reflection path come back.
TEST_F(Calibrate, AllBandCalibrationShowsItsBoxAndTakesOnlyEsc) {
  vswrSetHold(true);
  vswrGet()->currentPoint = 1;  // no settling pause per point
  const std::string before = s.root().readText("/korvale/vswr_all_open.dat");
  menuscOpen(20100);
  Watch::keys = {{3, KEY_SOFT0}, {6, KEY_ESC}};
  Watch::pictureAt = 5;
  Watch::picture = "calibrate-all-band-progress";
  s.queueKey(kSoftKeys[softKeyOf(20100, 20101)]);
  s.passes(2);
  ASSERT_GE(Watch::state.size(), 7u);
  EXPECT_LE(Watch::state.size(), 8u) << "ESC ended it";
  for (int state : Watch::state) EXPECT_EQ(state, UI_STATE_ACTION);
  // One look for keys every 10 points, each after a redraw of the box: run k
  // comes with 10 k + 9 points measured.
  EXPECT_NEAR(Watch::percent[5], share(59, ALLBAND_RECORDS), 1e-3);
  EXPECT_EQ(menuscCurrentMenuId(), 20100) << "ESC only cancelled";
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
  EXPECT_EQ(s.root().readText("/korvale/vswr_all_open.dat"), before);
  EXPECT_NE(rf() & kAtt2, 0u);
  EXPECT_EQ(s.console().find("0 SAVE r"), s.console().rfind("0 SAVE r")) << "no second all-band run";
}

// The two-port waiting step measures nothing and runs the bar to 100 %.
TEST_F(Calibrate, TwoPortWaitingStepRunsTheBar) {
  vswrCalPrompt(3, 1);
  const unsigned before = prgsRedraws();
  EXPECT_EQ(vswrCalTwoPortWait(), 1);
  EXPECT_EQ(prgsRedraws() - before, 112u + 1u) << "every 9th of 1001 rounds, then the full bar";
  EXPECT_FLOAT_EQ(prgsPercent(), 100.0f);
}

}  // namespace
