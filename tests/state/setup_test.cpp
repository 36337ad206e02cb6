// Setup files on the booted analyzer: saved through the save menu, recalled
// through the setup list after a factory reset, the storage limit, the
// recall view, the bias-tee rule of the last-state file, and the last state
// that survives a restart.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/marker.h"
#include "analysis/state.h"
#include "analysis/state_layout.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "menu/settings.h"
#include "menuact/menuact_support.h"
#include "power/powermeter.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "storage/file.h"
#include "sim/usbstick.h"
#include "support/scenario.h"

namespace {

// Saves and recalls setups on a booted analyzer, partly through the menu entries and partly by
// calling stateSave and stateLoad. Answers to a dialog are queued before activate is called,
// because the dialog reads them while that call runs. Results are judged by the newest entry of
// the message queue, the files under the scenario's root folder and the live settings. The
// settings are global, so the tests move them away from the saved values before a load, which
// tells a restored value from one that never changed.
constexpr const char* kStateFolder = "/korvale/save/state/";

// A file that cannot be opened gives an empty vector and no error, so a test should check that the
// file exists first.
std::vector<unsigned char> readBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The save box proposes the last name entered: the record keeps it at offset 8.
void proposeName(const Scenario& s, const std::string& name) {
  // The zero fill also ends the name, which is copied without a terminator. The name must fit in
  // the 500 bytes after the offset.
  std::vector<unsigned char> record(508, 0);
  std::copy(name.begin(), name.end(), record.begin() + 8);
  s.root().writeFile("/korvale/lastmsgbox.dat", record);
}

// The newest message is the last in the queue; an empty queue gives an empty string.
std::string lastMessage() {
  const stMQUEUEMSG* m = mqueueCount() > 0 ? mqueueAt(mqueueCount() - 1) : nullptr;
  return m ? m->text : "";
}

// A setup far from the defaults in every part of the image.
void changeEverything() {
  ASSERT_GT(vswrSetStartFREQ(700.0), 0);
  ASSERT_GT(vswrSetStopFREQ(960.0), 0);
  ASSERT_EQ(vswrSetSurveyPoint(501), 1);
  vswrGet()->limitVswr = 1.7f;
  vswrGet()->limitOn[0] = 1;
  // Leaves the DTF on display, so that a recall has to bring back the displayed object as well.
  uiSetObject(OBJECT_DTF);
  ASSERT_EQ(dtfSetVelocity(0.71f), 1);
  ASSERT_EQ(dtfSetWindow(2), 1);
  ASSERT_EQ(dtfSetUnit(DTF_UNIT_FEET), 1);
  ASSERT_EQ(dtfSetCableLoss(0.25f), 1);
  {
    // The limits are written straight into the DTF's data, which calls for its lock. The block
    // releases it before the marker calls.
    const auto lock = dtfLock();
    dtfGet()->limitVswr = 1.35f;
    dtfGet()->limitState = 1;
  }
  markerSelect(3);
  // Acts on the marker selected just before, so the order matters: it is marker 3 that is switched
  // on.
  ASSERT_EQ(markerOn(1), 1);
  markerGet(3)->point = 200;
  bandmarkerSelect(2);
  bandmarkerSetOn(2, 1);
  // Chooses the edge that the next call moves. With 0 it is the start, so 300 ends up in the band
  // marker's start and its stop stays.
  bandmarkerSetEditStop(2, 0);
  bandmarkerSetEdge(2, 300);
  pmGet()->extOffset = 20.0f;
  pmGet()->refMode = PM_REF_RELATIVE;
}

// The counterpart of changeEverything: a value changed there must be changed here too. Frequencies
// are compared in Hz, so 700.0 MHz is 700000000.
void expectEverything() {
  const stVSWR* v = vswrGet();
  EXPECT_EQ(v->start, 700000000u);
  EXPECT_EQ(v->stop, 960000000u);
  EXPECT_EQ(v->points, 501);
  EXPECT_FLOAT_EQ(v->limitVswr, 1.7f);
  EXPECT_EQ(v->limitOn[0], 1);
  EXPECT_EQ(uiGetObject(), OBJECT_DTF);
  const stDTF* d = dtfGet();
  EXPECT_FLOAT_EQ(d->fVelocity, 0.71f);
  EXPECT_EQ(d->nWindow, 2u);
  EXPECT_EQ(d->nUnit, std::uint32_t(DTF_UNIT_FEET));
  EXPECT_FLOAT_EQ(d->fCableLoss, 0.25f);
  EXPECT_FLOAT_EQ(d->limitVswr, 1.35f);
  EXPECT_EQ(d->limitState, 1u);
  EXPECT_EQ(markerGetCurrent(), 3);
  EXPECT_EQ(markerGet(3)->on, 1);
  EXPECT_EQ(markerGet(3)->point, 200);
  EXPECT_EQ(bandmarkerGetSelected(), 2);
  EXPECT_EQ(bandmarkerGet(2)->on, 1);
  EXPECT_EQ(bandmarkerGet(2)->start, 300);
  EXPECT_FLOAT_EQ(pmGet()->extOffset, 20.0f);
  EXPECT_EQ(pmGet()->refMode, std::uint32_t(PM_REF_RELATIVE));
}

class SetupFiles : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

TEST_F(SetupFiles, SavedThroughTheMenuAndRecalledAfterAFactoryReset) {
  changeEverything();
  proposeName(s, "SITE_A");
  s.queueKey(KEY_SOFT0);
  ASSERT_EQ(activate(600, 603), 1);
  const std::string file = std::string(kStateFolder) + "SITE_A.sta";
  ASSERT_TRUE(s.root().exists(file));
  EXPECT_EQ(lastMessage(), std::string(errscGetText(48)) + " {SITE_A.sta}");
  const std::vector<unsigned char> saved = readBytes(s.root().at(file));
  // The same name again: the first setup stays, the second gets a stamped name.
  s.queueKey(KEY_SOFT0);
  ASSERT_EQ(activate(600, 603), 1);
  const std::string again = lastMessage();
  // Searching backwards from position 0 can match only at the very beginning, so this tests that
  // the message starts with the stamped name.
  EXPECT_EQ(again.rfind(std::string(errscGetText(48)) + " {SITE_A_", 0), 0u) << again;
  EXPECT_EQ(readBytes(s.root().at(file)), saved);
  EXPECT_EQ(fileCount(kStateFolder, ".sta"), 2);

  // The reset removes the saved files: the setup comes back from a copy.
  systemFactoryReset();
  // Shows that the reset really cleared the setup; otherwise the check after the recall would pass
  // on values that had never left.
  EXPECT_NE(vswrGet()->start, 700000000u);
  EXPECT_NE(dtfGet()->fVelocity, 0.71f);
  EXPECT_EQ(markerGet(3)->on, 0);
  // The saved setup shows the DTF, so another object is put on display for the recall to replace.
  uiSetObject(OBJECT_VSWR);
  s.root().writeFile(file, saved);

  s.queueKey(KEY_ENTER);
  ASSERT_EQ(activate(700, 703), 1);
  EXPECT_EQ(lastMessage(), std::string(errscGetText(47)) + " {SITE_A.sta}");
  expectEverything();
  EXPECT_EQ(valueText(1001), "700.00MHz") << "the start item shows the recalled plan";
  s.passes(3);
  s.png("state-recalled-dtf");
}

TEST_F(SetupFiles, SetupOnTheStickIsSavedAndRecalledByTheStorageChoices) {
  activate(700, 705);  // recall storage: USB
  // No key is queued, because without a stick the recall ends with a message before any choice is
  // asked for.
  activate(700, 703);
  EXPECT_EQ(lastMessage(), errscGetText(20)) << "no stick";

  std::string error;
  ASSERT_TRUE(sim::usbInsert(s.root().folder(), error)) << error;
  ASSERT_GT(vswrSetStopFREQ(2690.0), 0);
  ASSERT_GT(vswrSetStartFREQ(2500.0), 0);
  // Save and recall each have their own storage choice; the one switched to USB above applies to
  // recall only.
  menuscFindItem(609)->valueIndex = 1;  // the save box's storage choice: USB
  proposeName(s, "ONSTICK");
  s.queueKey(KEY_SOFT0);
  ASSERT_EQ(activate(600, 603), 1);
  EXPECT_TRUE(s.root().exists("/mnt/usb/SavedSetup/ONSTICK.sta"));
  EXPECT_FALSE(s.root().exists(std::string(kStateFolder) + "ONSTICK.sta"));
  EXPECT_FALSE(fileUsbMounted());

  // Moves the start away from 2500 MHz, so the check below can succeed only through the file.
  ASSERT_GT(vswrSetStartFREQ(100.0), 0);
  s.queueKey(KEY_ENTER);
  ASSERT_EQ(activate(700, 703), 1);
  EXPECT_EQ(lastMessage(), std::string(errscGetText(47)) + " {ONSTICK.sta}");
  EXPECT_EQ(vswrGet()->start, 2500000000u);
  EXPECT_FALSE(fileUsbMounted());
}

TEST_F(SetupFiles, ThirtyFirstSetupIsRefusedOnInternalStorageButNotTheLastState) {
  // The limit goes by the number of files, as a single letter is no valid setup yet still counts.
  for (int i = 0; i < 30; ++i) s.root().writeText(kStateFolder + std::to_string(i) + ".sta", "x");
  const std::string extra = std::string(kStateFolder) + "extra.sta";
  EXPECT_EQ(stateSave(extra, STATE_WHERE_INTERNAL), 0);
  EXPECT_FALSE(s.root().exists(extra));
  // Removed first, so that finding it afterwards proves this save wrote it although the folder is
  // full.
  fileRemove(STATE_LAST_FILE);
  EXPECT_EQ(stateSave(STATE_LAST_FILE, STATE_WHERE_INTERNAL), 1);
  EXPECT_TRUE(s.root().exists(STATE_LAST_FILE));

  fileRemove(std::string(kStateFolder) + "0.sta");
  EXPECT_EQ(stateSave(extra, STATE_WHERE_INTERNAL), 1) << "29 setups leave room for one";
}

TEST_F(SetupFiles, SaveIsRefusedWhileARecalledTraceIsShown) {
  statusGet()->recallView = 1;
  const std::string file = std::string(kStateFolder) + "recall.sta";
  EXPECT_EQ(stateSave(file, STATE_WHERE_INTERNAL), 0);
  EXPECT_FALSE(s.root().exists(file));
  fileRemove(STATE_LAST_FILE);
  // Unlike the storage limit, the recall view stops the last state from being saved too.
  EXPECT_EQ(stateSave(STATE_LAST_FILE, STATE_WHERE_INTERNAL), 0);
  EXPECT_FALSE(s.root().exists(STATE_LAST_FILE));

  proposeName(s, "RECALL");
  // No key is queued here either: the refusal comes before the save box would wait for one.
  ASSERT_EQ(activate(600, 603), 1);
  EXPECT_EQ(lastMessage(), errscGetText(329));
  EXPECT_FALSE(s.root().exists(std::string(kStateFolder) + "RECALL.sta"));
  // The flag is global and would block later saves, so it is cleared before the fixture is torn
  // down.
  statusGet()->recallView = 0;
}

TEST_F(SetupFiles, LastStateKeepsTheBiasTeeOtherSetupsRestoreIt) {
  stSYSTEM* sys = systemGet();
  sys->biasTeeOn = 1, sys->biasVoltage = 24, sys->biasVoltage2 = 18, sys->biasTee2On = 1;
  sys->menuFlags[1] = 1;
  const std::string file = std::string(kStateFolder) + "bias.sta";
  ASSERT_EQ(stateSave(file, STATE_WHERE_INTERNAL), 1);
  ASSERT_EQ(stateSave(STATE_LAST_FILE, STATE_WHERE_INTERNAL), 1);

  struct Case {
    const char* path;
    bool restored;
  };
  for (const Case& c : {Case{STATE_LAST_FILE, false}, Case{file.c_str(), true}}) {
    // Set before each load to values that differ from the saved 24 and 18, so a field left alone
    // reads 12 or 0 and a restored one does not.
    sys->biasTeeOn = 0, sys->biasVoltage = 12, sys->biasVoltage2 = 12, sys->biasTee2On = 0;
    sys->menuFlags[1] = 0;
    ASSERT_EQ(stateLoad(c.path, stateimg::IMAGE_SIZE), 1) << c.path;
    EXPECT_EQ(sys->biasTeeOn, c.restored ? 1 : 0) << c.path;
    EXPECT_EQ(sys->biasVoltage, c.restored ? 24 : 12) << c.path;
    EXPECT_EQ(sys->biasVoltage2, c.restored ? 18 : 12) << c.path;
    EXPECT_EQ(sys->biasTee2On, c.restored ? 1 : 0) << c.path;
    EXPECT_EQ(sys->menuFlags[1], 1) << "the display bytes come back from either";
  }
}

TEST_F(SetupFiles, LastStateSurvivesARestart) {
  // The start entry of the frequency menu saves the last state.
  s.queueText("450");
  // Enter closes the entry with the value taken as MHz: 450 becomes 450000000 Hz.
  s.queueKey(KEY_ENTER);
  activate(1000, 1001);
  ASSERT_EQ(vswrGet()->start, 450000000u);
  // Changed after the menu entry had saved the last state, so this and the offset below reach the
  // restart only through the save at teardown.
  ASSERT_EQ(dtfSetVelocity(0.8f), 1);
  pmGet()->extOffset = 7.0f;

  ASSERT_TRUE(s.reboot()) << s.console();
  EXPECT_EQ(vswrGet()->start, 450000000u);
  EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.8f) << "kept at teardown";
  EXPECT_FLOAT_EQ(pmGet()->extOffset, 7.0f);
  EXPECT_NE(s.console().find("last state load ok last_state.dat,1\r\n"), std::string::npos) << s.console();
  EXPECT_EQ(valueText(1001), "450.00MHz");
}

TEST_F(SetupFiles, CompletedCalibrationSetIsKeptInTheLastState) {
  fileRemove(STATE_LAST_FILE);
  ASSERT_EQ(vswrCalOpen(), 1);
  ASSERT_EQ(vswrCalShort(), 1);
  // Two of the three standards must not save anything yet; the load standard completes the set and
  // triggers the save.
  EXPECT_FALSE(s.root().exists(STATE_LAST_FILE)) << "a set not yet complete";
  ASSERT_EQ(vswrCalLoad(), 1);
  ASSERT_EQ(vswrGet()->calValid[CAL_SET_REFLECTION], 1);
  ASSERT_TRUE(s.root().exists(STATE_LAST_FILE));

  // Cleared in memory only, so the flag can come back only from the file.
  vswrGet()->calValid[CAL_SET_REFLECTION] = 0;
  ASSERT_EQ(stateLoad(STATE_LAST_FILE, stateimg::IMAGE_SIZE), 1);
  EXPECT_EQ(vswrGet()->calValid[CAL_SET_REFLECTION], 1);
}

TEST_F(SetupFiles, DamagedLastStateRestoresNothing) {
  ASSERT_EQ(dtfSetVelocity(0.5f), 1);
  s.root().writeText(STATE_LAST_FILE, "damaged");
  testing::internal::CaptureStdout();
  EXPECT_EQ(stateLoadLast(), 0);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("nCount "), std::string::npos) << console;
  // The text reads the same whether or not the load worked. The number after the comma is the
  // result, 0 here and 1 after a good restart.
  EXPECT_NE(console.find("last state load ok last_state.dat,0\r\n"), std::string::npos) << console;
  EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.5f);
  // A failed load must still finish the startup step, or a damaged file would hold up whatever
  // waits for it.
  EXPECT_TRUE(stateStartupComplete());
}

}  // namespace
