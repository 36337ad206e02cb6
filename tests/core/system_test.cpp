// Settings file: every size class, migrations of the two older layouts, the
// model/OEM/language rules, font slots, saving and the backlight codes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/global.h"
#include "device/device.h"
#include "sim/instrument.h"
#include "support/testroot.h"

namespace {

using Image = std::vector<unsigned char>;

// The test lays the file out by hand, byte by byte, at the documented offsets.
void put32(Image& im, std::size_t o, std::uint32_t v) {
  // The lowest byte goes first, so 600 (0x258) is stored as 58 02 00 00.
  for (int i = 0; i < 4; ++i) im[o + i] = static_cast<unsigned char>(v >> (8 * i));
}
void put16(Image& im, std::size_t o, std::int16_t v) {
  im[o] = static_cast<unsigned char>(v);
  // The cast to an unsigned type comes before the shift, so the high byte of a negative value is
  // plain bits as well. 900 (0x384) is stored as 84 03.
  im[o + 1] = static_cast<unsigned char>(static_cast<std::uint16_t>(v) >> 8);
}
void putF(Image& im, std::size_t o, float f) {
  std::uint32_t u;
  // memcpy takes over the bit pattern of the float; a cast to an integer would turn 2450.5 into
  // 2450.
  std::memcpy(&u, &f, 4);
  put32(im, o, u);
}
// The terminating zero is copied too, so the image must have strlen(s) + 1 bytes left from o on.
void putStr(Image& im, std::size_t o, const char* s) { std::memcpy(&im[o], s, std::strlen(s) + 1); }

// Fields the three layouts share, with values no default has.
Image commonHead(std::size_t size) {
  // The head is built in a full-size image and cut afterwards, because an image of 1000 bytes,
  // which one test asks for, could not hold the user name at 1408.
  Image im(1716, 0);
  im[1] = 77;                     // backlight
  put32(im, 4, 600);              // sleep time
  put32(im, 12, 4);               // language
  putStr(im, 1256, "SN-4711");    // serial number
  put32(im, 1372, 0);             // OEM
  putStr(im, 1408, "ALICE");      // user name
  // A larger size adds zero bytes at the end and a smaller one drops the tail: 1720 gains four
  // zeros, 1516 loses the last 200 bytes.
  im.resize(size, 0);
  return im;
}

// Opens the device channel around each test but does not load the settings. A test writes its file
// first and then calls systemInit itself, as often as it has new files to read. The root is a
// member, so it still exists when TearDown closes the channel.
class SystemFile : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(devhalInit(), 1); }
  void TearDown() override { devhalClose(); }
  TestRoot root;
};

// The three sizes share one set of offsets. The last field written here, the touch calibration,
// ends at byte 1683, so it fits even into the shortest file of 1712 bytes.
TEST_F(SystemFile, CurrentLayoutIsReadInEverySizeClass) {
  for (std::size_t size : {1716u, 1720u, 1712u}) {
    SCOPED_TRACE(size);
    Image im = commonHead(size);
    put32(im, 1484, 1);                                           // model
    putF(im, 1472, 2450.5f);                                      // RF source frequency
    // Converting -7 to unsigned gives 0xFFFFFFF9, the same 32 bits that the signed level is read
    // back from.
    put32(im, 1476, static_cast<std::uint32_t>(-7));              // RF source level
    im[1480] = 1;                                                 // keyboard case
    put32(im, 1656, 18);                                          // bias-tee voltage
    // The order is x, y of the first point, then x, y of the second. The x values lie 890 apart,
    // which is wide enough for the set to be kept.
    for (int i = 0; i < 4; ++i) put16(im, 1676 + 2 * i, std::int16_t(std::vector<int>{10, 20, 900, 420}[i]));
    root.writeFile("/korvale/system_opt.dat", im);

    ASSERT_EQ(systemInit(), 1);
    const stSYSTEM* s = systemGet();
    EXPECT_EQ(s->backlight, 77);
    EXPECT_EQ(s->sleepTime, 600u);
    EXPECT_EQ(s->language, 4u);
    // Language 4 means Japanese here because the OEM word is 0; under OEM 3 the same code selects
    // German.
    EXPECT_STREQ(s->menuScript, "/korvale/menu_unicode_jp.scr");
    EXPECT_STREQ(s->serialNumber, "SN-4711");
    EXPECT_STREQ(s->userName, "ALICE");
    EXPECT_EQ(s->model, 1);
    EXPECT_FLOAT_EQ(s->rfSourceFrequency, 2450.5f);
    EXPECT_EQ(s->rfSourceLevel, -7);
    EXPECT_EQ(s->keyboardCase, 1);
    EXPECT_EQ(s->biasVoltage, 18);
    EXPECT_EQ(s->biasVoltage2, 12);  // 0 in the file becomes 12
    EXPECT_EQ(s->touchCal[2], 900);
    EXPECT_EQ(s->touchCal[3], 420);
  }
}

// Keyboard case and model have to be found at their old offsets, the shared head has to survive,
// and fields the old layouts lack must get their defaults.
TEST_F(SystemFile, OlderLayoutsMigrate) {
  struct Case {
    std::size_t size;
    // The 1456-byte file ends with the model word at 1452 to 1455. It has no room for a
    // calibration at 1468, and writing one would run past the end of the image.
    bool hasTouchCal;
  };
  for (Case c : {Case{1516, true}, Case{1520, true}, Case{1512, true}, Case{1456, false}}) {
    SCOPED_TRACE(c.size);
    Image im = commonHead(c.size);
    im[1449] = 1;       // keyboard case, old place
    put32(im, 1452, 1); // model, old place
    if (c.hasTouchCal) {
      put32(im, 1464, 0xDEADBEEF);  // old tail where the service settings now live
      const int cal[4] = {5, 30, 800, 420};
      for (int i = 0; i < 4; ++i) put16(im, 1468 + 2 * i, std::int16_t(cal[i]));
    }
    root.writeFile("/korvale/system_opt.dat", im);

    ASSERT_EQ(systemInit(), 1);
    const stSYSTEM* s = systemGet();
    EXPECT_EQ(s->backlight, 77);
    EXPECT_STREQ(s->serialNumber, "SN-4711");
    EXPECT_STREQ(s->userName, "ALICE");
    EXPECT_EQ(s->model, 1);
    EXPECT_EQ(s->keyboardCase, 1);
    // The file holds language 4, yet 0 is expected: a migration does not carry the language over,
    // and the script paths below follow the reset value.
    EXPECT_EQ(s->language, 0u);
    EXPECT_STREQ(s->menuScript, "/korvale/menu_unicode.scr");
    EXPECT_STREQ(s->errorScript, "/korvale/error_unicode.scr");
    EXPECT_EQ(s->dateFormat, 0);
    EXPECT_EQ(s->measurementMode, 0u);
    EXPECT_EQ(s->migratedB, 2u);
    EXPECT_EQ(s->gainLossObject, 3u);
    EXPECT_FLOAT_EQ(s->rfSourceFrequency, 1000.0f);
    EXPECT_EQ(s->rfSourceLevel, -25);
    EXPECT_EQ(s->biasVoltage, 12);
    EXPECT_EQ(s->hardwareCode, 0u);
    EXPECT_EQ(s->dtfOffset, 0.0f);  // not the old touch calibration at 1468
    // Without a calibration in the file the default set applies, the same one that
    // AnyOtherSizeGivesTheDefaults checks in part.
    const std::vector<int> expectedCal =
        c.hasTouchCal ? std::vector<int>{5, 30, 800, 420} : std::vector<int>{0, 91, 645, -364};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->touchCal[i], expectedCal[i]) << i;
  }
}

TEST_F(SystemFile, AnyOtherSizeGivesTheDefaults) {
  // 1717 and 1455 miss an accepted size by a single byte, so the size has to match exactly. 0
  // stands for no file at all.
  for (std::size_t size : {0u, 1000u, 1717u, 1455u}) {
    SCOPED_TRACE(size);
    if (size == 0) std::remove(root.at("/korvale/system_opt.dat").c_str());
    else root.writeFile("/korvale/system_opt.dat", commonHead(size));
    ASSERT_EQ(systemInit(), 1);
    const stSYSTEM* s = systemGet();
    // The head of a 1717-byte file is intact and holds 77, 600 and ALICE. Getting 50, 1200 and
    // CUSTOM shows that nothing is taken from a file of the wrong size.
    EXPECT_EQ(s->backlight, 50);
    EXPECT_EQ(s->sleepTime, 1200u);
    EXPECT_STREQ(s->userName, "CUSTOM");
    EXPECT_EQ(s->language, 0u);
    EXPECT_EQ(s->model, 2);
    EXPECT_FLOAT_EQ(s->lowerLimit, 25.0f);
    EXPECT_FLOAT_EQ(s->upperLimit, 4000.0f);
    EXPECT_EQ(s->touchCal[1], 91);
    EXPECT_EQ(s->touchCal[3], -364);
    EXPECT_STREQ(s->network[0][0], "0.0.0.0");
    EXPECT_STREQ(s->network[1][3], "0.0.0.0");
    EXPECT_FLOAT_EQ(s->rfSourceFrequency, 1000.0f);
  }
}

TEST_F(SystemFile, ImplausibleTouchCalibrationIsReset) {
  Image im = commonHead(1716);
  // The y values are 400 apart as well, but so are those of the accepted set 10, 20, 900, 420,
  // which leaves the x distance as the reason for the reset.
  const int cal[4] = {100, 100, 500, 500};  // only 400 apart in x
  for (int i = 0; i < 4; ++i) put16(im, 1676 + 2 * i, std::int16_t(cal[i]));
  root.writeFile("/korvale/system_opt.dat", im);
  ASSERT_EQ(systemInit(), 1);
  // 645 is the default for this entry; the file had 500.
  EXPECT_EQ(systemGet()->touchCal[2], 645);
}

TEST_F(SystemFile, OemModelAndLanguageSettle) {
  // The first three members go into the file, the other four are what systemInit must have settled
  // on.
  struct Case {
    std::uint32_t oem;
    std::int32_t model;
    std::uint32_t language;
    std::uint32_t oemAfter;
    std::int32_t modelAfter;
    std::uint32_t languageAfter;
    const char* menuScript;
  };
  // The OEM settles first, since the valid models depend on it: OEM 9 becomes 0, and model 7 is
  // then replaced by 2. OEM 3 keeps models 3 and 4 but turns 1 into 5. The meaning of a language
  // code depends on the OEM too: 3 is Chinese for OEM 0 and 1 but French for OEM 3. An unknown
  // code such as 9 falls back to 0, English.
  const Case cases[] = {
      {3, 1, 0, 3, 5, 0, "/korvale/menu_unicode.scr"},
      {9, 7, 0, 0, 2, 0, "/korvale/menu_unicode.scr"},
      {2, 0, 3, 2, 6, 0, "/korvale/menu_unicode.scr"},  // model 6 always starts in English
      {1, 0, 3, 1, 7, 3, "/korvale/menu_unicode_china.scr"},
      {1, 0, 1, 1, 7, 0, "/korvale/menu_unicode.scr"},  // model 7 drops Korean
      {0, 5, 4, 0, 2, 4, "/korvale/menu_unicode_jp.scr"},
      {3, 4, 9, 3, 4, 0, "/korvale/menu_unicode.scr"},
      {3, 4, 3, 3, 4, 3, "/korvale/menu_unicode_fre.scr"},
      {0, 1, 3, 0, 1, 3, "/korvale/menu_unicode_china.scr"},
      {3, 3, 4, 3, 3, 4, "/korvale/menu_unicode_ger.scr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "oem " << c.oem << " model " << c.model << " lang " << c.language);
    Image im = commonHead(1716);
    // These three words replace the OEM 0 and language 4 that commonHead has put in; the rest of
    // the head stays.
    put32(im, 1372, c.oem);
    put32(im, 1484, static_cast<std::uint32_t>(c.model));
    put32(im, 12, c.language);
    root.writeFile("/korvale/system_opt.dat", im);
    ASSERT_EQ(systemInit(), 1);
    EXPECT_EQ(systemGet()->oem, c.oemAfter);
    EXPECT_EQ(systemGet()->model, c.modelAfter);
    EXPECT_EQ(systemGet()->language, c.languageAfter);
    EXPECT_STREQ(systemGet()->menuScript, c.menuScript);
  }
}

// One image is changed step by step and loaded again each time, so a word set in an earlier step
// still holds in the later ones unless it is overwritten.
TEST_F(SystemFile, FontSlotsFollowLanguageAndOem) {
  Image im = commonHead(1716);
  put32(im, 1484, 1);  // own brand
  put32(im, 12, 4);    // Japanese
  root.writeFile("/korvale/system_opt.dat", im);
  ASSERT_EQ(systemInit(), 1);
  EXPECT_EQ(systemGetFont(0), 21);
  EXPECT_EQ(systemGetFont(3), 21);
  EXPECT_EQ(systemGetFont(4), 22);

  put32(im, 12, 1);  // Korean: the slot-3 accessor gives slot 0
  root.writeFile("/korvale/system_opt.dat", im);
  ASSERT_EQ(systemInit(), 1);
  // The table itself holds 6 for language 1, slot 3, so the 0 on the next line is the accessor's
  // doing and not the table's.
  EXPECT_EQ(systemGet()->fontSlot[1][3], 6);
  EXPECT_EQ(systemGetFont(3), 0);

  put32(im, 1372, 3);  // ZOLT German
  // Model 4 is one that OEM 3 keeps; the 1 left from the first step would be turned into 5.
  put32(im, 1484, 4);
  put32(im, 12, 4);
  root.writeFile("/korvale/system_opt.dat", im);
  ASSERT_EQ(systemInit(), 1);
  // Language code 4 gave 21 and 22 under OEM 0. With OEM 3 it selects other faces.
  EXPECT_EQ(systemGetFont(3), 13);
  EXPECT_EQ(systemGetFont(4), 17);
}

TEST_F(SystemFile, SaveWritesTheWholeImageAndKeepsReservedBytes) {
  Image im = commonHead(1716);
  // The byte lies between the OEM word, which ends at 1375, and the user name at 1408. It survives
  // only if the save writes back what was loaded; an image rebuilt from the known fields would
  // lose it.
  im[1377] = 0xAB;  // reserved gap
  root.writeFile("/korvale/system_opt.dat", im);
  ASSERT_EQ(systemInit(), 1);
  // systemGet hands out the live settings, so an assignment through it is all it takes for
  // systemSave to pick up the change.
  systemGet()->backlight = 33;
  systemGet()->biasTeeOn = 1;
  ASSERT_EQ(systemSave(), 1);
  const std::string file = root.readText("/korvale/system_opt.dat");
  ASSERT_EQ(file.size(), 1716u);
  EXPECT_EQ(static_cast<unsigned char>(file[1]), 33);
  EXPECT_EQ(static_cast<unsigned char>(file[1664]), 1);
  // Plain char may be signed, and 0xAB would then compare as -85 instead of 171.
  EXPECT_EQ(static_cast<unsigned char>(file[1377]), 0xAB);
  // The save goes through this temporary file, which must be gone once the settings are in place.
  EXPECT_FALSE(root.exists("/korvale/system_opt.dat.new"));
  // The flash write is framed by the LCD mode change (panel CLAA070: 6, then 2).
  int lcdWrites = 0;
  // Command 0x0D sets the LCD mode, with the mode as its next byte.
  for (const auto& c : sim::board().log())
    if (c.write && c.bytes[0] == 0x0D) ++lcdWrites;
  EXPECT_GE(lcdWrites, 2);
  EXPECT_EQ(sim::board().lcdMode(), 2);
}

TEST_F(SystemFile, FailedSaveLeavesTheOldFile) {
  Image im = commonHead(1716);
  root.writeFile("/korvale/system_opt.dat", im);
  ASSERT_EQ(systemInit(), 1);
  systemGet()->backlight = 12;
  // A folder in the way of the temporary file makes the write fail.
  std::filesystem::create_directory(root.at("/korvale/system_opt.dat.new"));
  EXPECT_EQ(systemSave(), -1);
  // The file still has the 77 it was created with, not the 12 in memory, so the old file must stay
  // untouched until the temporary one is written.
  EXPECT_EQ(static_cast<unsigned char>(root.readText("/korvale/system_opt.dat")[1]), 77);
}

// The level is a percentage from 1 to 100, mapped to a register code in steps. The cases take both
// edges of most steps: 24 still gives 7, 25 already gives 8.
TEST_F(SystemFile, BacklightCodes) {
  const std::pair<int, int> cases[] = {{1, 6}, {19, 6}, {20, 7}, {24, 7}, {25, 8}, {30, 10},
                                       {40, 12}, {59, 12}, {60, 14}, {79, 14}, {80, 33}, {100, 33}};
  for (auto [level, code] : cases) {
    // On success the return value is the code, while the settings keep the level: 30 returns 10
    // and stays 30 in backlight.
    EXPECT_EQ(systemSetBacklight(level), code) << level;
    EXPECT_EQ(sim::board().registerValue(0xF1600008u), std::uint32_t(code)) << level;
    EXPECT_EQ(systemGet()->backlight, level);
  }
  for (int bad : {0, 101, -5}) {
    // The register is read before each bad level, so the check proves that a refused level sends
    // nothing that changes it.
    const std::uint32_t before = sim::board().registerValue(0xF1600008u);
    EXPECT_EQ(systemSetBacklight(bad), -1);
    EXPECT_EQ(sim::board().registerValue(0xF1600008u), before);
  }
}

TEST_F(SystemFile, SleepMinutesAndLanguageSetter) {
  ASSERT_EQ(systemInit(), 1);
  EXPECT_EQ(systemSetSleepMinutes(200), 1);
  // The setting is kept in seconds: 200 minutes are 12000.
  EXPECT_EQ(systemGet()->sleepTime, 12000u);
  // 200 is the longest time accepted. A refusal returns 0 here, while the language setter returns
  // -1, and both leave the old value standing.
  EXPECT_EQ(systemSetSleepMinutes(201), 0);
  EXPECT_EQ(systemGetSleepMinutes(), 200);
  EXPECT_EQ(systemSetLanguage(6), -1);
  EXPECT_EQ(systemGet()->language, 0u);
  EXPECT_EQ(systemSetLanguage(5), 1);
  // The language setter also switches the script paths, with no new systemInit needed.
  EXPECT_STREQ(systemGet()->errorScript, "/korvale/error_unicode_spa.scr");
}

TEST_F(SystemFile, KernelVersionSetsTheNewKernelFlag) {
  root.writeText("/proc/version", "Linux version 2.6.18.2 (gcc) #3\n");
  ASSERT_EQ(systemInit(), 1);
  EXPECT_EQ(statusGet()->newKernel.load(), 0u);
  root.writeText("/proc/version", "Linux version 2.6.32.9 #1\n");
  // The flag is worked out again on each systemInit, so the rewritten version file takes effect
  // only with this call.
  ASSERT_EQ(systemInit(), 1);
  EXPECT_EQ(statusGet()->newKernel.load(), 1u);
}

}  // namespace
