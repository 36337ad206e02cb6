// A technician at the keys: the sweep from the frequency menu, the number of
// points, the measurement views, a full one-port calibration, a setting kept
// across a restart, the factory reset and the service menus.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/global.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "services/errorscript.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "services/msgqueue.h"
#include "menuact_support.h"
#include "sim/instrument.h"
#include "support/scenario.h"

namespace {

// Drives the simulated analyzer from its keypad: keys are queued, passes of the main loop consume
// them, and the tests look at the menu, the sweep, the settings and saved files. Items are pressed
// by their position in the current menu, which indexes this table. The menu that holds an item
// must therefore be open before enter or press is called, and many tests assert the menu number
// first for that reason.
constexpr std::uint8_t kSoftKeys[6] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4, KEY_SOFT5};

int menu() { return menuscCurrentMenuId(); }
std::uint32_t mhzHz(double mhz) { return std::uint32_t(mhz * 1e6 + 0.5); }

class AtTheKeys : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  // The soft key of an item in the current menu, then the value and Enter for its box.
  void enter(int itemId, const std::string& typed) {
    // softKeyOf gives -1 for an item outside the current menu, which is no valid index here. The
    // value and Enter are queued behind the soft key, so they are waiting when the box opens.
    s.queueKey(kSoftKeys[softKeyOf(menu(), itemId)]);
    s.queueText(typed);
    s.queueKey(KEY_ENTER);
    s.passes(2);
  }
  void press(int itemId) { s.key(kSoftKeys[softKeyOf(menu(), itemId)]); }
  // Passes until the sweep has measured every point again.
  void sweep() {
    vswrRequestRestart();
    // Lets the restart take effect before the count is read; a finished sweep's old count would
    // end the loop below at once.
    s.passes(3);
    // The limit of 400 passes turns a stalled sweep into a failed expectation instead of a hang.
    for (int i = 0; i < 400 && vswrGet()->pointsMeasured < vswrGet()->points - 1; ++i) s.passes();
  }
  Scenario s;
};

TEST_F(AtTheKeys, SweepFromTheFrequencyMenu) {
  ASSERT_EQ(menu(), 1000);
  // Each entry builds on the one before. Centre 900 keeps the 1000 MHz span and so moves the start
  // to 400.
  enter(1001, "500");
  EXPECT_EQ(vswrGet()->start, mhzHz(500));
  enter(1002, "1500");
  EXPECT_EQ(vswrGet()->stop, mhzHz(1500));
  enter(1003, "900");
  EXPECT_EQ(vswrGet()->centre, mhzHz(900));
  EXPECT_EQ(vswrGet()->start, mhzHz(400));
  enter(1004, "100.5");
  EXPECT_EQ(vswrGet()->span, mhzHz(100.5));
  EXPECT_EQ(menu(), 1000);
  EXPECT_EQ(valueText(1004), "100.50MHz");
  s.passes(2);
  s.png("menuact-sweep-entered");
}

TEST_F(AtTheKeys, OutOfRangeStartShowsItsRangeInRed) {
  const std::uint32_t start = vswrGet()->start;
  enter(1001, "10");
  EXPECT_EQ(vswrGet()->start, start);
  ASSERT_GT(mqueueCount(), 0);
  const stMQUEUEMSG* m = mqueueAt(mqueueCount() - 1);
  // Looks for the range alone, since the words before it come from the error script.
  EXPECT_NE(std::string(m->text).find("{25MHz <= Frequency <= 4000MHz}"), std::string::npos) << m->text;
  EXPECT_EQ(m->colour, uiGetColor(COLOR_RED));
  s.passes(1);
  s.png("menuact-start-refused");
}

TEST_F(AtTheKeys, NumberOfPoints) {
  s.key(KEY_3);
  ASSERT_EQ(menu(), 200);
  press(201);
  EXPECT_EQ(vswrGet()->points, 501);
  press(204);
  EXPECT_EQ(vswrGet()->points, 61);
  EXPECT_EQ(menu(), 200);
}

TEST_F(AtTheKeys, MeasurementViewsOfTheGainLossMenu) {
  s.key(KEY_MODE_CABLE);
  ASSERT_EQ(menu(), 17000);
  press(17002);
  EXPECT_EQ(uiGetObject(), OBJECT_IGAIN);
  EXPECT_EQ(vswrGet()->view, VIEW_GAIN);
  EXPECT_EQ(menu(), 17100);
  s.passes(2);
  s.png("menuact-insertion-gain");
  // Item 17001 is not in the menu now open, so the mode key goes back to 17000 first.
  s.key(KEY_MODE_CABLE);
  press(17001);
  EXPECT_EQ(uiGetObject(), OBJECT_CABLE);
  EXPECT_EQ(vswrGet()->view, VIEW_CABLE);
  EXPECT_EQ(menu(), 17010);
  s.passes(2);
  s.png("menuact-cable-loss");
}

TEST_F(AtTheKeys, OnePortCalibrationThenA2To1Load) {
  // The range is set before calibrating, so the standards are measured over the frequencies that
  // are checked later.
  enter(1001, "800");
  enter(1002, "900");
  s.key(KEY_SOFT5);  // Calibrate
  ASSERT_EQ(menu(), 100);
  const char* standards[3] = {"open", "short", "load"};
  for (int k = 0; k < 3; ++k) {
    // Each standard must be connected before its key is pressed: open for 101, short for 102, load
    // for 103.
    ASSERT_TRUE(sim::board().setDevice(standards[k]));
    press(101 + k);
  }
  EXPECT_EQ(vswrCalState(), CAL_STATE_ON);
  ASSERT_TRUE(sim::board().setDevice("load vswr=2"));
  // Readings taken before the 2:1 load was connected must not be judged.
  sweep();
  const stVSWR* v = vswrGet();
  for (int i = 0; i < v->points; i += 25) EXPECT_NEAR(v->vswr[i], 2.0, 0.05) << "point " << i;
  s.passes(2);
  s.png("menuact-calibrated-2to1");
}

TEST_F(AtTheKeys, KeySoundIsKeptAcrossARestart) {
  s.key(KEY_SYSTEM);
  ASSERT_EQ(menu(), 2000);
  const std::uint8_t before = systemGet()->keySound;
  press(2002);
  EXPECT_NE(systemGet()->keySound, before);
  ASSERT_TRUE(s.reboot());
  EXPECT_NE(systemGet()->keySound, before);
  // Choice 0 is sound on, so the restored item has to agree with the restored setting.
  EXPECT_EQ(menuscFindItem(2002)->valueIndex, systemGet()->keySound ? 0 : 1);
}

TEST_F(AtTheKeys, FactoryResetAfterConfirming) {
  // Gives the reset a file to delete and a non-default setting to undo.
  s.root().writeText("/korvale/save/screen/old.jpg", "x");
  systemGet()->dateFormat = 2;
  s.key(KEY_SYSTEM);
  press(2007);  // More
  ASSERT_EQ(menu(), 2100);
  // Cancelled: nothing changes.
  s.queueKey(kSoftKeys[softKeyOf(2100, 2114)]);
  // KEY_SOFT5 declines and KEY_SOFT0 confirms. The answer is queued together with the item's key
  // because the question reads it while the item runs.
  s.queueKey(KEY_SOFT5);
  s.passes(2);
  EXPECT_EQ(systemGet()->dateFormat, 2);
  EXPECT_TRUE(s.root().exists("/korvale/save/screen/old.jpg"));
  s.queueKey(kSoftKeys[softKeyOf(2100, 2114)]);
  s.queueKey(KEY_SOFT0);
  s.passes(2);
  EXPECT_EQ(systemGet()->dateFormat, 0);
  EXPECT_EQ(vswrGet()->points, 251);
  EXPECT_FALSE(s.root().exists("/korvale/save/screen/old.jpg"));
  // Shows that the default was also stored, not just set in memory.
  ASSERT_TRUE(s.reboot());
  EXPECT_EQ(systemGet()->dateFormat, 0);
}

TEST_F(AtTheKeys, ServiceMenusThroughTheirAccessCodes) {
  // The number lies above the 4000 MHz limit and opens a service menu instead of moving the
  // centre; the span entry below does the same for another menu.
  enter(1003, "5876.43");
  ASSERT_EQ(menu(), 10000);
  const bool logging = vswrGetDiagnosticLogging();
  press(10006);
  EXPECT_NE(vswrGetDiagnosticLogging(), logging);
  // The second press puts logging back as it was.
  press(10006);
  s.key(KEY_MODE_VSWR);
  ASSERT_EQ(menu(), 1000);
  enter(1004, "58047");
  ASSERT_EQ(menu(), 20000);
  EXPECT_EQ(statusGet()->serviceMode, 1u);
  enter(20003, "30");
  // One entry must reach both the settings record and the limit the measurement uses.
  EXPECT_FLOAT_EQ(systemGet()->lowerLimit, 30.0f);
  EXPECT_FLOAT_EQ(vswrGetLowerLimit(), 30.0f);
  s.passes(2);
  s.png("menuact-service-menu");
}

}  // namespace
