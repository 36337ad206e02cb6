// Automatic sleep on the simulated board: the dimming steps, the board's
// sleep switch, the sweep hold and the wake-up, with a clock the test moves.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/global.h"
#include "menu/settings.h"
#include "device/device.h"
#include "measure/vswr.h"
#include "services/rtc.h"
#include "sim/instrument.h"
#include "support/testroot.h"

namespace {

// Logged writes carry this address low byte first, as 08 00 60 F1, the pattern backlightWrites()
// looks for.
constexpr std::uint32_t kBacklightRegister = 0xF1600008u;

std::int64_t _now = 0;
// Each pause of the dimming: its length and the level it holds.
struct Pause {
  unsigned ms;
  int level;
};
std::vector<Pause> _pauses;

std::int64_t fakeNow() { return _now; }
// Returns at once, so no test really waits. It notes the level at the moment of the pause, so a
// level set only after its pause would give a wrong list.
void fakePause(unsigned ms) { _pauses.push_back({ms, systemGet()->backlight}); }

bool boardAsleepCommandSent() {
  // The search covers the log back to its last clearLog(), so a sleep in an earlier case would
  // still count if the log were not cleared in between.
  for (const auto& c : sim::board().log())
    if (c.write && c.bytes == std::vector<std::uint8_t>{0x03, 0x1B, 0x00}) return true;
  return false;
}

std::size_t backlightWrites() {
  std::size_t n = 0;
  for (const auto& c : sim::board().log())
    if (c.write && c.bytes.size() == 9 && c.bytes[0] == 0x0E && c.bytes[1] == 0x08 && c.bytes[2] == 0x00 && c.bytes[3] == 0x60 && c.bytes[4] == 0xF1) ++n;
  return n;
}

class Sleep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(devhalInit(), 1);
    _now = 1000000;
    _pauses.clear();
    systemSetSleepClock(fakeNow, fakePause);
    systemGet()->sleeping = 0;
    systemGet()->sleepTime = 60;
    vswrSetHold(false);
  }
  void TearDown() override {
    systemSetSleepClock(nullptr, nullptr);
    systemGet()->sleeping = 0;
    vswrSetHold(false);
    devhalClose();
  }
  TestRoot root;
};

// Each case runs one full cycle: key, idle, dimming, sleep, wake-up. The level drops by ten per
// pause while it is above ten, so 55 gives 45, 35, 25, 15, 5. From 50 it lands on 10 exactly and
// one more pause repeats that 10; from 5 there is no step at all.
TEST_F(Sleep, DimsInStepsOfTenSleepsAndWakesToTheOldLevel) {
  struct Case {
    int level;
    std::vector<int> levelsAtPauses;
    int final;
    std::uint32_t finalCode;
  };
  const Case cases[] = {
      {50, {40, 30, 20, 10, 10}, 10, 6},
      {55, {45, 35, 25, 15, 5}, 5, 6},
      {100, {90, 80, 70, 60, 50, 40, 30, 20, 10, 10}, 10, 6},
      {5, {}, 5, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ASSERT_GT(systemSetBacklight(c.level), 0);
    EXPECT_EQ(systemWake(), 0);  // a key: the idle time starts now
    _pauses.clear();
    const std::int64_t keyAt = _now;

    _now = keyAt + 60;  // idle exactly the sleep time: still awake
    EXPECT_EQ(systemSleepCheck(), 1);
    EXPECT_TRUE(sim::board().awake());

    // Sleep needs more than sleepTime: 61 s is the first whole second past the limit. The console
    // line holds the time now, the time of the key and their difference.
    _now = keyAt + 61;
    testing::internal::CaptureStdout();
    EXPECT_EQ(systemSleepCheck(), -1);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("sleep 1000061,1000000,61\r\n"), std::string::npos) << console;

    std::vector<int> levels;
    for (const Pause& p : _pauses) {
      EXPECT_EQ(p.ms, 300u);
      levels.push_back(p.level);
    }
    EXPECT_EQ(levels, c.levelsAtPauses);
    EXPECT_EQ(systemGet()->backlight, c.final);
    EXPECT_EQ(sim::board().registerValue(kBacklightRegister), c.finalCode);
    EXPECT_EQ(systemGet()->sleeping, 1);
    EXPECT_EQ(systemGet()->savedBacklight, c.level);
    EXPECT_FALSE(sim::board().awake());
    EXPECT_TRUE(boardAsleepCommandSent());
    EXPECT_TRUE(vswrGetHold());

    // Asleep, later frames change nothing.
    const std::size_t writes = backlightWrites();
    _now += 500;
    EXPECT_EQ(systemSleepCheck(), -1);
    // The idle time is now 561 s, yet a sleeping instrument must not dim again.
    EXPECT_EQ(backlightWrites(), writes);

    testing::internal::CaptureStdout();
    EXPECT_EQ(systemWake(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("sleep exit!\r"), 0u);
    EXPECT_EQ(systemGet()->backlight, c.level);
    EXPECT_EQ(sim::board().registerValue(kBacklightRegister), std::uint32_t(systemBacklightCode(c.level)));
    EXPECT_TRUE(sim::board().awake());
    EXPECT_FALSE(vswrGetHold());
    EXPECT_EQ(systemGet()->sleeping, 0);
    EXPECT_EQ(systemSleepCheck(), 1);  // the idle time started again at the wake-up
    sim::board().clearLog();
    // The next case's systemWake() takes this as its key time, so the expected console numbers
    // hold for every case.
    _now = 1000000;
  }
}

TEST_F(Sleep, SleepTimeZeroNeverDims) {
  ASSERT_EQ(systemSetBacklight(50), 12);
  systemGet()->sleepTime = 0;
  EXPECT_EQ(systemWake(), 0);
  const std::size_t writes = backlightWrites();
  // With sleepTime 0 the check returns -1, the same value as when asleep, so the state itself has
  // to be tested below.
  for (std::int64_t later : {61, 3600, 86400 * 30}) {
    _now = 1000000 + later;
    EXPECT_EQ(systemSleepCheck(), -1);
  }
  EXPECT_TRUE(_pauses.empty());
  EXPECT_EQ(backlightWrites(), writes);
  EXPECT_EQ(systemGet()->backlight, 50);
  EXPECT_EQ(systemGet()->sleeping, 0);
  EXPECT_TRUE(sim::board().awake());
  EXPECT_FALSE(vswrGetHold());
}

TEST_F(Sleep, IdleTimeCountsFromTheFirstFrame) {
  // No key since start-up: the first frame must not find the instrument idle
  // since the epoch.
  ASSERT_EQ(systemSetBacklight(50), 12);
  // Counted from zero, the idle time would be 1000000 s and this check would already put the
  // instrument to sleep.
  EXPECT_EQ(systemSleepCheck(), 1);
  _now += 60;
  EXPECT_EQ(systemSleepCheck(), 1);
  _now += 1;
  EXPECT_EQ(systemSleepCheck(), -1);
  EXPECT_FALSE(sim::board().awake());
}

TEST_F(Sleep, SettingTheClockWakesTheInstrument) {
  ASSERT_EQ(systemSetBacklight(70), 14);
  EXPECT_EQ(systemWake(), 0);
  _now += 61;
  ASSERT_EQ(systemSleepCheck(), -1);
  ASSERT_FALSE(sim::board().awake());
  // No systemWake() here: rtcSet() itself has to end the sleep, bring back level 70 and restart
  // the idle time, which stood at 61 s.
  ASSERT_EQ(rtcSet(2030, 1, 2, 3, 4, 5), 1);
  EXPECT_TRUE(sim::board().awake());
  EXPECT_EQ(systemGet()->backlight, 70);
  EXPECT_EQ(systemSleepCheck(), 1);
}

TEST_F(Sleep, ClockYearByte) {
  // The year goes out as its offset from 2000, so 2255 is the last one that fits in a byte.
  const std::pair<int, int> cases[] = {{2020, 20}, {2000, 0}, {2099, 99}, {2255, 255}};
  for (auto [year, byte] : cases) {
    sim::board().clearLog();
    ASSERT_EQ(rtcSet(year, 12, 31, 23, 59, 58), 1);
    bool written = false;
    for (const auto& c : sim::board().log())
      if (c.write && c.bytes[0] == 0x00) {
        written = true;
        // Seconds come first and the values are plain binary, not BCD: 58 is sent as 58.
        EXPECT_EQ(c.bytes, (std::vector<std::uint8_t>{0x00, 58, 59, 23, 31, 12, 4, std::uint8_t(byte), 0})) << year;
      }
    EXPECT_TRUE(written) << year;
  }
}

}  // namespace
