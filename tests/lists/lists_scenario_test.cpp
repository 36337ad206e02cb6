// The cable, window and band lists walked with the keys on the booted
// analyzer: a chosen cable moves a simulated fault to its true distance, a
// saved custom cable survives a restart and can be deleted, a chosen band
// becomes the range of both sweeps and its name shows on the DTF panel, and
// favourites files from outside (full, damaged, unterminated) stay usable.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/global.h"
#include "device/keycodes.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/cable.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "menu/listbox.h"
#include "menu/menuscript.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "sim/instrument.h"
#include "support/scenario.h"

namespace {

using Image = std::vector<unsigned char>;
const char* const kBandFile = "/korvale/save/band_favorite.dat";
const char* const kCableFile = "/korvale/save/dtf_favorite.dat";
constexpr int kListX = 50, kListY = 80;

void putText(Image& im, std::size_t o, const std::string& text, std::size_t width) {
  std::memcpy(&im[o], text.data(), std::min(text.size(), width));
}

// A favourite band record at its offsets: name 0, start 40, stop 60.
void putBand(Image& im, std::size_t index, const std::string& name, const std::string& start,
             const std::string& stop) {
  const std::size_t o = index * 80;
  if (im.size() < o + 80) im.resize(o + 80, 0);
  putText(im, o, name, 40);
  putText(im, o + 40, start, 20);
  putText(im, o + 60, stop, 20);
}

class Lists : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  void queue(std::initializer_list<int> keys) {
    for (int k : keys) s.queueKey(std::uint8_t(k));
  }
  void queueRepeated(int key, int times) {
    for (int i = 0; i < times; ++i) s.queueKey(std::uint8_t(key));
  }
  // Pages and rows down to an item of a list from its first row.
  void queueItem(int index) {
    queueRepeated(KEY_SOFT4, index / LIST_ROWS);
    queueRepeated(KEY_STEP_DOWN, index % LIST_ROWS);
  }
  // Runs the passes a soft key and the list keys queued behind it need.
  void run() { s.passes(6); }
  double startMHz() const { return vswrGet()->start / 1e6; }
  double stopMHz() const { return vswrGet()->stop / 1e6; }
  const stMQUEUEMSG* newest() const { return mqueueCount() ? mqueueAt(mqueueCount() - 1) : nullptr; }

  // Waits up to 60 s for `count` more DTF results, running the main loop.
  bool waitSweeps(unsigned count) {
    const unsigned target = dtfCompletedSweeps() + count;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (dtfCompletedSweeps() < target && std::chrono::steady_clock::now() < end) s.passes(1);
    return dtfCompletedSweeps() >= target;
  }
  // Distance in metres of the strongest reflection past the port.
  static float strongestMetres() {
    auto lock = dtfLock();
    const stDTF* d = dtfGet();
    float best = 1e9f, metres = 0;
    for (int p = 0; p < DTF_DISPLAY_POINTS; ++p) {
      const float m = d->fStopDistance * float(p) / float(DTF_DISPLAY_POINTS - 1);
      if (m >= 2.0f && d->rlDisplay[p] < best) {
        best = d->rlDisplay[p];
        metres = m;
      }
    }
    return metres;
  }
  // From the reflection screen into the band menu 1050.
  void openBandMenu() {
    s.key(KEY_MODE_VSWR);
    ASSERT_EQ(menuscCurrentMenuId(), 1000);
    s.key(KEY_SOFT4);
    ASSERT_EQ(menuscCurrentMenuId(), 1050);
  }
  Scenario s;
};

// ---- cables

// The simulated cable has velocity 0.659. With the default cable (0.88) the
// fault at 20 m reads 20 x 0.88 / 0.659 = 26.7 m; after "RG58, 58B" is
// chosen from the list it reads 20 m, and the panel shows the cable.
TEST_F(Lists, ChosenCablePutsTheFaultAtItsTrueDistance) {
  ASSERT_TRUE(sim::board().setDevice("cable 30 vf=0.659 loss=0.02 fault=20:0.1 load"));
  s.key(KEY_MODE_DTF);
  ASSERT_EQ(menuscCurrentMenuId(), 3000);
  ASSERT_TRUE(waitSweeps(2));
  const float wrong = strongestMetres();
  EXPECT_NEAR(wrong, 20.0f * 0.88f / 0.659f, 1.0f);

  const int index = cableBuiltinFind("RG58, 58B");
  ASSERT_GE(index, 0);
  s.key(KEY_SOFT4);  // Cable
  ASSERT_EQ(menuscCurrentMenuId(), 3100);
  queue({KEY_SOFT0});  // Cable List
  queueItem(index);
  queue({KEY_ENTER});
  run();
  EXPECT_EQ(menuscCurrentMenuId(), 3100);
  const stDTF* d = dtfGet();
  EXPECT_FLOAT_EQ(d->fVelocity, 0.659f);
  EXPECT_FLOAT_EQ(d->fCableLoss, 0.456f);
  EXPECT_FLOAT_EQ(d->fCableLoss2G, 0.0f);
  EXPECT_STREQ(d->szCableName, "RG58, 58B");
  EXPECT_STREQ(systemGet()->userName, "RG58, 58B");
  const std::string stored = s.root().readText("/korvale/system_opt.dat");
  ASSERT_GE(stored.size(), 1408u + 10);
  EXPECT_EQ(stored.substr(1408, 10), std::string("RG58, 58B\0", 10));
  EXPECT_EQ(menuscFindItem(3101)->values[0], "RG58, 58B");

  ASSERT_TRUE(waitSweeps(2));
  EXPECT_NEAR(strongestMetres(), 20.0f, 1.0f);
  s.passes(1);
  s.png("lists-dtf-panel-cable");
  listDraw(uiGetBuffer(), kListX, kListY);
  s.png("lists-cable-list");
  // The list, left filled: 114 built-in rows, figures in metres.
  EXPECT_EQ(listGet().count, 114);
  EXPECT_EQ(listGet().bsItem[index][1], "0.659");
  EXPECT_EQ(listGet().bsItem[index][3], "-");
}

// The current figures saved as a custom cable through the save box are in
// the file at its offsets, come back after a restart marked "[CUSTOM]" at the
// end of the cable list, and go again with the custom list's delete key.
TEST_F(Lists, CustomCableIsSavedFoundAfterARestartAndDeleted) {
  s.key(KEY_MODE_DTF);
  s.key(KEY_SOFT5);  // DTF Setup
  ASSERT_EQ(menuscCurrentMenuId(), 3050);
  queue({KEY_SOFT1});  // Velocity
  s.queueText("0.7");
  queue({KEY_ENTER});
  run();
  ASSERT_FLOAT_EQ(dtfGet()->fVelocity, 0.7f);
  // The save box proposes the last accepted name; Select takes it.
  Image last(508, 0);
  putText(last, 8, "FEEDER 2", 40);
  s.root().writeFile("/korvale/lastmsgbox.dat", last);
  queue({KEY_SOFT0, KEY_SOFT0});  // Save Cable, then the box's Select
  run();
  const std::string file = s.root().readText(kCableFile);
  ASSERT_EQ(file.size(), 100u);
  EXPECT_EQ(file.substr(0, 9), std::string("FEEDER 2\0", 9));
  EXPECT_EQ(file.substr(40, 6), std::string("0.700\0", 6));
  EXPECT_EQ(file.substr(60, 7), std::string("0.0720\0", 7));
  EXPECT_EQ(file.substr(80, 7), std::string("0.1070\0", 7));
  EXPECT_STREQ(dtfGet()->szCableName, "FEEDER 2");

  ASSERT_TRUE(s.reboot());
  ASSERT_EQ(dtfFavoriteCount(), 1);
  s.key(KEY_MODE_DTF);
  s.key(KEY_SOFT4);  // Cable: the custom entry is relabelled
  EXPECT_EQ(menuscFindItem(3102)->label, errscGetText(344));
  // The last state brought the cable's figures back; another cable's go in first.
  EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.7f);
  ASSERT_EQ(dtfSetVelocity(0.88f), 1);
  queue({KEY_SOFT0, KEY_STEP_UP, KEY_ENTER});  // the last row: the custom cable
  run();
  EXPECT_EQ(listGet().count, 115);
  EXPECT_EQ(listGet().bsItem[114][0], "[CUSTOM] FEEDER 2");
  EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.7f);
  EXPECT_FLOAT_EQ(dtfGet()->fCableLoss, 0.072f);
  EXPECT_FLOAT_EQ(dtfGet()->fCableLoss2G, 0.107f);
  EXPECT_STREQ(dtfGet()->szCableName, "FEEDER 2");

  // The custom list (menu 1140): Delete, confirmed.
  queue({KEY_SOFT1, KEY_SOFT1, KEY_SOFT0});
  run();
  EXPECT_EQ(dtfFavoriteCount(), 0);
  ASSERT_TRUE(s.root().exists(kCableFile));
  EXPECT_TRUE(s.root().readText(kCableFile).empty());
  EXPECT_EQ(menuscFindItem(3102)->label, errscGetText(343));
}

TEST_F(Lists, WindowListSetsTheWindow) {
  s.key(KEY_MODE_DTF);
  s.key(KEY_SOFT5);
  queue({KEY_SOFT4, KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_ENTER});  // Window: NSL
  run();
  EXPECT_EQ(dtfGet()->nWindow, 2u);
  EXPECT_EQ(menuscFindItem(3055)->values[0], "NSL(Nominal Side Lobe)");
  EXPECT_EQ(listGet().count, 5);
  queue({KEY_SOFT4, KEY_ESC});
  run();
  EXPECT_EQ(dtfGet()->nWindow, 2u);
}

// The voltage lists of the bias-tee menu: the first tee's voltage reaches the
// board, the second is kept; both are saved with the settings.
TEST_F(Lists, BiasVoltageListsSetAndSaveTheVoltages) {
  s.key(KEY_MODE_CABLE);
  s.key(KEY_SOFT1);  // Ins. Gain
  s.key(KEY_SOFT5);  // Bias Tee
  ASSERT_EQ(menuscCurrentMenuId(), 17300);
  queue({KEY_SOFT1, KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_ENTER});  // Voltage 1: 18V
  run();
  EXPECT_EQ(listGet().bsItem[2][0], "18V");
  queue({KEY_SOFT3, KEY_STEP_UP, KEY_ENTER});  // Voltage 2: the last, 24V
  run();
  EXPECT_EQ(systemGet()->biasVoltage, 18);
  EXPECT_EQ(sim::board().registerValue(0xF1600014u), 0xFFFFFFFAu) << "the code of 18 V is -6";
  EXPECT_EQ(systemGet()->biasVoltage2, 24);
  EXPECT_NE(s.console().find("BIASTEE VOLTAGE = 18\n\r"), std::string::npos);
  EXPECT_EQ(menuscFindItem(17302)->values[0], "18V");
  EXPECT_EQ(menuscFindItem(17312)->values[0], "24V");
  EXPECT_EQ(menuscCurrentMenuId(), 17300);
  const std::string stored = s.root().readText("/korvale/system_opt.dat");
  ASSERT_GE(stored.size(), 1664u);
  EXPECT_EQ(stored[1656], 18);
  EXPECT_EQ(stored[1660], 24);
}

// ---- bands

// "DMB" from the built-in list: both plans become 2592.50-2692.50 MHz and the
// DTF panel shows the name; "IMT2000 UMTS WCDMA FULL" takes two lines.
TEST_F(Lists, BandFromTheListSetsBothPlansAndThePanel) {
  openBandMenu();
  // The calibration was taken on its own grid: the band's plan is off it.
  vswrGet()->calValid[CAL_SET_REFLECTION] = 1;
  queue({KEY_SOFT0});  // Band List
  queueItem(23);       // DMB
  queue({KEY_ENTER});
  run();
  EXPECT_NE(s.console().find("bandname DMB\r\n"), std::string::npos);
  EXPECT_EQ(vswrGet()->start, 2592500000u);
  EXPECT_EQ(vswrGet()->stop, 2692500000u);
  EXPECT_EQ(vswrGet()->calValid[CAL_SET_REFLECTION], 0);
  const stDTFPARAMS p = dtfCurrentParams();
  EXPECT_FLOAT_EQ(p.startMHz, 2592.5f);
  EXPECT_FLOAT_EQ(p.stopMHz, 2692.5f);
  EXPECT_EQ(menuscFindItem(1001)->values[0], "2592.50MHz");
  EXPECT_EQ(bandGetName().line1, "DMB");
  EXPECT_EQ(bandGetName().line2, "");
  listDraw(uiGetBuffer(), kListX, kListY);
  s.png("lists-band-list");

  // From the DTF screen's band menu: the soft keys follow the new plan.
  s.key(KEY_MODE_DTF);
  s.key(KEY_SOFT3);  // Band
  ASSERT_EQ(menuscCurrentMenuId(), 1250);
  queue({KEY_SOFT0});
  queueItem(35);  // IMT2000 UMTS WCDMA FULL
  queue({KEY_ENTER});
  run();
  EXPECT_DOUBLE_EQ(startMHz(), 1920.0);
  EXPECT_DOUBLE_EQ(stopMHz(), 2170.0);
  EXPECT_EQ(menuscFindItem(3001)->values[0], "1920.00MHz");
  EXPECT_EQ(menuscFindItem(3002)->values[0], "2170.00MHz");
  EXPECT_EQ(bandGetName().line1, "IMT2000 UMTS");
  EXPECT_EQ(bandGetName().line2, "WCDMA FULL");
  EXPECT_EQ(bandGetTraceName(), "IMT2000 UMTS WCDMA FULL ");
  s.passes(2);
  s.png("lists-dtf-panel-band-name");
}

// Add Favorite in the band list marks the row and writes the file; the
// favourites list then applies it, here a band wholly below the current range.
TEST_F(Lists, FavoriteAddedInTheListIsAppliedFromTheFavorites) {
  openBandMenu();
  EXPECT_EQ(menuscFindItem(1052)->label, errscGetText(341));
  queue({KEY_SOFT0, KEY_STEP_UP, KEY_SOFT1, KEY_SOFT1, KEY_ESC});  // Tetra, added twice
  run();
  EXPECT_EQ(listGet().bsItem[77][0], "[CUSTOM] Tetra");
  Image expected;
  putBand(expected, 0, "Tetra", "380.00", "430.00");
  const std::string file = s.root().readText(kBandFile);
  EXPECT_EQ(Image(file.begin(), file.end()), expected) << "a marked row is not added again";
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  EXPECT_DOUBLE_EQ(startMHz(), 810.0) << "ESC changes nothing";

  s.key(KEY_SOFT4);
  EXPECT_EQ(menuscFindItem(1052)->label, errscGetText(342));
  queue({KEY_SOFT1, KEY_ENTER});  // the favourites list: its only row
  run();
  EXPECT_DOUBLE_EQ(startMHz(), 380.0);
  EXPECT_DOUBLE_EQ(stopMHz(), 430.0);
  EXPECT_EQ(bandGetName().line1, "Tetra");
  listDraw(uiGetBuffer(), kListX, kListY);
  s.png("lists-band-favorites");
  EXPECT_EQ(listGet().bsItem[0][1], "380.00 - 430.00");
}

// The favourites list's Delete removes the selected favourite and rewrites
// the file; Delete All removes the file; each ends the list, and the entry
// is relabelled.
TEST_F(Lists, FavoritesAreDeletedFromTheirList) {
  Image im;
  putBand(im, 0, "ONE", "100.00", "200.00");
  putBand(im, 1, "TWO", "300.00", "400.00");
  putBand(im, 2, "THREE", "500.00", "600.00");
  s.root().writeFile(kBandFile, im);
  ASSERT_TRUE(s.reboot());
  openBandMenu();
  queue({KEY_SOFT1, KEY_STEP_DOWN, KEY_SOFT1, KEY_SOFT0});  // TWO: Delete, Yes
  run();
  Image expected;
  putBand(expected, 0, "ONE", "100.00", "200.00");
  putBand(expected, 1, "THREE", "500.00", "600.00");
  const std::string file = s.root().readText(kBandFile);
  EXPECT_EQ(Image(file.begin(), file.end()), expected);
  EXPECT_EQ(bandFavoriteGetCount(), 2);
  EXPECT_DOUBLE_EQ(startMHz(), 810.0) << "a deletion chooses nothing";

  s.key(KEY_SOFT4);
  queue({KEY_SOFT1, KEY_SOFT2, KEY_SOFT0});  // Delete All, Yes
  run();
  EXPECT_FALSE(s.root().exists(kBandFile));
  EXPECT_EQ(bandFavoriteGetCount(), 0);
  s.key(KEY_SOFT4);
  EXPECT_EQ(menuscFindItem(1052)->label, errscGetText(341));
}

// A file of 99 favourites whose last record is broken off after the whole
// ones, and a name filling its 40 bytes with no end: the list shows the 99
// whole ones, the last applies with its name cut inside its field.
TEST_F(Lists, FullDamagedAndUnterminatedFavoritesFileStaysUsable) {
  Image im;
  for (int i = 0; i < 98; ++i) putBand(im, std::size_t(i), "FAV " + std::to_string(i), "100.00", "200.00");
  const std::string forty = "ALPHA BRAVO CHARLIE DELTA ECHO FOXTROTGG";
  ASSERT_EQ(forty.size(), 40u);
  putBand(im, 98, forty, "1000.00", "1100.00");
  im.resize(im.size() + 30, 'Z');
  s.root().writeFile(kBandFile, im);
  ASSERT_TRUE(s.reboot());
  EXPECT_NE(s.console().find("Band Count  99\r\n"), std::string::npos);
  EXPECT_NE(s.console().find("band favorite file damaged"), std::string::npos);
  ASSERT_EQ(bandFavoriteGetCount(), 99);

  openBandMenu();
  queue({KEY_SOFT1, KEY_STEP_UP, KEY_ENTER});  // up from the first row: the last favourite
  run();
  EXPECT_EQ(listGet().count, 99);
  EXPECT_EQ(listGet().bsItem[98][0], forty.substr(0, 39));
  EXPECT_DOUBLE_EQ(startMHz(), 1000.0);
  EXPECT_DOUBLE_EQ(stopMHz(), 1100.0);
  EXPECT_EQ(bandGetName().line1, "ALPHA BRAVO CHARLIE");
  EXPECT_EQ(bandGetName().line2, "DELTA ECHO FOXTROTG");

  // The table is full: Add Favorite in the band list is refused and the file stays.
  queue({KEY_SOFT4});
  s.passes(2);
  queue({KEY_SOFT0, KEY_SOFT1, KEY_ESC});
  run();
  EXPECT_EQ(bandFavoriteGetCount(), 99);
  EXPECT_EQ(s.root().readText(kBandFile).size(), 99u * 80 + 30) << "not rewritten";
}

// Favourites the sweeps cannot take. One whose start is not a number changes
// nothing. With the sweep's limits reaching down to 10 MHz, 15-20 MHz passes
// the reflection sweep but the DTF plan (from 25 MHz) refuses it: the
// sequence ends early, says so, and the DTF worker is not left paused.
TEST_F(Lists, RefusedBandsLeaveThePlanOrTheDtfWorkerRunning) {
  Image im;
  putBand(im, 0, "BROKEN", "abc", "900.00");
  putBand(im, 1, "LOW", "15.00", "20.00");
  s.root().writeFile(kBandFile, im);
  ASSERT_TRUE(s.reboot());
  dtfSetSurveyPoint(126);
  s.key(KEY_MODE_DTF);
  ASSERT_TRUE(waitSweeps(1));
  s.key(KEY_SOFT3);  // Band
  mqueueClear();
  queue({KEY_SOFT1, KEY_ENTER});
  run();
  ASSERT_NE(newest(), nullptr);
  EXPECT_EQ(std::string(newest()->text).rfind(errscGetText(255), 0), 0u) << newest()->text;
  EXPECT_EQ(newest()->colour, uiGetColor(COLOR_RED));
  EXPECT_DOUBLE_EQ(startMHz(), 810.0);
  EXPECT_DOUBLE_EQ(stopMHz(), 910.0);
  EXPECT_EQ(bandGetName().line1, "");

  vswrSetFreqLimits(10.0f, 4000.0f);
  s.key(KEY_SOFT3);
  mqueueClear();
  queue({KEY_SOFT1, KEY_STEP_DOWN, KEY_ENTER});
  run();
  ASSERT_NE(newest(), nullptr);
  EXPECT_EQ(std::string(newest()->text).rfind(errscGetText(255), 0), 0u) << newest()->text;
  EXPECT_EQ(bandGetName().line1, "");
  // The worker measures on: back on a range the board sweeps, results come.
  EXPECT_DOUBLE_EQ(stopMHz(), 20.0);
  ASSERT_GT(vswrSetStopFREQ(910.0), 0);
  ASSERT_GT(vswrSetStartFREQ(810.0), 0);
  dtfFollowSweepPlan();
  EXPECT_TRUE(waitSweeps(2)) << "the DTF worker stalled";
}

}  // namespace
