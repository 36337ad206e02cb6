// The service menu's invalid-frequency items on the booted analyzer: 10009
// starts the list again from the backup, 10010 tags a narrow band by
// measuring it, and typed values must fit the list.
#include <gtest/gtest.h>

#include <string>

#include "device/keycodes.h"
#include "measure/vswr.h"
#include "menuact/menuact_support.h"
#include "services/msgqueue.h"
#include "support/scenario.h"

namespace {

constexpr const char* kList = "/korvale/vswr_invalid_freq_new.dat";
constexpr const char* kBackup = "/korvale/vswr_invalid_freq_new.back";

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class InvalidMenu : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sc.booted()) << sc.console(); }
  // Runs a service item with the values its boxes will read; the console of the run.
  std::string run(int item, std::initializer_list<const char*> typed) {
    for (const char* t : typed) {
      sc.queueText(t);
      sc.queueKey(KEY_ENTER);
    }
    testing::internal::CaptureStdout();
    activate(10000, item);
    return testing::internal::GetCapturedStdout();
  }
  const char* lastMessage() { return mqueueCount() ? mqueueAt(mqueueCount() - 1)->text : ""; }
  Scenario sc;
};

TEST_F(InvalidMenu, ResetReloadsTheBackupAndSaysSoOnce) {
  sc.root().writeText(kBackup, "700.0\n700.1\n");
  sc.root().writeText(kList, "900.0\n");
  const std::string console = run(10009, {});
  EXPECT_EQ(occurrences(console, "load invalid freq count"), 1) << console;
  EXPECT_NE(console.find("load invalid freq count 2\r\n"), std::string::npos) << console;
  EXPECT_FALSE(sc.root().exists(kList));
  EXPECT_EQ(vswrInvalidCount(), 2);
}

TEST_F(InvalidMenu, TaggingMeasuresTheBandInsteadOfListingAllOfIt) {
  // The simulated board has no spurs: three clean passes tag nothing.
  const std::string console = run(10010, {"900.0", "900.3"});
  EXPECT_NE(console.find("tag cnt 3\r\n"), std::string::npos) << console;
  EXPECT_NE(console.find("start calculate!\r"), std::string::npos) << console;
  EXPECT_FALSE(sc.root().exists(kList) && !sc.root().readText(kList).empty());
  EXPECT_EQ(vswrInvalidCount(), 0);
  sc.png("invalid-tagging");
}

TEST_F(InvalidMenu, TaggingRefusesWideBandsAndValuesBeyondTheList) {
  const struct {
    const char* start;
    const char* stop;
    const char* message;  // "" : the error-script text of a value out of range
  } cases[] = {
      {"900.0", "901.0", "Span must be less than 1 MHz"},
      {"900.5", "900.0", "Span must be less than 1 MHz"},
      {"900.0", "4294.97", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    mqueueClear();
    const std::string console = run(10010, {c.start, c.stop});
    EXPECT_EQ(console.find("tag cnt"), std::string::npos) << console;
    ASSERT_GE(mqueueCount(), 1);
    if (*c.message) {
      EXPECT_STREQ(lastMessage(), c.message);
    }
  }
  EXPECT_EQ(vswrInvalidCount(), 0);
  EXPECT_FALSE(sc.root().exists(kList) && !sc.root().readText(kList).empty());
}

}  // namespace
