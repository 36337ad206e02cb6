// Setting the clock writes the board's clock and the simulated system clock;
// the machine's own clock is never touched.
#include <gtest/gtest.h>

#include <SDL.h>

#include <ctime>
#include <regex>

#include "core/global.h"
#include "device/device.h"
#include "services/rtc.h"
#include "sim/instrument.h"
#include "support/testroot.h"

namespace {

std::time_t utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return timegm(&tm);
}

class Clock : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(devhalInit(), 1); }
  void TearDown() override { devhalClose(); }
  TestRoot root;
};

TEST_F(Clock, SettingTheClockLeavesTheMachineClockAlone) {
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(rtcSet(2031, 5, 6, 7, 8, 9), 1);
  const std::time_t after = std::time(nullptr);
  EXPECT_LT(after - before, 5) << "the machine's clock moved";
  EXPECT_GT(before, utc(2025, 1, 1, 0, 0, 0));

  // The simulated system clock took the new time as an offset.
  const long long offset = std::stoll(root.readText("/sim/system_clock_offset"));
  EXPECT_NEAR(double(offset), double(utc(2031, 5, 6, 7, 8, 9) - before), 5.0);
  bool found = false;
  for (const auto& line : simCommands(root)) found |= line == "date -u 050607082031.09";
  EXPECT_TRUE(found);

  // The board's battery clock: year byte 2031 - 2000, weekday written as 4.
  bool clockWrite = false;
  for (const auto& c : sim::board().log())
    if (c.write && c.bytes[0] == 0x00) {
      clockWrite = true;
      EXPECT_EQ(c.bytes, (std::vector<std::uint8_t>{0x00, 9, 8, 7, 6, 5, 4, 31, 0}));
    }
  EXPECT_TRUE(clockWrite);
}

TEST_F(Clock, ClockTextFollowsTheDateFormat) {
  ASSERT_EQ(rtcSet(2020, 2, 29, 23, 59, 30), 1);
  const std::pair<int, const char*> cases[] = {
      {0, R"(2020/02/29 23:59:3\d)"}, {1, R"(02/29/2020 23:59:3\d)"}, {2, R"(29/02/2020 23:59:3\d)"}};
  for (auto [format, pattern] : cases) {
    systemGet()->dateFormat = std::uint8_t(format);
    SDL_Delay(1001);  // the clock is read at most once a second
    const char* text = rtcGetText();
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(std::regex_match(text, std::regex(pattern))) << text;
  }
}

}  // namespace
