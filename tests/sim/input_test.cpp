// The desktop's keyboard and mouse as the instrument's keys, dial and touch
// panel: what the host's SDL event filter turns each event into.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/display.h"
#include "platform/host/input.h"
#include "sim/instrument.h"

namespace {

// Builds SDL events by hand, passes them to platform::hostInputFilter and checks what reaches the
// simulated board's key queue and the touch panel. Keys and dial steps come back through
// nextRecord as 16-byte records, read behind the command byte that stays at the front of the
// buffer, while touches are read from the panel's own driver. The filter returns 0 for an event it
// uses up and 1 for one that SDL should still queue. Board and panel are shared by the tests, so
// leftovers have to be cleared before records are counted. The last two tests skip SDL and drive
// the key queue and the tap queue directly.
std::array<std::uint8_t, 16> nextRecord() {
  std::uint8_t buf[17] = {0x03};
  std::array<std::uint8_t, 16> r{};
  EXPECT_EQ(sim::board().driver().read(buf, 16, sizeof buf), 16);
  std::copy(buf + 1, buf + 17, r.begin());
  return r;
}

SDL_Event key(SDLKey sym, bool down = true) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = sym;
  return e;
}

// SDL reports the wheel as buttons too, so this also builds wheel steps. Coordinates are narrowed
// to SDL's unsigned 16-bit fields and must not be negative.
SDL_Event button(int which, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = std::uint8_t(which);
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.x = std::uint16_t(x);
  e.button.y = std::uint16_t(y);
  return e;
}

class Input : public ::testing::Test {
 protected:
  // A key or touch left by an earlier test would upset the counts and the untouched readings
  // expected below.
  void SetUp() override { sim::board().reset(); sim::touchPanel().release(); }
};

TEST_F(Input, KeysBecomeKeyRecords) {
  // Some host keys share a scancode: both Enter keys give 0x30, Escape and Backspace both give
  // 0x34.
  const std::pair<SDLKey, std::uint8_t> cases[] = {
      {SDLK_F1, 0x00},  {SDLK_F2, 0x01},     {SDLK_F5, 0x04},        {SDLK_F6, 0x52},  {SDLK_F11, 0x42},
      {SDLK_0, 0x14},   {SDLK_1, 0x31},      {SDLK_5, 0x22},         {SDLK_9, 0x13},   {SDLK_KP7, 0x11},
      {SDLK_PERIOD, 0x24}, {SDLK_MINUS, 0x20}, {SDLK_RETURN, 0x30},  {SDLK_KP_ENTER, 0x30},
      {SDLK_ESCAPE, 0x34}, {SDLK_BACKSPACE, 0x34}, {SDLK_c, 0x10},   {SDLK_PAGEDOWN, 0x40},
      {SDLK_PAGEUP, 0x41},
  };
  for (auto [sym, scancode] : cases) {
    SDL_Event e = key(sym);
    EXPECT_EQ(platform::hostInputFilter(&e), 0) << sym;
    // Exactly one record also proves that the release in the previous round queued nothing, since
    // nextRecord had emptied the queue.
    ASSERT_EQ(sim::board().pendingKeys(), 1u) << sym;
    const auto r = nextRecord();
    EXPECT_EQ(r[0], 0) << sym;
    EXPECT_EQ(r[1], scancode) << sym;
    SDL_Event up = key(sym, false);
    EXPECT_EQ(platform::hostInputFilter(&up), 0);
  }
  SDL_Event other = key(SDLK_z);
  EXPECT_EQ(platform::hostInputFilter(&other), 0);  // no key of the instrument, but not the board's keyboard
  EXPECT_EQ(sim::board().pendingKeys(), 0u);
}

TEST_F(Input, WheelAndArrowsTurnTheDial) {
  SDL_Event events[] = {button(SDL_BUTTON_WHEELUP, true, 10, 10), button(SDL_BUTTON_WHEELUP, false, 10, 10),
                        button(SDL_BUTTON_WHEELDOWN, true, 10, 10), key(SDLK_RIGHT), key(SDLK_LEFT),
                        button(SDL_BUTTON_MIDDLE, true, 10, 10)};
  for (auto& e : events) EXPECT_EQ(platform::hostInputFilter(&e), 0);
  // Six events give five records, because the release of the wheel button adds none. Wheel up and
  // the right arrow share 0x0B, wheel down and the left arrow share 0x0A.
  const std::uint8_t expected[] = {0x0B, 0x0A, 0x0B, 0x0A, 0x0D};
  ASSERT_EQ(sim::board().pendingKeys(), std::size(expected));
  for (std::uint8_t dir : expected) {
    const auto r = nextRecord();
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[4], dir);
  }
}

// The analyzer turns raw panel readings into pixels with its calibration;
// with the default one a click must land where it was made.
TEST_F(Input, LeftButtonTouchesThePanelWhereClicked) {
  // Raw readings at the calibration points: x 0 and 645 belong to pixels 15 and 785, y 91 and -364
  // to pixels 15 and 465, so raw y falls as the pixel row grows.
  const double cal[4] = {0, 91, 645, -364};
  const int points[][2] = {{15, 15}, {400, 240}, {785, 465}, {700, 100}};
  for (auto& pt : points) {
    SDL_Event down = button(SDL_BUTTON_LEFT, true, pt[0], pt[1]);
    EXPECT_EQ(platform::hostInputFilter(&down), 0);
    std::int16_t s[4] = {};
    ASSERT_EQ(sim::touchPanel().driver().read(s, sizeof s), 8);
    EXPECT_EQ(s[0], 1);
    // Pixel 400 corresponds to raw 322.5. A whole reading of 322 gives 322 * 770 / 645 + 15 =
    // 399.4, which is why one pixel of tolerance is needed.
    const double x = (s[1] - cal[0]) * 770.0 / (cal[2] - cal[0]) + 15;
    const double y = (s[2] - cal[1]) * 450.0 / (cal[3] - cal[1]) + 15;
    EXPECT_NEAR(x, pt[0], 1.0);
    EXPECT_NEAR(y, pt[1], 1.0);
    SDL_Event up = button(SDL_BUTTON_LEFT, false, pt[0], pt[1]);
    EXPECT_EQ(platform::hostInputFilter(&up), 0);
    EXPECT_EQ(sim::touchPanel().driver().read(s, sizeof s), -1);
  }
  // Below the panel (the rest of the 800 x 600 mode) nothing is touched.
  SDL_Event below = button(SDL_BUTTON_LEFT, true, 400, 550);
  EXPECT_EQ(platform::hostInputFilter(&below), 1);
  std::int16_t s[4] = {};
  EXPECT_EQ(sim::touchPanel().driver().read(s, sizeof s), -1);
}

TEST_F(Input, MotionPassesAndDragsTheTouch) {
  SDL_Event down = button(SDL_BUTTON_LEFT, true, 100, 100);
  platform::hostInputFilter(&down);
  SDL_Event move{};
  move.type = SDL_MOUSEMOTION;
  move.motion.state = SDL_BUTTON(SDL_BUTTON_LEFT);
  move.motion.x = 300;
  move.motion.y = 100;
  // The motion moves the touch and is still passed on, unlike the button press, which is used up.
  EXPECT_EQ(platform::hostInputFilter(&move), 1);
  std::int16_t s[4] = {};
  ASSERT_EQ(sim::touchPanel().driver().read(s, sizeof s), 8);
  EXPECT_NEAR(s[1] * 770.0 / 645 + 15, 300, 1.0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(platform::hostInputFilter(&quit), 1);
}

TEST_F(Input, InstalledWhenTheDisplayStarts) {
  testing::internal::CaptureStdout();
  platform::displayStarted();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(SDL_GetEventFilter(), &platform::hostInputFilter);
  EXPECT_EQ(printed, platform::hostKeyMap());
  // SDL keeps one filter for the whole process, so it is taken out again for the tests that
  // follow.
  SDL_SetEventFilter(nullptr);
}

}  // namespace

namespace {

// Paced keys reach the analyzer one per drain, as keys pressed one after
// another; unpaced, one drain takes them all.
TEST(KeyPacing, OneRecordPerDrainWhenPaced) {
  auto drain = [] {
    int records = 0;
    // The read that yields no record ends the drain. With pacing on, such a read falls between one
    // key and the next.
    std::uint8_t buf[17] = {0x03};
    while (sim::board().driver().read(buf, 16, sizeof buf) == 16) ++records;
    return records;
  };
  sim::board().reset();
  for (std::uint8_t k : {0x31, 0x32, 0x30}) sim::board().pushKey(k);
  EXPECT_EQ(drain(), 3);
  sim::board().setKeyPacing(true);
  for (std::uint8_t k : {0x31, 0x32, 0x30}) sim::board().pushKey(k);
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(drain(), 1);
  EXPECT_EQ(drain(), 0);
  sim::board().reset();
}

}  // namespace

namespace {

// Queued taps come one after another, each lifted before the next begins.
TEST(TouchTaps, QueuedTapsArePressedThenLiftedInTurn) {
  sim::TouchPanel& panel = sim::touchPanel();
  panel.release();
  panel.queueTap(10, 20, 2, 1);
  panel.queueTap(30, 40, 1, 1);
  std::int16_t s[4];
  std::vector<int> seen;
  for (int i = 0; i < 7; ++i) seen.push_back(panel.driver().read(s, sizeof s) == 8 ? s[1] : -1);
  // The first tap is down for two reads and up for one, the second down for one and up for one.
  // That makes five reads, and the last two find an idle panel.
  EXPECT_EQ(seen, (std::vector<int>{10, 10, -1, 30, -1, -1, -1}));
  EXPECT_EQ(panel.pendingTaps(), 0u);
}

}  // namespace
