// The program is asked to end (the desktop's quit, SIGTERM) while a modal
// loop runs inside a key action: the loop leaves at once, the menus outlive
// it, and the main loop ends through its quit path.
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/events.h"
#include "app/mainloop.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "menuact/menuact_support.h"
#include "platform/process.h"
#include "sim/instrument.h"
#include "support/scenario.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint8_t kSoftKeys[6] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4, KEY_SOFT5};

enum class Stop { Quit, Signal };

// Where the stop arrives: after `pumps` runs of the event pump inside the
// loop, the desktop's quit is queued or SIGTERM raised. A loop that never
// leaves gets ESC keys after a while, so that a failure is not a hang.
struct Stopper {
  static inline int pumps = 0;
  static inline int countdown = 0;
  static inline Stop how = Stop::Quit;
  static inline Clock::time_point stoppedAt{};
  static inline bool stopped = false;
  static inline int afterStop = 0;

  static int pump() {
    if (!stopped && ++pumps >= countdown) {
      stopped = true;
      stoppedAt = Clock::now();
      if (how == Stop::Signal) {
        std::raise(SIGTERM);
      } else {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    } else if (stopped && ++afterStop % 200 == 0) {
      sim::board().pushKey(KEY_ESC);
    }
    return mainProcessEvent();
  }
};

struct StopCase {
  const char* what;
  int menu, item;  // the soft key of this item starts the loop
  int pumps;       // pump runs inside the loop before the stop
  Stop how;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.what; }

class StopDuringModalLoop : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.booted()) << s.console();
    platform::watchStopSignals();
  }
  Scenario s;
};

TEST_P(StopDuringModalLoop, LeavesAtOnceAndTheMainLoopEnds) {
  const StopCase& c = GetParam();
  if (c.item == 702) {
    // A saved screen for the viewer: the save box takes the proposed name.
    std::vector<unsigned char> record(508, 0);
    const std::string name = "VIEW1";
    std::copy(name.begin(), name.end(), record.begin() + 8);
    s.root().writeFile("/korvale/lastmsgbox.dat", record);
    s.queueKey(KEY_SOFT0);
    ASSERT_EQ(activate(600, 602), 1);
  }
  menuscOpen(c.menu);
  const int key = softKeyOf(c.menu, c.item);
  ASSERT_GE(key, 0) << c.what;
  Stopper::pumps = 0;
  Stopper::countdown = c.pumps;
  Stopper::how = c.how;
  Stopper::stopped = false;
  Stopper::afterStop = 0;
  eventSetPump(Stopper::pump);
  vswrGet()->currentPoint = 1;  // the all-band points without the first point's settling pause
  s.queueKey(kSoftKeys[key]);
  if (c.item == 702) s.queueKey(KEY_ENTER);  // the file list picks the saved screen
  bool ended = false;
  for (int pass = 0; pass < 5 && !ended; ++pass) ended = !s.passes(1);
  const auto leftAfter = Clock::now() - Stopper::stoppedAt;
  ASSERT_TRUE(Stopper::stopped) << c.what << ": the loop never pumped";
  EXPECT_TRUE(ended) << c.what;
  EXPECT_EQ(Stopper::afterStop, 0) << c.what << ": the loop went on pumping after the stop";
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(leftAfter).count(), 2000) << c.what;
  EXPECT_NE(s.console().find("terminated!\r"), std::string::npos) << c.what;
  EXPECT_EQ(s.console().find("terminated!\r"), s.console().rfind("terminated!\r")) << "said once";
  // The menus are whole until the teardown, and the loop gave the keys back.
  ASSERT_NE(menuscGetCurrent(), nullptr) << c.what;
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL) << c.what;
  EXPECT_FALSE(s.passes(1)) << "the loop stays ended";
}

INSTANTIATE_TEST_SUITE_P(
    Loops, StopDuringModalLoop,
    ::testing::Values(StopCase{"open standard sweep", 100, 101, 300, Stop::Quit},
                      StopCase{"short standard sweep, SIGTERM", 100, 102, 300, Stop::Signal},
                      StopCase{"saved-screen viewer", 700, 702, 5, Stop::Quit},
                      StopCase{"touch calibration", 2030, 2042, 5, Stop::Quit},
                      StopCase{"touch calibration, SIGTERM", 2030, 2042, 5, Stop::Signal},
                      StopCase{"all-band calibration", 20100, 20101, 3, Stop::Quit}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return "Case" + std::to_string(info.index); });

class StopAtTheKeys : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

// The calibration key: a quit during the open standard's sweep ends the
// sequence too, which would otherwise wait at the next step's prompt.
TEST_F(StopAtTheKeys, QuitDuringTheCalibrationKeysSweep) {
  Stopper::pumps = 0;
  Stopper::countdown = 300;
  Stopper::how = Stop::Quit;
  Stopper::stopped = false;
  Stopper::afterStop = 0;
  eventSetPump(Stopper::pump);
  s.queueKey(KEY_CAL);
  s.queueKey(KEY_SOFT0);
  bool ended = false;
  for (int pass = 0; pass < 5 && !ended; ++pass) ended = !s.passes(1);
  ASSERT_TRUE(Stopper::stopped);
  EXPECT_TRUE(ended);
  EXPECT_EQ(Stopper::afterStop, 0);
  EXPECT_EQ(vswrGet()->standardDone[STD_OPEN], 0) << "the sweep was left, not finished";
  EXPECT_NE(s.console().find("terminated!\r"), std::string::npos);
  EXPECT_EQ(menuscCurrentMenuId(), 1000) << "the sequence went back from its menu";
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

// A quit that a dialog reads (the calibration prompt waiting for its key) is
// not lost: the sequence leaves and the main loop ends.
TEST_F(StopAtTheKeys, QuitWhileTheCalibrationPromptWaits) {
  std::atomic<bool> done{false};
  std::thread desktop([&] {
    // The prompt reads keys from the board: once the calibration key was taken, the quit arrives.
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (sim::board().pendingKeys() != 0 && Clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // A sequence that never leaves is let go, so that the failure is no hang.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    if (!done) sim::board().pushKey(KEY_ESC);
  });
  s.queueKey(KEY_CAL);
  const auto start = Clock::now();
  bool ended = false;
  for (int pass = 0; pass < 5 && !ended; ++pass) ended = !s.passes(1);
  done = true;
  const auto took = Clock::now() - start;
  desktop.join();
  EXPECT_TRUE(ended);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 4000);
  EXPECT_NE(s.console().find("terminated!\r"), std::string::npos);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
}

}  // namespace
