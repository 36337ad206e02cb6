// Automatic file names from the battery-backed clock, and a clock that
// cannot be read (a device error on the way to a sweep end's export).
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "device/device.h"
#include "sim/instrument.h"
#include "storage/file.h"
#include "support/testroot.h"

namespace {

class AutoName : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(devhalInit(), 1); }
  void TearDown() override { devhalClose(); }
  TestRoot root;
};

TEST_F(AutoName, NamesCarryTheClockDigits) {
  std::uint8_t r[8] = {};
  ASSERT_EQ(devhalReadClock(r), 1);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%02d%02d%02d", r[6], r[4], r[3]);  // year, month, day
  const struct {
    int kind;
    const char* pattern;
  } cases[] = {{16, R"(/mnt/usb/phase/S(\d{12})\.csv)"}, {32, R"(\./S(\d{12})\.csv)"}, {48, R"(\./S2(\d{12})\.csv)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::smatch m;
    const std::string name = fileGetAutoName(c.kind);
    ASSERT_TRUE(std::regex_match(name, m, std::regex(c.pattern))) << name;
    EXPECT_EQ(m[1].str().substr(0, 6), stamp);
  }
}

TEST_F(AutoName, AFailedClockReadGivesNoNameAndTheProgramGoesOn) {
  sim::board().setReadFault(0x01, true);
  testing::internal::CaptureStdout();
  const std::string name = fileGetAutoName(16);
  const std::string console = testing::internal::GetCapturedStdout();
  sim::board().setReadFault(0x01, false);
  EXPECT_EQ(name, "");
  EXPECT_NE(console.find("clock read error"), std::string::npos) << console;
  EXPECT_NE(fileGetAutoName(32), "");
}

}  // namespace
