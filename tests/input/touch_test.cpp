// Touch regions, the conversion of raw samples and the calibration screen.
#include <chrono>
#include <cstdlib>
#include <cmath>
#include <thread>

#include "fixture.h"
#include "measure/vswr.h"
#include "menu/menuact.h"
#include "menu/msgbox.h"
#include "platform/host/input.h"

namespace {

TEST(TouchRegions, BordersDoNotHit) {
  // The borders themselves lie outside. Soft key 0 hits from x 651 to 799 and y 33 to 104, and
  // misses at 650, 800, 32 and 105. Each soft key is 73 pixels high, so key 5 has its upper border
  // at 32 + 5 * 73 = 397 and hits from 398.
  struct Case {
    int region, x, y;
    bool hit;
  } const cases[] = {
      {TOUCH_SOFTKEY0, 651, 33, true},     {TOUCH_SOFTKEY0, 650, 50, false},
      {TOUCH_SOFTKEY0, 700, 32, false},    {TOUCH_SOFTKEY0, 799, 104, true},
      {TOUCH_SOFTKEY0, 800, 60, false},    {TOUCH_SOFTKEY0, 700, 105, false},
      {TOUCH_SOFTKEY0 + 5, 700, 398, true}, {TOUCH_SOFTKEY0 + 5, 700, 397, false},
      {TOUCH_MARKER, 138, 66, true},       {TOUCH_MARKER, 137, 200, false},
      {TOUCH_MARKER, 636, 394, true},      {TOUCH_MARKER, 300, 395, false},
      {TOUCH_KEYBOARD, 31, 206, true},     {TOUCH_KEYBOARD, 630, 300, false},
      {TOUCH_MSGBOX0, 384, 190, true},     {TOUCH_MSGBOX0, 452, 190, false},
      {TOUCH_LISTBOX, 51, 110, true},      {TOUCH_LISTBOX, 100, 315, false},
      {TOUCH_SOFTKEY_CODE0 + 2, 700, 180, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(touchHit(touchRegion(c.region), c.x, c.y), c.hit) << c.region << " " << c.x << "," << c.y;
  for (int k = 0; k < 4; ++k) EXPECT_FALSE(touchHit(touchRegion(TOUCH_MODE0 + k), 0, 0));
}

TEST(TouchRegions, MessageBoxAndSoftKeyCodes) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(touchProcessMsgBox(400, 200), KEY_SOFT0);
  EXPECT_EQ(touchProcessMsgBox(430, 220), KEY_SOFT1);
  EXPECT_EQ(touchProcessMsgBox(450, 250), KEY_ESC);
  EXPECT_EQ(touchProcessMsgBox(10, 10), 0);
  testing::internal::GetCapturedStdout();
  // Only the listed regions are tried, and the answer is the key code, not the place in the list:
  // a hit on the third entry gives KEY_SOFT5.
  const int regions[] = {TOUCH_SOFTKEY_CODE0, TOUCH_SOFTKEY_CODE0 + 1, TOUCH_SOFTKEY_CODE0 + 5};
  EXPECT_EQ(touchProcessSoftKeys(700, 110, regions, 3), KEY_SOFT1);
  EXPECT_EQ(touchProcessSoftKeys(700, 400, regions, 3), KEY_SOFT5);
  EXPECT_EQ(touchProcessSoftKeys(700, 200, regions, 3), 0);  // soft key 2 not asked for
}

using Touch = Booted;

// A click on the desktop reaches the program at the pixel clicked: exactly
// in y, and in x within the panel's resolution (645 raw steps over 770
// pixels leave some columns between two readings).
TEST_F(Touch, DesktopClickLandsOnThePixelClicked) {
  // The filter returns 0 because it swallows the mouse event and turns it into a panel sample,
  // which touchRead then converts back to pixels. The panel is released after each read so that
  // one click cannot be taken for the next.
  auto click = [](int x, int y) {
    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = Uint16(x);
    down.button.y = Uint16(y);
    EXPECT_EQ(platform::hostInputFilter(&down), 0);
    stTOUCH t{-1, -1};
    EXPECT_EQ(touchRead(&t), 1);
    sim::touchPanel().release();
    return t;
  };
  for (int x = 0; x < UI_SCREEN_W; x += 7) {
    const stTOUCH t = click(x, 240);
    EXPECT_LE(std::abs(t.x - x), 1) << x;
    EXPECT_EQ(t.y, 240);
  }
  for (int y = 0; y < UI_SCREEN_H; y += 3) EXPECT_EQ(click(400, y).y, y) << y;
  // These are the two calibration targets, 15 + 770 = 785 and 15 + 450 = 465. The conversion is
  // anchored there, so x has to be exact too.
  for (const auto& target : {std::pair<int, int>{15, 15}, {785, 465}}) {
    const stTOUCH t = click(target.first, target.second);
    EXPECT_EQ(t.x, target.first);
    EXPECT_EQ(t.y, target.second);
  }
  // The last click was released, so there is no touch to report, and a null pointer is accepted.
  EXPECT_EQ(touchRead(nullptr), -1);
}

TEST_F(Touch, DegenerateCalibrationNeverDivides) {
  // Equal corners make the raw span zero on both axes. The conversion then answers with the first
  // target, 15, 15, whatever the reading.
  for (int i = 0; i < 4; ++i) systemGet()->touchCal[i] = 100;
  const stTOUCH t = touchConvert(300, 200);
  EXPECT_EQ(t.x, 15);
  EXPECT_EQ(t.y, 15);
}

// Wild readings stay off the panel instead of wrapping onto a soft key.
TEST_F(Touch, ReadingsFarOffThePanelHitNothing) {
  // The extremes of a 16-bit reading are held one pixel outside the screen, at its width and
  // height or at -1. Raw y falls as the pixel y grows, so the lowest y reading ends up below the
  // bottom edge.
  const stTOUCH far = touchConvert(32767, -32768);
  EXPECT_EQ(far.x, UI_SCREEN_W);
  EXPECT_EQ(far.y, UI_SCREEN_H);
  const stTOUCH near = touchConvert(-32768, 32767);
  EXPECT_EQ(near.x, -1);
  EXPECT_EQ(near.y, -1);
  for (int r = 0; r < TOUCH_REGIONS; ++r) EXPECT_FALSE(touchHit(touchRegion(r), far.x, far.y)) << r;
}

// Raw reading the default calibration maps to the pixel.
std::pair<int, int> rawOf(int x, int y) {
  // The corners are stored as x, y of the left top target and then x, y of the right bottom one.
  // With 40, 120, 700, -300 the pixel 400, 240 gives 385 * 660 / 770 + 40 = 370 and 225 * -420 /
  // 450 + 120 = -90.
  const std::int16_t* c = systemGet()->touchCal;
  return {int(std::lround((x - 15) * double(c[2] - c[0]) / 770 + c[0])),
          int(std::lround((y - 15) * double(c[3] - c[1]) / 450 + c[1]))};
}

TEST_F(Touch, SoftKeyTouchRunsTheItem) {
  // The y is 427, 30 pixels below the upper border of soft key 5 at 397, and x 700 is well inside
  // the column.
  const auto raw = rawOf(700, 32 + 73 * 5 + 30);  // soft key 5: "Calibrate"
  sim::touchPanel().tap(raw.first, raw.second, 10);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(mainPass(false));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("touch index = 5\n\r"), std::string::npos);
  EXPECT_EQ(menuscCurrentMenuId(), 100);
}

// Item 2041 switches the panel off: a touch is not read (it stays waiting in
// the panel) until the item switches it on again.
TEST_F(Touch, PanelSwitchedOffIsNotRead) {
  const int menu = menuscCurrentMenuId();
  testing::internal::CaptureStdout();
  // The item toggles: this call sets the setting to 1, and the second one below brings it back to
  // 0.
  menuActFunction(2041);
  ASSERT_EQ(systemGet()->setting2041, 1);
  const auto raw = rawOf(700, 32 + 73 * 5 + 30);  // soft key 5
  sim::touchPanel().tap(raw.first, raw.second, 10);
  // The tap is already waiting, so -1 here comes from the switch and not from an idle panel.
  EXPECT_EQ(touchRead(nullptr), -1);
  ASSERT_TRUE(mainPass(false));
  EXPECT_EQ(menuscCurrentMenuId(), menu);
  menuActFunction(2041);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(systemGet()->setting2041, 0);
  stTOUCH t{};
  EXPECT_EQ(touchRead(&t), 1);
  // Only y is compared, since the coarser raw steps in x may shift that pixel by one.
  EXPECT_EQ(t.y, 32 + 73 * 5 + 30);
}

TEST_F(Touch, MarkerAndListPositions) {
  // 137 is the left border of the marker region and its width counts as 500 steps, so an offset of
  // 250 means half the points: a sweep of 501 would give 250 after the fraction is cut.
  stTOUCH p{static_cast<std::int16_t>(137 + 250), 200};
  EXPECT_EQ(touchActMarkerMove(&p, 0), int(250 * (vswrGet()->points / 500.0)));
  // Rows are 20 pixels high from y 110, so 175 gives 65 / 20, which is row 3.
  p = stTOUCH{100, 110 + 3 * 20 + 5};
  testing::internal::CaptureStdout();
  EXPECT_EQ(touchActListBox(&p, 0), 3);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "list pos 3\r\n");
  // The bottom strip of the region (y 310-314) is still the tenth row.
  for (std::int16_t y : {310, 314}) {
    p = stTOUCH{100, y};
    testing::internal::CaptureStdout();
    // At 310 the division gives 200 / 20 = 10, one past the last row, so the result has to be held
    // at 9.
    EXPECT_EQ(touchActListBox(&p, 0), 9) << y;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "list pos 9\r\n");
  }
}

TEST_F(Touch, KeyboardTouchTypesDeletesTogglesAndAccepts) {
  keypadBufClear();
  // A point five pixels inside the cell, clear of its borders.
  auto cell = [](int row, int col) {
    return stTOUCH{std::int16_t(VKEY_X + col * VKEY_CELL_W + 5), std::int16_t(VKEY_Y + row * VKEY_CELL_H + 5)};
  };
  testing::internal::CaptureStdout();
  stTOUCH p = cell(0, 0);
  const int code = vkeyCode(0, 0);
  // A character cell returns its code and also types it into the entry buffer.
  EXPECT_EQ(touchActVrKey(&p, 0), code);
  EXPECT_EQ(keypadBufLength(), 1);
  // The delete cell returns 0, as nothing was typed, and takes the character away again.
  p = cell(3, 8);
  EXPECT_EQ(touchActVrKey(&p, 0), 0);
  EXPECT_EQ(keypadBufLength(), 0);
  const int caseBefore = systemGet()->keyboardCase;
  p = cell(3, 7);
  EXPECT_EQ(touchActVrKey(&p, 0), 0);
  EXPECT_NE(systemGet()->keyboardCase, caseBefore);
  p = cell(3, 9);
  EXPECT_EQ(touchActVrKey(&p, 0), TOUCH_VRKEY_ACCEPT);
  int row = -1, col = -1;
  // The cursor follows the touch, so it rests on the accept cell touched last.
  vkeyGetCursor(&row, &col);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(col, 9);
  testing::internal::GetCapturedStdout();
}

// Calibration: the test presses the two targets one after the other.
class Calibration : public Booted {
 protected:
  // Runs touchCalibrate with one tap per target and returns its result, leaving the printed text
  // in output. The first tap is waiting before the call.
  int calibrate(std::pair<int, int> first, std::pair<int, int> second) {
    sim::touchPanel().tap(first.first, first.second, 5);
    // The calibration blocks this thread, so the second tap comes from another one. The delay
    // keeps it from replacing the first before that has been read.
    std::thread finger([second] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      sim::touchPanel().tap(second.first, second.second, 5);
    });
    testing::internal::CaptureStdout();
    const int result = touchCalibrate();
    output = testing::internal::GetCapturedStdout();
    // Joined before returning, so the thread cannot touch the panel during a later step or the
    // teardown.
    finger.join();
    return result;
  }
  std::string output;
};

TEST_F(Calibration, StoresTwoDistinctCorners) {
  // Raw y runs downwards from 120 to -300, so a negative span has to be accepted as well as a
  // positive one.
  EXPECT_EQ(calibrate({40, 120}, {700, -300}), 1);
  savePng("touch_cal_second.png");
  const std::int16_t* c = systemGet()->touchCal;
  EXPECT_EQ(c[0], 40);
  EXPECT_EQ(c[1], 120);
  EXPECT_EQ(c[2], 700);
  EXPECT_EQ(c[3], -300);
  EXPECT_NE(output.find("Left Top touchAvg = 40, 120\n\r"), std::string::npos);
  EXPECT_NE(output.find("Rigth Bottom touchAvg = 700, -300\n\r"), std::string::npos);
  // The corners are also written to the options file below the test root, not just kept in memory.
  EXPECT_TRUE(root.exists("/korvale/system_opt.dat"));
}

TEST_F(Calibration, RefusesTwoTapsAtOnePlace) {
  // Copied by value: a pointer to touchCal would show the new values and the comparison could not
  // fail.
  const std::int16_t before[4] = {systemGet()->touchCal[0], systemGet()->touchCal[1], systemGet()->touchCal[2],
                                  systemGet()->touchCal[3]};
  // Two equal taps would leave both raw spans at zero, so the calibration answers 0 and keeps the
  // old corners.
  EXPECT_EQ(calibrate({300, 100}, {300, 100}), 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(systemGet()->touchCal[i], before[i]) << i;
  // Readings still land where they did.
  const stTOUCH t = touchConvert(std::int16_t(before[0]), std::int16_t(before[1]));
  EXPECT_EQ(t.x, 15);
  EXPECT_EQ(t.y, 15);
}

TEST_F(Calibration, EscAbandons) {
  const std::int16_t x0 = systemGet()->touchCal[0];
  // Queued before the call, which does not return until it gets a press or ESC.
  sim::board().pushKey(KEY_ESC);
  testing::internal::CaptureStdout();
  EXPECT_EQ(touchCalibrate(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(systemGet()->touchCal[0], x0);
  // Abandoning must also give the normal state back, since soft keys do not run their items in a
  // message box state.
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

TEST_F(Calibration, FirstTargetOnScreen) {
  // The first target shows until a press or ESC; ESC right away leaves it drawn.
  sim::board().pushKey(KEY_ESC);
  testing::internal::CaptureStdout();
  touchCalibrate();
  testing::internal::GetCapturedStdout();
  savePng("touch_cal_first.png");
  // The screen centre shows the plain white background, while 15, 15, the pixel the first corner
  // is calibrated to, is covered by the black target.
  EXPECT_EQ(uiGetPixel(uiGetBuffer(), 400, 240), uiGetColor565(COLOR_WHITE));
  EXPECT_EQ(uiGetPixel(uiGetBuffer(), 15, 15), uiGetColor565(COLOR_BLACK));
}

}  // namespace
