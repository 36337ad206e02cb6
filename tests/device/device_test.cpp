// Device channel: the board's start-up sequence, tuning words decoded back
// into frequencies by the simulated hardware, the panel type, and the lock
// that keeps multi-command sequences whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "core/global.h"
#include "device/device.h"
#include "sim/instrument.h"
#include "support/testroot.h"
#include "support/emulator.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> writesOf(const std::vector<sim::CommandRecord>& log) {
  std::vector<Bytes> out;
  for (const auto& c : log)
    if (c.write) out.push_back(c.bytes);
  return out;
}

int countWrites(std::uint8_t cmd) {
  int n = 0;
  for (const auto& c : sim::board().log())
    if (c.write && c.bytes[0] == cmd) ++n;
  return n;
}

class Device : public ::testing::Test {
 protected:
  void SetUp() override {
    systemGet()->slowBandSettling = 0;
    ASSERT_EQ(devhalInit(), 1);
    sim::board().clearLog();
  }
  void TearDown() override { devhalClose(); }
  TestRoot root;
};

TEST(DeviceStartup, InitSendsTheBoardSequence) {
  TestRoot root;
  ASSERT_EQ(devhalInit(), 1);
  const std::vector<Bytes> expected = {
      {0x03, 0x1B, 1},    {0x03, 0x51, 1},    {0x04, 0x60, 0x80}, {0x04, 0x6C, 0x80},
      {0x04, 0x4A, 0x80}, {0x04, 0x4B, 0x00}, {0x04, 0x60, 0x80}, {0x04, 0x6C, 0x80},
      {0x04, 0x6F, 0x80}, {0x04, 0x03, 0x00}, {0x04, 0x04, 0x00}, {0x0F, 0xFF, 0x0F},
      {0x04, 0x59, 0x00}, {0x0D, 6},
      // backlight 25: code 8 into register 0xF1600008
      {0x0E, 0x08, 0x00, 0x60, 0xF1, 8, 0, 0, 0},
  };
  EXPECT_EQ(writesOf(sim::board().log()), expected);
  // The backlight register is read back after the write.
  const sim::CommandRecord last = sim::board().log().back();
  EXPECT_FALSE(last.write);
  EXPECT_EQ(last.bytes, (Bytes{0x0C, 0x08, 0x00, 0x60, 0xF1, 4, 0, 0, 0}));
  devhalClose();
}

TEST(DeviceStartup, PanelTypeFromTheLcdInfoFile) {
  struct Case {
    const char* text;  // nullptr: no file
    int type;
    int lcdCode;
  };
  for (Case c : {Case{"MOONFISHLCD_CLAA070 rev2", 201, 6}, Case{"MOONFISHLCD_OLD", 200, 5},
                 Case{"SOMETHING ELSE", 202, 5}, Case{nullptr, 202, 5}}) {
    SCOPED_TRACE(c.text ? c.text : "(missing)");
    TestRoot root;
    if (c.text) root.writeText("/proc/pxafb_lcd/LcdInfo", c.text);
    else std::remove(root.at("/proc/pxafb_lcd/LcdInfo").c_str());
    ASSERT_EQ(devhalInit(), 1);
    EXPECT_EQ(getLcdInfo(), c.type);
    EXPECT_EQ(sim::board().lcdMode(), c.lcdCode);
    // Flash writes switch to mode 2 (code 5) or 3 (code 6), then 4 (code 2).
    devhalLcdFlashBegin();
    EXPECT_EQ(sim::board().lcdMode(), c.lcdCode);
    devhalLcdFlashEnd();
    EXPECT_EQ(sim::board().lcdMode(), 2);
    devhalClose();
  }
}

TEST(DeviceStartup, MissingDeviceFailsToOpen) {
  TestRoot root;
  std::remove(root.at("/dev/kdevice").c_str());
  testing::internal::CaptureStdout();
  EXPECT_EQ(devhalInit(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("/dev/kdevice Open Error!\r"), std::string::npos);
  EXPECT_FALSE(devhalIsOpen());
}

TEST(DeviceStartup, CommandsWithoutAnOpenDeviceAreProgrammingErrors) {
  // The threadsafe style starts the test program again, which an emulated
  // build cannot do from inside the emulator.
  GTEST_FLAG_SET(death_test_style, emulated() ? "fast" : "threadsafe");
  EXPECT_DEATH(devhalSetSwitch(0x1B, 1), "hDevice");
}

// Every frequency decoded from the words the board received must be the one
// asked for, with the second LO 1 MHz away (the receiver's IF).
TEST_F(Device, TuningWordsDecodeToTheRequestedFrequency) {
  const double mhz[] = {25,   28.9, 29,    34.9,  35,    39.9,   40,     45,   46.9, 47,
                        49.9, 50,   58.9,  59,    72.9,  73,     81.9,   82,   100.9, 101,
                        124.9, 125, 153.9, 154,   200.9, 201,    229.9,  230,  399.9, 400,
                        433.1, 1000, 1234.5, 1999.9, 2000, 2000.1, 2700, 3333.3, 4000};
  for (double m : mhz) {
    SCOPED_TRACE(m);
    const double f = m * 1e6;
    devhalTune(f);
    const sim::TunedFrequencies t = sim::board().tuned();
    EXPECT_NEAR(t.rfHz, f, 1.0);
    EXPECT_NEAR(t.ifHz, 1e6, 50.0);
    EXPECT_EQ(sim::board().tuning().synthBand, m >= 2000 ? 1 : 0);
    EXPECT_EQ(sim::board().switchValue(0x31), m < 50 ? 1 : 0);
    // Clock codes are multiples of 50 kHz from 2.5 to 4 MHz.
    EXPECT_TRUE(t.sampleClockHz >= 2.5e6 && t.sampleClockHz <= 4e6);
  }
}

TEST_F(Device, SecondLoSideBelowFiftyMegahertz) {
  devhalTune(45e6);  // band 3: LO above the RF
  EXPECT_GT(sim::board().tuned().lo2Hz, sim::board().tuned().rfHz);
  EXPECT_EQ(devhalTuneBandIndex(), 3);
  devhalTune(49.9e6);  // band 4: LO below
  EXPECT_LT(sim::board().tuned().lo2Hz, sim::board().tuned().rfHz);
  EXPECT_EQ(devhalTuneBandIndex(), 4);
  devhalTune(55e6);  // band 5 from 50 MHz on: LO below
  EXPECT_LT(sim::board().tuned().lo2Hz, sim::board().tuned().rfHz);
  EXPECT_EQ(devhalTuneBandIndex(), 5);
}

TEST_F(Device, SampleClockIsSentOnlyWhenItChanges) {
  devhalTune(300e6);
  devhalTune(301e6);  // same clock band
  EXPECT_EQ(countWrites(0x0B), 1);
  devhalTune(26e6);  // clock 2.5 MHz
  EXPECT_EQ(countWrites(0x0B), 2);
  EXPECT_EQ(sim::board().tuning().clockCode, 50);
}

TEST_F(Device, UpperBandSettlingFollowsTheSetting) {
  using clock = std::chrono::steady_clock;
  auto timeTune = [](double f) {
    const auto t0 = clock::now();
    devhalTune(f);
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - t0).count();
  };
  timeTune(1000e6);
  systemGet()->slowBandSettling = 1;
  EXPECT_GE(timeTune(3000e6), 600);
  EXPECT_LT(timeTune(3100e6), 50);  // within a band no wait
  EXPECT_GE(timeTune(1000e6), 50);
  systemGet()->slowBandSettling = 0;
  const auto fast = timeTune(3000e6);
  EXPECT_GE(fast, 50);
  EXPECT_LT(fast, 600);
}

TEST_F(Device, RegistersTemperatureAlarmsAndClock) {
  ASSERT_EQ(devhalWriteRegister(0xF1600010u, 0x30001u), 1);
  std::uint8_t word[4] = {};
  ASSERT_EQ(devhalReadRegister(0xF1600010u, word, 4), 4);
  EXPECT_EQ(word[0] | word[1] << 8 | word[2] << 16 | word[3] << 24, 0x30001);

  for (double t : {-12.5, 0.0, 31.5, 85.0}) {
    sim::board().setTemperature(t);
    EXPECT_DOUBLE_EQ(devhalReadTemperature(), t);
  }
  sim::BoardFaults faults = sim::board().faults();
  faults.overCurrentAlarm = true;
  sim::board().setFaults(faults);
  EXPECT_EQ(devhalReadAlarm(4), 1);
  EXPECT_EQ(devhalReadAlarm(3), 0);
  EXPECT_EQ(devhalBiasTeeSensePresent(), 1);
  faults.biasSenseMissing = true;
  sim::board().setFaults(faults);
  EXPECT_EQ(devhalBiasTeeSensePresent(), 0);

  const std::uint8_t record[8] = {7, 30, 12, 24, 12, 4, 31, 0};
  ASSERT_EQ(devhalWriteClock(record), 1);
  std::uint8_t back[8] = {};
  ASSERT_EQ(devhalReadClock(back), 1);
  EXPECT_EQ(back[6], 31);
  EXPECT_EQ(back[4], 12);
  EXPECT_EQ(back[3], 24);
  EXPECT_EQ(back[2], 12);
}

TEST_F(Device, LcdModeCodes) {
  const std::pair<int, int> cases[] = {{2, 5}, {3, 6}, {4, 2}, {7, 7}};
  for (auto [mode, code] : cases) {
    devhalSetLCDNew(mode);
    EXPECT_EQ(sim::board().lcdMode(), code) << mode;
  }
}

// Two threads retune the receiver while a third, holding the channel lock,
// looks at the board: it must always find one complete set of words.
TEST_F(Device, ChannelLockKeepsSequencesWhole) {
  std::atomic<bool> stop{false};
  std::atomic<int> looks{0}, torn{0};
  auto tuner = [&](double f) {
    while (!stop) devhalTune(f);
  };
  std::thread a(tuner, 300e6), b(tuner, 1500e6);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (looks < 3000 && std::chrono::steady_clock::now() < end) {
    std::this_thread::yield();
    DeviceLock lock = devhalLock();
    const sim::TunedFrequencies t = sim::board().tuned();
    if (sim::board().tuning().synthWord == 0) continue;  // nothing tuned yet
    ++looks;
    const bool whole = (std::fabs(t.rfHz - 300e6) < 1 || std::fabs(t.rfHz - 1500e6) < 1) &&
                       std::fabs(t.ifHz - 1e6) < 50;
    if (!whole) {
      ++torn;
      ADD_FAILURE() << t.rfHz << " " << t.ifHz;
      break;
    }
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_GT(looks.load(), 0);
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace

// The simulated board keeps only its newest commands: an analyzer left
// running on the desktop for hours must not grow without end.
TEST_F(Device, BoardLogKeepsTheNewestCommandsOnly) {
  constexpr std::size_t kExtra = 10;
  // The value written, as the command's last four bytes carry it.
  auto valueOf = [](const sim::CommandRecord& c) {
    const std::size_t n = c.bytes.size();
    return std::uint32_t(c.bytes[n - 4] | c.bytes[n - 3] << 8 | c.bytes[n - 2] << 16 | std::uint32_t(c.bytes[n - 1]) << 24);
  };
  for (std::size_t i = 0; i < sim::kCommandLogLimit + kExtra; ++i)
    ASSERT_EQ(devhalWriteRegister(sim::kRegBacklight, std::uint32_t(i)), 1);
  const std::vector<sim::CommandRecord> log = sim::board().log();
  ASSERT_EQ(log.size(), sim::kCommandLogLimit);
  EXPECT_EQ(valueOf(log.front()), kExtra);
  EXPECT_EQ(valueOf(log.back()), sim::kCommandLogLimit + kExtra - 1);
}
