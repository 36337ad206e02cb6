// A technician at the instrument: root menus from the mode keys, submenus
// and ESC, a start frequency typed into the input box, a cancelled input, a
// file name typed by touch on the on-screen keyboard, a red message on the
// message line, and the instrument falling asleep and woken by a key.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "core/global.h"
#include "menu/settings.h"
#include "display/chart.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "services/msgqueue.h"
#include "sim/instrument.h"
#include "support/scenario.h"

namespace {

constexpr std::uint32_t kBacklightRegister = 0xF1600008;

int menu() { return menuscCurrentMenuId(); }

// Centre pixel of an on-screen keyboard cell.
void keyboardCell(int row, int col, int* x, int* y) {
  *x = VKEY_X + col * VKEY_CELL_W + VKEY_CELL_W / 2;
  *y = VKEY_Y + row * VKEY_CELL_H + VKEY_CELL_H / 2;
}

class Operate : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

TEST_F(Operate, ModeKeysOpenTheRootMenusAndEscWalksBack) {
  struct Case {
    std::uint8_t key;
    int menu;
  };
  const Case cases[] = {{KEY_MODE_DTF, 3000}, {KEY_MODE_CABLE, 17000}, {KEY_MODE_POWER, 18000}, {KEY_MODE_VSWR, 1000}};
  for (const Case& c : cases) {
    s.key(c.key);
    EXPECT_EQ(menu(), c.menu) << int(c.key);
  }
  EXPECT_EQ(uiGetObject(), OBJECT_VSWR);
  s.key(KEY_MODE_DTF);
  EXPECT_EQ(uiGetObject(), OBJECT_DTF);
  s.key(KEY_MODE_VSWR);

  // "Calibrate" (soft key 5 of the frequency menu) opens its submenu; ESC returns.
  s.key(KEY_SOFT5);
  EXPECT_EQ(menu(), 100);
  s.png("scenario-calibrate-menu");
  s.key(KEY_ESC);
  EXPECT_EQ(menu(), 1000);
  // The system key opens the system menu with its information page.
  s.key(KEY_SYSTEM);
  EXPECT_EQ(menu(), 2000);
  EXPECT_EQ(statusGet()->systemPageOn, 1u);
  s.passes(2);
  s.png("scenario-system-page");
  s.key(KEY_MODE_VSWR);
  EXPECT_EQ(menu(), 1000);
  EXPECT_EQ(statusGet()->systemPageOn, 0u);
}

TEST_F(Operate, TypedStartFrequencyIsConfirmedAndACancelChangesNothing) {
  ASSERT_EQ(menu(), 1000);
  // Soft key 0 (Start) opens the input box; the digits and Enter are read by the box.
  s.queueKey(KEY_SOFT0);
  s.queueText("300");
  s.queueKey(KEY_ENTER);
  s.passes(2);
  EXPECT_EQ(vswrGet()->start, 300000000u);
  EXPECT_EQ(keypadHardKeys(), true);

  // Typed, then ESC clears the typing and a second ESC closes the box.
  s.queueKey(KEY_SOFT0);
  s.queueText("500");
  s.queueKey(KEY_ESC);
  s.queueKey(KEY_ESC);
  s.passes(2);
  EXPECT_EQ(vswrGet()->start, 300000000u);
  EXPECT_EQ(keypadHardKeys(), true);
  EXPECT_EQ(menu(), 1000);
}

TEST_F(Operate, RefusedStartShowsARedMessageOnTheMessageLine) {
  s.queueKey(KEY_SOFT0);
  s.queueText("5");
  s.queueKey(KEY_ENTER);
  s.passes(2);
  EXPECT_NE(vswrGet()->start, 5000000u);
  ASSERT_GT(mqueueCount(), 0);
  const stMQUEUEMSG* newest = mqueueAt(mqueueCount() - 1);
  EXPECT_EQ(newest->colour, uiGetColor(COLOR_RED));
  s.png("scenario-red-message");
  int red = 0;
  for (int y = 451; y < 471; ++y)
    for (int x = 11; x < 645; ++x) red += uiGetPixel(uiGetBuffer(), x, y) == uiGetColor565(COLOR_RED);
  EXPECT_GT(red, 20) << "the red text is drawn on the message line";
}

TEST_F(Operate, FileNameTypedOnTheOnScreenKeyboardByTouch) {
  // The keyboard starts in the stored case (lower). Save menu (hard key 8), then a touch on "Screen" (soft key 2) asks for the name.
  // The screenshot starts from the last name entered; soft key 2 of the box clears it.
  s.root().writeText("/korvale/lastmsgbox.dat", std::string(8, '\0') + "OLD" + std::string(497, '\0'));
  s.key(KEY_8);
  ASSERT_EQ(menu(), 600);
  int x = 0, y = 0;
  s.queueTap(725, 32 + 73 * 2 + 36);  // the "Screen" soft key, touched
  s.queueTap(725, 32 + 73 * 2 + 36);  // soft key 2 of the save box: clear
  const int cells[][2] = {{1, 2}, {3, 7}, {1, 3}, {2, 0}, {0, 0}};  // e, CAPs, R A 1
  for (const auto& c : cells) {
    keyboardCell(c[0], c[1], &x, &y);
    s.queueTap(x, y);
  }
  keyboardCell(3, 9, &x, &y);  // DONE
  s.queueTap(x, y);
  s.passes(3);
  EXPECT_TRUE(s.root().exists("/korvale/save/screen/eRA1.jpg")) << s.console();
  EXPECT_STREQ(lastMsgBoxGet()->name, "eRA1");
  EXPECT_EQ(systemGet()->keyboardCase, 1);  // the case key was kept
  const std::string jpeg = s.root().readText("/korvale/save/screen/eRA1.jpg");
  ASSERT_GT(jpeg.size(), 1000u);
  EXPECT_EQ(jpeg.substr(0, 3), std::string("\xFF\xD8\xFF"));
}

TEST_F(Operate, FallsAsleepAndAKeyWakesIt) {
  static std::int64_t now = 5000000;
  systemSetSleepClock([] { return now; }, [](unsigned) {});
  ASSERT_GT(systemSetBacklight(50), 0);
  systemGet()->sleepTime = 60;
  systemWake();
  now += 61;
  s.passes(2);
  EXPECT_EQ(systemGet()->sleeping, 1);
  EXPECT_EQ(systemGet()->backlight, 10);
  EXPECT_EQ(sim::board().registerValue(kBacklightRegister), std::uint32_t(systemBacklightCode(10)));
  EXPECT_FALSE(sim::board().awake());

  // The first key only wakes: the menu stays.
  s.key(KEY_MODE_DTF);
  EXPECT_EQ(systemGet()->sleeping, 0);
  EXPECT_EQ(systemGet()->backlight, 50);
  EXPECT_EQ(sim::board().registerValue(kBacklightRegister), std::uint32_t(systemBacklightCode(50)));
  EXPECT_TRUE(sim::board().awake());
  EXPECT_EQ(menu(), 1000);
  s.key(KEY_MODE_DTF);
  EXPECT_EQ(menu(), 3000);
  systemSetSleepClock(nullptr, nullptr);
}

// The backlight key asks for the level: typed, or stepped with the dial.
TEST_F(Operate, BacklightKeyAsksForTheLevel) {
  ASSERT_GT(systemSetBacklight(50), 0);
  s.queueKey(KEY_9);
  s.queueDial(true, 2);
  s.queueKey(KEY_ENTER);
  s.passes(2);
  EXPECT_EQ(systemGet()->backlight, 70);
  EXPECT_EQ(sim::board().registerValue(kBacklightRegister), std::uint32_t(systemBacklightCode(70)));
  s.queueKey(KEY_9);
  s.queueText("35");
  s.queueKey(KEY_ENTER);
  s.passes(2);
  EXPECT_EQ(systemGet()->backlight, 35);
  // Cancelled: the level stays.
  s.queueKey(KEY_9);
  s.queueKey(KEY_ESC);
  s.passes(2);
  EXPECT_EQ(systemGet()->backlight, 35);
  EXPECT_EQ(keypadHardKeys(), true);
}

// The view key walks the reflection views: return loss, the Smith chart,
// VSWR again.
TEST_F(Operate, ViewKeyShowsReturnLossThenTheSmithChart) {
  s.key(KEY_0);
  EXPECT_EQ(vswrGet()->view, VIEW_RL);
  s.passes(8);
  s.png("scenario-return-loss");
  s.key(KEY_0);
  EXPECT_EQ(statusGet()->smithView, 1u);
  s.passes(8);
  s.png("scenario-smith");
  s.key(KEY_0);
  EXPECT_EQ(vswrGet()->view, VIEW_VSWR);
  EXPECT_EQ(statusGet()->smithView, 0u);
}

// The calibration key's step prompt: the connection picture fills the chart
// and its instruction lines are drawn on it.
TEST_F(Operate, CalibrationPromptShowsTheConnectionPicture) {
  vswrCalPrompt(1, 0);
  s.png("scenario-cal-prompt-short");
  SDL_Surface* back = uiGetBuffer();
  // The picture's light background where the chart was black.
  const std::uint32_t corner = uiGetPixel(back, CHART_X + 3, CHART_Y + CHART_H - 3);
  EXPECT_GT(corner & 0x1F, 20u) << std::hex << corner;
  int ink = 0;
  for (int y = CHART_Y + CHART_H - 46; y < CHART_Y + CHART_H; ++y)
    for (int x = CHART_X; x < CHART_X + 300; ++x) ink += uiGetPixel(back, x, y) == uiGetColor565(COLOR_BLACK);
  EXPECT_GT(ink, 100) << "instruction lines";
}

}  // namespace
