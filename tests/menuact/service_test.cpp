// Items whose work reaches files and the settings record: the screenshot's
// proposed name, the level tables from the USB stick, and the two service
// settings kept in the settings file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/global.h"
#include "device/keycodes.h"
#include "display/ui.h"
#include "menu/vkeyboard.h"
#include "menuact_support.h"
#include "power/rfsource.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "sim/instrument.h"
#include "support/scenario.h"

namespace {

const stMQUEUEMSG* newest() { return mqueueCount() ? mqueueAt(mqueueCount() - 1) : nullptr; }

// The last-name record of the save box proposes the screenshot's name.
void proposeName(const TestRoot& root, const std::string& name) {
  std::vector<unsigned char> record(508, 0);
  std::copy(name.begin(), name.end(), record.begin() + 8);
  root.writeFile("/korvale/lastmsgbox.dat", record);
}

int savedScreens(const TestRoot& root) {
  std::error_code ec;
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(root.at("/korvale/save/screen"), ec)) n += e.is_regular_file();
  return n;
}

void insertUsb(const TestRoot& root) {
  root.writeText("/proc/partitions", "major minor  #blocks  name\n   8     0    7831552 sda\n   8     1    7830528 sda1\n");
  root.writeText("/dev/sda1", "");
}

// Bytes of the settings file at an offset, read by hand.
std::uint32_t storedU32(const TestRoot& root, std::size_t offset) {
  const std::string file = root.readText("/korvale/system_opt.dat");
  EXPECT_EQ(file.size(), SYSTEM_FILE_SIZE);
  std::uint32_t v = 0;
  if (file.size() >= offset + 4) std::memcpy(&v, file.data() + offset, 4);  // the host is little-endian too
  return v;
}
float storedF32(const TestRoot& root, std::size_t offset) {
  const std::uint32_t u = storedU32(root, offset);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

class Items : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

// Without a name to propose the screenshot ends before anything is shown:
// the save box never reads its keys and no picture is taken.
TEST_F(Items, ScreenshotWithoutAProposedNameEnds) {
  proposeName(s.root(), "");
  SDL_Surface* saved = uiGetScreenSave();
  SDL_FillRect(saved, nullptr, uiGetColor565(COLOR_RED));
  s.queueKey(KEY_ESC);
  EXPECT_EQ(activate(600, 602), 1);
  EXPECT_EQ(sim::board().pendingKeys(), 1u) << "the save box ran";
  EXPECT_EQ(uiGetPixel(saved, 400, 240), uiGetColor565(COLOR_RED)) << "a picture was taken";
  EXPECT_EQ(savedScreens(s.root()), 0);
}

// A proposed name reaches the save box whole, up to the box's 40 characters.
TEST_F(Items, ScreenshotKeepsALongProposedName) {
  const std::string forty = "ANTENNA_SITE_NORTH_SECTOR_3_FEEDER_2_OLD";
  ASSERT_EQ(forty.size(), 40u);
  struct Case {
    std::string proposed, saved;
  } const cases[] = {
      {"SITE_NORTH_SECTOR_7_ANT", "SITE_NORTH_SECTOR_7_ANT"},
      {forty, forty},
      {forty + "_XYZ", forty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.proposed);
    proposeName(s.root(), c.proposed);
    s.queueKey(KEY_SOFT0);
    EXPECT_EQ(activate(600, 602), 1);
    EXPECT_TRUE(s.root().exists("/korvale/save/screen/" + c.saved + ".jpg"));
    ASSERT_NE(newest(), nullptr);
    EXPECT_EQ(std::string(newest()->text), std::string(errscGetText(226)) + " {" + c.saved + ".jpg}");
  }
}

// Item 12102 on sticks of each kind. The old tables go first, so the
// instrument ends with the stick's set; a stick with neither table (or no
// stick) leaves them. The tables in use change only at the next start.
TEST(LevelTablesFromUsb, ReplaceTheInstrumentsTablesForTheNextStart) {
  std::string table;
  for (int i = 0; i < DAC_TABLE_ENTRIES; ++i) table += "1234.0 ";
  std::string rows;
  for (int i = 0; i < DAC_TABLE_ENTRIES * DAC_SOURCE_ROWS; ++i) rows += "777.0 ";
  constexpr int kSaved = -1;  // the fixed result line, not an error-script text
  struct Case {
    const char* name;
    bool stick, sweepTable, sourceTables;
    // What /korvale holds afterwards: "new", "old" or "" (gone).
    const char* sweepAfter;
    const char* sourceAfter;
    int text, colour;
  } const cases[] = {
      {"both", true, true, true, "new", "new", kSaved, COLOR_WHITE},  // black, shown white on the line
      {"sweep table only", true, true, false, "new", "", 418, COLOR_RED},
      {"neither", true, false, false, "old", "old", 418, COLOR_RED},
      {"no stick", false, true, true, "old", "old", 20, COLOR_RED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scenario s;
    ASSERT_TRUE(s.booted()) << s.console();
    const TestRoot& root = s.root();
    const std::string oldSweep = root.readText("/korvale/dac_data.dat");
    const std::string oldSource = root.readText("/korvale/dac_origin_1dBm.dat");
    ASSERT_FALSE(oldSweep.empty());
    ASSERT_FALSE(oldSource.empty());
    if (c.stick) insertUsb(root);
    if (c.sweepTable) root.writeText("/mnt/usb/dac_data.dat", table);
    if (c.sourceTables) root.writeText("/mnt/usb/dac_origin_1dBm.dat", rows);
    const int inUse = dacValueForFrequency(1000e6f);
    ASSERT_NE(inUse, 1234);

    EXPECT_EQ(activate(12100, 12102), 1);
    auto expectFile = [&](const char* path, const char* after, const std::string& old, const std::string& fresh) {
      if (std::string(after) == "") EXPECT_FALSE(root.exists(path)) << path;
      else EXPECT_EQ(root.readText(path), std::string(after) == "new" ? fresh : old) << path;
    };
    expectFile("/korvale/dac_data.dat", c.sweepAfter, oldSweep, table);
    expectFile("/korvale/dac_origin_1dBm.dat", c.sourceAfter, oldSource, rows);
    ASSERT_NE(newest(), nullptr);
    EXPECT_STREQ(newest()->text, c.text == kSaved ? "DAC Data file Saved!" : errscGetText(c.text));
    EXPECT_EQ(newest()->colour, uiGetColor(c.colour));
    EXPECT_EQ(dacValueForFrequency(1000e6f), inUse) << "the tables in use changed before the restart";

    ASSERT_TRUE(s.reboot());
    EXPECT_EQ(dacValueForFrequency(1000e6f), std::string(c.sweepAfter) == "new" ? 1234 : inUse);
  }
}

// The DTF offset (12101) and the hardware code (10022) are kept in the
// settings file at their reserved places (1468 and 1464) and survive a restart.
TEST_F(Items, DtfOffsetAndHardwareCodeAreStored) {
  s.queueText("-1.25");
  s.queueKey(KEY_ENTER);
  EXPECT_EQ(activate(12100, 12101), 1);
  EXPECT_FLOAT_EQ(systemGet()->dtfOffset, -1.25f);
  EXPECT_EQ(valueText(12101), "-1.25");
  EXPECT_FLOAT_EQ(storedF32(s.root(), 1468), -1.25f);

  // The save box starts from the stored code "0": clear it, type 1 and 2 with
  // the on-screen keyboard, accept.
  vkeySetCase(1);
  vkeySetCursor(0, 0);
  s.queueKey(KEY_SOFT2);
  s.queueKey(KEY_ENTER);
  s.queueDial(true);
  s.queueKey(KEY_ENTER);
  s.queueKey(KEY_SOFT0);
  EXPECT_EQ(activate(10020, 10022), 1);
  EXPECT_EQ(systemGet()->hardwareCode, 12u);
  EXPECT_EQ(valueText(10022), "12");
  EXPECT_EQ(storedU32(s.root(), 1464), 12u);

  // A code with a letter is refused; the stored one stays. The box proposes "12".
  vkeySetCursor(1, 1);
  s.queueKey(KEY_ENTER);  // "12W"
  s.queueKey(KEY_SOFT0);
  EXPECT_EQ(activate(10020, 10022), 1);
  ASSERT_NE(newest(), nullptr);
  EXPECT_STREQ(newest()->text, errscGetText(176));
  EXPECT_EQ(newest()->colour, uiGetColor(COLOR_RED));
  EXPECT_EQ(systemGet()->hardwareCode, 12u);

  ASSERT_TRUE(s.reboot());
  EXPECT_FLOAT_EQ(systemGet()->dtfOffset, -1.25f);
  EXPECT_EQ(systemGet()->hardwareCode, 12u);
}

}  // namespace
