// Keys, dial and the entry buffer on the booted analyzer.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "fixture.h"
#include "core/events.h"
#include "display/chart.h"
#include "device/device.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"

namespace {

// Text of the newest queued message, or an empty string while the queue is empty, since index n -
// 1 would then be -1.
std::string lastMessage() {
  const int n = mqueueCount();
  return n > 0 ? std::string(mqueueAt(n - 1)->text) : std::string();
}

TEST(EntryBuffer, HoldsFifteenCharactersAndReportsEmptyAsNull) {
  keypadBufClear();
  EXPECT_EQ(keypadBufGet(), nullptr);
  // The digits run 0 to 9 and then 0 to 4, which fills all fifteen places. An append answers 1
  // when the character was taken and -1 when the buffer is full.
  for (int i = 0; i < KEYPAD_BUF_MAX; ++i) EXPECT_EQ(keypadBufAppend(char('0' + i % 10)), 1);
  EXPECT_EQ(keypadBufAppend('9'), -1);
  EXPECT_STREQ(keypadBufGet(), "012345678901234");
  // Removing the final 4 frees one place, so the dot that follows is accepted and becomes the
  // fifteenth character.
  keypadBufBackspace();
  EXPECT_EQ(keypadBufLength(), KEYPAD_BUF_MAX - 1);
  EXPECT_EQ(keypadBufAppend('.'), 1);
  EXPECT_STREQ(keypadBufGet(), "01234567890123.");

  // A text that is too long is cut rather than refused: of these twenty characters the first
  // fifteen stay.
  keypadBufSet("12345678901234567890");
  EXPECT_STREQ(keypadBufGet(), "123456789012345");
  keypadBufClear();
  EXPECT_EQ(keypadBufLength(), 0);
  EXPECT_EQ(keypadBufGet(), nullptr);
  keypadBufBackspace();  // nothing to remove
  EXPECT_EQ(keypadBufLength(), 0);
}

using Keys = Booted;

// The multiple keys: hard function with the flag 1, their character with 0.
TEST_F(Keys, MultipleKeysOpenTheirMenuOrTypeTheirCharacter) {
  // The key, the menu its hard function opens and the character it types once the hard functions
  // are off.
  struct Case {
    std::uint8_t scancode;
    int menu;
    char typed;
  } const cases[] = {
      {KEY_7, 700, '7'}, {KEY_8, 600, '8'}, {KEY_4, 400, '4'}, {KEY_5, 300, '5'},
      {KEY_6, 500, '6'}, {KEY_3, 200, '3'}, {KEY_1, 950, '1'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.scancode));
    // Going home first keeps the menu opened by the previous key from deciding this round.
    menuscHome();
    keypadHardKeysOn();
    press(c.scancode);
    EXPECT_EQ(menuscCurrentMenuId(), c.menu);
    // The hard function must not type as well, so the buffer still reports empty.
    EXPECT_EQ(keypadBufGet(), nullptr);

    menuscHome();
    const int before = menuscCurrentMenuId();
    keypadHardKeysOff();
    press(c.scancode);
    EXPECT_EQ(menuscCurrentMenuId(), before);
    ASSERT_NE(keypadBufGet(), nullptr);
    EXPECT_EQ(std::string(keypadBufGet()), std::string(1, c.typed));
    // The next round expects an empty buffer after its hard function, so the typed character has
    // to go.
    keypadBufClear();
  }
  // Both characters land in one buffer, although together they are not yet a number: the keys
  // append without checking the format.
  keypadHardKeysOff();
  press(KEY_MINUS);
  press(KEY_DOT);
  EXPECT_STREQ(keypadBufGet(), "-.");
}

TEST_F(Keys, ModeKeysSwitchTheModeAndOpenItsRootMenu) {
  struct Case {
    std::uint8_t scancode;
    int object;
    int menu;
  } const cases[] = {
      {KEY_MODE_DTF, OBJECT_DTF, 3000},
      {KEY_MODE_CABLE, OBJECT_CABLE, 17000},
      {KEY_MODE_POWER, OBJECT_POWER, 18000},
      {KEY_MODE_VSWR, OBJECT_VSWR, 1000},
  };
  // The analyzer boots with VIEW_VSWR, so starting from VIEW_RL lets the checks after the loop
  // tell a restored view from the default one.
  vswrSetScaleType(VIEW_RL);
  // The order of the rows matters: the reflection key comes last, after the power key, so that the
  // loop ends back in the mode whose view is checked.
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.scancode));
    // Set anew in each round, because every one of the four keys has to clear it by itself.
    statusGet()->systemPageOn = 1;
    press(c.scancode);
    EXPECT_EQ(uiGetObject(), c.object);
    EXPECT_EQ(menuscCurrentMenuId(), c.menu);
    EXPECT_EQ(statusGet()->systemPageOn, 0u);
  }
  // The gain/loss selection kept the reflection view; the reflection key gave it back.
  EXPECT_EQ(statusGet()->savedReflView, VIEW_RL);
  EXPECT_EQ(vswrGet()->view, VIEW_RL);
}

TEST_F(Keys, RecalledTraceViewRefusesHardAndModeKeys) {
  // The mode key would otherwise select the DTF object, key 7 open menu 700 and the system key
  // menu 2000. Object and menu staying as booted shows that each was refused.
  statusGet()->recallView = 1;
  press(KEY_MODE_DTF);
  EXPECT_EQ(uiGetObject(), OBJECT_VSWR);
  EXPECT_EQ(lastMessage(), errscGetText(TEXT_KEY_REFUSED));
  EXPECT_EQ(mqueueAt(mqueueCount() - 1)->colour, uiGetColor(COLOR_RED));
  press(KEY_7);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  press(KEY_SYSTEM);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
}

TEST_F(Keys, SelectionMenusTakeOnlyModeAndUpperSoftKeys) {
  // The cable key's own root menu, 17000, is such a selection menu. Key 7 would open 700 from an
  // ordinary menu, while the mode key still gets through.
  press(KEY_MODE_CABLE);
  ASSERT_EQ(menuscCurrentMenuId(), 17000);
  press(KEY_7);
  EXPECT_EQ(menuscCurrentMenuId(), 17000);
  EXPECT_EQ(lastMessage(), errscGetText(TEXT_KEY_REFUSED));
  press(KEY_MODE_DTF);
  EXPECT_EQ(menuscCurrentMenuId(), 3000);
}

TEST_F(Keys, SoftKeyRunsTheItemOnlyInTheNormalState) {
  uiSetState(UI_STATE_MSGBOX);
  press(KEY_SOFT5);  // "Calibrate" of the reflection menu
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  uiSetState(UI_STATE_NORMAL);
  // Both keys wait before the pass begins. The first pass runs the soft key and opens menu 100,
  // and the second finds no key 7 left that could move on to 700.
  sim::board().pushKey(KEY_SOFT5);
  sim::board().pushKey(KEY_7);  // pressed during the action: dropped
  ASSERT_TRUE(mainPass(false));
  EXPECT_EQ(menuscCurrentMenuId(), 100);
  ASSERT_TRUE(mainPass(false));
  EXPECT_EQ(menuscCurrentMenuId(), 100);
}

TEST_F(Keys, EscWithNothingBehindOpensTheModeRootAndBeeps) {
  systemGet()->keySound = 1;
  // With the history emptied and no ESC menu named by the items, neither way back exists and the
  // root of the current mode, 1000, is the fallback.
  menuscHistoryInit();
  menuscSetCurrentByID(700);  // its items name no ESC menu
  const unsigned beeps = keypadBeepCount();
  press(KEY_ESC);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  // Exactly one beep: the refusal tone replaces the ordinary key sound instead of following it.
  EXPECT_EQ(keypadBeepCount(), beeps + 1);
  EXPECT_EQ(keypadLastBeep(), int(BEEP_REFUSE));
}

TEST_F(Keys, EscGoesBackAndIsRefusedWhileTyping) {
  press(KEY_7);
  ASSERT_EQ(menuscCurrentMenuId(), 700);
  // Switching the hard functions off means that a value is being typed. ESC then leaves the menu
  // alone, and the same key goes back to 1000 once they are on again.
  keypadHardKeysOff();
  press(KEY_ESC);
  EXPECT_EQ(menuscCurrentMenuId(), 700);
  keypadHardKeysOn();
  press(KEY_ESC);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
}

TEST_F(Keys, DialStepsTheSmithMarkerExceptInThePowerMeterMenu) {
  statusGet()->smithView = 1;
  statusGet()->smithMarkerPoint = 0;
  dial(false);
  EXPECT_EQ(statusGet()->smithMarkerPoint, 0);  // clamped at the first point
  // The dial and the step key move the marker by one point each, so it goes from 0 to 1 to 2.
  dial(true);
  press(KEY_STEP_UP);
  EXPECT_EQ(statusGet()->smithMarkerPoint, 2);
  // The last valid index is points - 1, and a further step up has to stay there.
  statusGet()->smithMarkerPoint = vswrGet()->points - 1;
  dial(true);
  EXPECT_EQ(statusGet()->smithMarkerPoint, vswrGet()->points - 1);

  ASSERT_EQ(menuscOpen(4000), 1);
  statusGet()->smithMarkerPoint = 5;
  dial(true);
  press(KEY_STEP_DOWN);
  EXPECT_EQ(statusGet()->smithMarkerPoint, 5);
  EXPECT_EQ(menuscCurrentMenuId(), 4000);
}

TEST_F(Keys, ViewKeyCyclesTheReflectionViewsAndTheDtfDisplay) {
  ASSERT_EQ(vswrGet()->view, VIEW_VSWR);
  // State after each press, starting from VIEW_VSWR with the Smith chart off. The chart counts as
  // a third view between VIEW_RL and VIEW_VSWR, so the fourth press repeats the first.
  const struct {
    int view;
    unsigned smith;
  } cycle[] = {{VIEW_RL, 0}, {VIEW_VSWR, 1}, {VIEW_VSWR, 0}, {VIEW_RL, 0}};
  for (const auto& step : cycle) {
    press(KEY_0);
    EXPECT_EQ(vswrGet()->view, step.view);
    EXPECT_EQ(statusGet()->smithView, step.smith);
  }
  // From VIEW_RL the first press turns the Smith chart on and the second turns it off, so the DTF
  // mode is entered without it.
  press(KEY_0);
  press(KEY_0);
  press(KEY_MODE_DTF);
  const int display = dtfGet()->nDisplay;
  press(KEY_0);
  EXPECT_NE(dtfGet()->nDisplay, display);
  EXPECT_EQ(statusGet()->smithView, 0u);
}

TEST_F(Keys, HoldKeyTogglesTheSweep) {
  // The state is read instead of assumed, so the test holds whichever way the analyzer boots.
  const bool held = vswrGetHold();
  press(KEY_MINUS);
  EXPECT_NE(vswrGetHold(), held);
  press(KEY_MINUS);
  EXPECT_EQ(vswrGetHold(), held);
}

TEST_F(Keys, BacklightKeyTakesTheTypedLevel) {
  // The key takes its level from the entry buffer and empties it, as the null check below shows.
  keypadBufSet("40");
  press(KEY_9);
  EXPECT_EQ(systemGet()->backlight, 40);
  EXPECT_EQ(lastMessage(), std::string(errscGetText(210)) + " 40%");
  // Queued in black, which the dark message line shows as white.
  EXPECT_EQ(mqueueAt(mqueueCount() - 1)->colour, uiGetColor(COLOR_WHITE));
  EXPECT_EQ(keypadBufGet(), nullptr);

  // 0 and 101 are out of range, 4x is not a plain number and -5 is negative. Each leaves the 40
  // set above in place, yet the buffer is emptied just as after a valid level.
  for (const char* refused : {"0", "101", "4x", "-5"}) {
    SCOPED_TRACE(refused);
    keypadBufSet(refused);
    press(KEY_9);
    EXPECT_EQ(systemGet()->backlight, 40);
    EXPECT_EQ(lastMessage(), errscGetText(212));
    EXPECT_EQ(keypadBufGet(), nullptr);
  }
}

TEST_F(Keys, SystemKeyOpensTheSystemPage) {
  // Leaves the root menu first, so the system key is tried from an ordinary menu, 700.
  press(KEY_7);
  press(KEY_SYSTEM);
  EXPECT_EQ(menuscCurrentMenuId(), 2000);
  EXPECT_EQ(statusGet()->systemPageOn, 1u);
  press(KEY_7);  // refused on the system page
  EXPECT_EQ(menuscCurrentMenuId(), 2000);
  EXPECT_EQ(lastMessage(), errscGetText(TEXT_KEY_REFUSED));
}

TEST_F(Keys, KeyWhileAsleepOnlyWakes) {
  // The first key is used up by waking and its menu does not open. The same key pressed again acts
  // normally.
  systemGet()->sleeping = 1;
  press(KEY_7);
  EXPECT_EQ(systemGet()->sleeping, 0);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  press(KEY_7);
  EXPECT_EQ(menuscCurrentMenuId(), 700);
}

TEST_F(Keys, GetKeyReturnsOneKeyAndDropsTheRest) {
  // Lambdas without captures convert to plain function pointers, so each row can carry its own
  // board call. The empty one stands for no input.
  struct Case {
    void (*push)();
    int expected;
  } const cases[] = {
      {[] { sim::board().pushKey(KEY_SOFT0); }, KEY_SOFT0},
      {[] { sim::board().pushDialPress(); }, KEY_ENTER},
      {[] { sim::board().pushDial(true); }, DIAL_UP},
      {[] { sim::board().pushDial(false); }, DIAL_DOWN},
      {[] {}, KEY_NONE},
  };
  for (const Case& c : cases) {
    c.push();
    // Starting from 0 proves that the call writes -1 to both coordinates, even when no key was
    // waiting.
    int x = 0, y = 0;
    EXPECT_EQ(keypadGetKey(&x, &y), c.expected);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
  }
  // One call returns the first key and throws away the second, so the next call finds nothing.
  // Null pointers are accepted for the coordinates.
  sim::board().pushKey(KEY_1);
  sim::board().pushKey(KEY_2);
  EXPECT_EQ(keypadGetKey(nullptr, nullptr), KEY_1);
  EXPECT_EQ(keypadGetKey(nullptr, nullptr), KEY_NONE);
}

// A quit a dialog reads is recorded for the main loop and read as the stop
// result, ahead of the keys behind it; the main loop then ends, once.
TEST_F(Keys, DialogsHandTheQuitToTheMainLoop) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  // SDL_PushEvent returns 0 when an event filter took the event, so the quit is recorded at once
  // and does not enter the SDL queue.
  ASSERT_EQ(SDL_PushEvent(&quit), 0);
  sim::board().pushKey(KEY_1);
  EXPECT_EQ(keypadGetKey(nullptr, nullptr), EVENT_STOP);
  EXPECT_TRUE(eventStopRequested());
  EXPECT_EQ(keypadGetKey(nullptr, nullptr), EVENT_STOP) << "every later read too";
  EXPECT_FALSE(keypadWaitEsc());
  EXPECT_EQ(eventPump(), EVENT_STOP);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(mainPass(false));
  EXPECT_FALSE(mainPass(false));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("terminated!\r"), std::string::npos);
  // The first and the last occurrence are the same one, so the second pass ended without printing
  // the line again.
  EXPECT_EQ(out.find("terminated!\r"), out.rfind("terminated!\r"));
}

TEST_F(Keys, DiscardingEventsKeepsTheQuit) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  sim::board().pushKey(KEY_1);
  devhalReadKey();
  // The quit arrives before the discard, which may throw away waiting input but must not reset the
  // recorded stop.
  ASSERT_EQ(SDL_PushEvent(&quit), 0);
  keypadDiscardEvents();
  EXPECT_TRUE(eventStopRequested());
}

TEST_F(Keys, WaitEscStopsOnEsc) {
  // True means keep waiting, so a loop around this call ends on the first false.
  EXPECT_TRUE(keypadWaitEsc());
  sim::board().pushKey(KEY_ESC);
  EXPECT_FALSE(keypadWaitEsc());
}

// The calibration key opens the sequence: the open step's connection picture
// fills the chart, the bias tee goes off, and the sequence reads the ESC
// queued behind the key itself, going back to the frequency menu.
TEST_F(Keys, CalibrationKeyShowsTheStepAndLeavesOnEsc) {
  systemGet()->biasTeeOn = 0;
  // The sequence runs inside the pass on this thread, so the ESC has to be queued beforehand; no
  // later line could press it.
  sim::board().pushKey(KEY_CAL);
  sim::board().pushKey(KEY_ESC);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(mainPass(false));
  const std::string out = testing::internal::GetCapturedStdout();
  savePng("cal_prompt.png");
  EXPECT_NE(out.find("BIASTEE OFF"), std::string::npos) << out;
  EXPECT_EQ(mainProcessEvent(), 0) << "the sequence took the ESC";
  // The picture's light background where the chart is black.
  SDL_Surface* back = uiGetBuffer();
  // A point three pixels inside the lower left corner of the chart. The low five bits are the blue
  // part of a 565 pixel, at most 31, so a value above 20 is bright.
  const std::uint32_t corner = uiGetPixel(back, CHART_X + 3, CHART_Y + CHART_H - 3);
  EXPECT_GT(corner & 0x1F, 20u) << std::hex << corner;
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

// Measure key on the open step: the standard is measured, then ESC (pressed
// once the sweep is over) leaves from the short step.
TEST_F(Keys, CalibrationKeyMeasuresTheOpenStandard) {
  // The thread below waits for this flag to change, so it has to start at 0.
  ASSERT_EQ(vswrGet()->standardDone[STD_OPEN], 0);
  sim::board().pushKey(KEY_CAL);
  sim::board().pushKey(KEY_SOFT0);
  // The pass blocks this thread until the sequence ends, so the ESC comes from a second one. After
  // 120 seconds it is pressed even without a measurement, so that a failure shows in the checks
  // instead of as a hang.
  std::thread finger([] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (vswrGet()->standardDone[STD_OPEN] == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Leaves the sequence time to move on from the finished sweep to the short step.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim::board().pushKey(KEY_ESC);
  });
  testing::internal::CaptureStdout();
  const bool passed = mainPass(false);
  const std::string out = testing::internal::GetCapturedStdout();
  finger.join();
  // Asserted only after the join: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the whole program.
  ASSERT_TRUE(passed);
  savePng("cal_short_step.png");
  EXPECT_EQ(vswrGet()->standardDone[STD_OPEN], 1);
  EXPECT_NE(out.find("vswr_open.csv"), std::string::npos);
  EXPECT_EQ(vswrGet()->standardDone[STD_SHORT], 0);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

TEST_F(Keys, CalibrationKeyIsRefusedInZeroSpan) {
  // The span of 0 must be accepted first, or the key would start the sequence instead of answering
  // with text 431.
  ASSERT_TRUE(vswrSetSpanFREQ(0) >= 0);
  press(KEY_CAL);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  EXPECT_EQ(lastMessage(), errscGetText(431));
}

}  // namespace
