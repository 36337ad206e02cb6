// The firmware update on the booted analyzer with a simulated stick:
// packages made by the package tool and by a hostile tar writer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "core/events.h"
#include "display/ui.h"
#include "maintenance/update.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "menuact/menuact_support.h"
#include "package_support.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "sim/instrument.h"
#include "sim/usbstick.h"
#include "storage/file.h"
#include "support/fpgafile.h"

namespace fs = std::filesystem;

namespace {

// Runs the update from its menu item on a booted instrument with a simulated USB stick. A test
// fills the stage folder, packs it, copies the package to the stick and activates the item, then
// reads the outcome from the file tree, the message queue, the update phase and the simulated
// board. A refused package comes back to the caller by itself. An install stays in its wait for
// power-off, so runInstall needs a second thread to end it.
constexpr int kSettingsMenu = 2030, kUpdateItem = 2001;
constexpr auto kInstallTimeout = std::chrono::seconds(120);

// Every file of a folder with its size and time: what a write would change.
std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> snapshot(const std::string& folder) {
  std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_regular_file()) files[e.path().string()] = {e.file_size(), e.last_write_time()};
  }
  return files;
}

// Searches the whole tree by bare file name, so a file that landed in an unexpected folder is
// found too.
bool anyFileNamed(const std::string& folder, const std::string& name) {
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename() == name) return true;
  return false;
}

// An empty queue gives an empty string, so a missing message shows up as a failed comparison and
// not as a null access.
std::string lastMessage() {
  const stMQUEUEMSG* m = mqueueCount() > 0 ? mqueueAt(mqueueCount() - 1) : nullptr;
  return m ? m->text : "";
}

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.booted()) << s.console();
    std::string error;
    ASSERT_TRUE(sim::usbInsert(s.root().folder(), error)) << error;
    // The package tool refuses a tree without this marker, so the stage has it before a test adds
    // its own files.
    writeBytes(stage("/korvale/DDK2_128.dat"), "marker");
  }

  std::string stage(const std::string& path = "") const { return s.root().at("/tmp/stage") + path; }
  // Where a package is built before it goes onto the stick.
  std::string built() const { return s.root().at("/tmp/akStage.gen"); }
  std::string stick(const std::string& name) const { return s.root().at("/mnt/usb/") + name; }

  // The only package on the stick, picked in the file list with Enter.
  void onlyPackage(const std::string& name, const std::string& source = "") {
    for (const auto& e : fs::directory_iterator(s.root().at("/mnt/usb")))
      if (e.path().extension() == ".gen") fs::remove(e.path());
    // With an empty name the stick is left without a package, which is the "no package" case.
    if (name.empty()) return;
    // copy_file throws when the target exists. The removal above is what lets a loop put the same
    // name on the stick again and again.
    fs::copy_file(source.empty() ? built() : source, stick(name));
    ASSERT_TRUE(fs::exists(stick(name)));
  }

  int runUpdate() {
    // Enter is queued first because activate runs the update before it returns, which leaves no
    // later moment on this thread to press it.
    s.queueKey(KEY_ENTER);
    return activate(kSettingsMenu, kUpdateItem);
  }

  // An install ends only at power-off: the program is asked to end once it
  // waits for it.
  int runInstall() {
    std::atomic<bool> waited{false};
    std::thread switchOff([&] {
      const auto until = std::chrono::steady_clock::now() + kInstallTimeout;
      // The time limit keeps a stuck update from hanging the test: after 120 seconds the loop
      // ends, the stop is requested anyway and waited stays false.
      while (updatePhase() != UPDATE_WAITING && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // The phase is recorded before the stop request, so the result cannot be changed by the
      // shutdown itself.
      waited = updatePhase() == UPDATE_WAITING;
      eventRequestStop();
    });
    const int result = runUpdate();
    // The thread uses waited by reference, so it has to end before the flag is read and before
    // this function returns.
    switchOff.join();
    EXPECT_TRUE(waited) << "the update went on to wait for power-off";
    return result;
  }

  // What a refusal with a message leaves behind: the text as the newest message, the stick
  // unmounted, no work folder and an idle phase. A refusal without a message needs its own checks.
  void expectRefused(const std::string& what, int text) {
    EXPECT_EQ(lastMessage(), errscGetText(text)) << what;
    EXPECT_FALSE(fileUsbMounted()) << what;
    EXPECT_FALSE(fs::exists(s.root().at(UPDATE_WORK_FOLDER))) << what;
    EXPECT_EQ(updatePhase(), UPDATE_IDLE) << what;
  }

  Scenario s;
};

TEST_F(Update, GoodPackageReplacesFilesAndProgramsTheFpga) {
  s.root().writeText("/korvale/tool.sh", "old tool");
  // The old tool has no execute permission, so the bit checked after the install must have come
  // with the package.
  fs::permissions(s.root().at("/korvale/tool.sh"), fs::perms::owner_read | fs::perms::owner_write);
  s.root().writeText("/korvale/save/last_state.dat", "state");
  writeBytes(stage("/korvale/tool.sh"), "#!/bin/sh\necho new tool\n");
  fs::permissions(stage("/korvale/tool.sh"), fs::perms::owner_all);
  writeBytes(stage("/korvale/img/new picture.bmp"), "picture");
  writeBytes(stage("/korvale/fpga.xsvf"), fpgaConfiguration("analyzer-fpga 3.1").str());
  ASSERT_EQ(makePackage(stage(), built()), 0);
  onlyPackage("akFirmware.gen");
  ASSERT_FALSE(sim::board().fpgaConfigured());
  // Keys pressed while the notice is up do nothing.
  s.queueKey(KEY_ENTER);
  for (int key : {KEY_ESC, KEY_SOFT0, KEY_SOFT3}) s.queueKey(std::uint8_t(key));

  // runUpdate adds another Enter behind the four keys above. The first Enter picks the package and
  // the other four meet the notice; the check for zero pending keys shows that they were consumed
  // and not left for the menu.
  runInstall();
  EXPECT_EQ(s.root().readText("/korvale/tool.sh"), "#!/bin/sh\necho new tool\n");
  EXPECT_TRUE((fs::status(s.root().at("/korvale/tool.sh")).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(s.root().readText("/korvale/img/new picture.bmp"), "picture");
  EXPECT_TRUE(s.root().exists("/korvale/DDK2_128.dat"));
  EXPECT_FALSE(s.root().exists("/korvale/fpga.xsvf")) << "played once";
  // The package holds no save folder, so this file is gone because the update removes it, not
  // because a copy replaced it.
  EXPECT_FALSE(s.root().exists("/korvale/save/last_state.dat"));
  EXPECT_FALSE(fs::exists(s.root().at(UPDATE_WORK_FOLDER)));
  EXPECT_FALSE(fileUsbMounted());
  EXPECT_TRUE(sim::board().fpgaConfigured());
  EXPECT_EQ(sim::board().fpgaDesign(), "analyzer-fpga 3.1");
  EXPECT_EQ(sim::board().jtagState(), 0) << "left in Test-Logic-Reset";
  EXPECT_EQ(sim::board().setupRegister(0x59), 0) << "TDI back to an input";
  // A finished install still counts as busy, unlike a refused one, which returns to idle.
  EXPECT_TRUE(updateBusy());
  EXPECT_EQ(sim::board().pendingKeys(), 0u);
  EXPECT_EQ(menuscCurrentMenuId(), kSettingsMenu) << "the keys had no effect";
  EXPECT_EQ(msgboxGet(MSGBOX_COMMON)->body, std::string("Please Restart the Unit"));
  s.png("update_restart");
}

TEST_F(Update, FailedFpgaProgrammingIsReported) {
  FpgaFileOptions wrongDevice;
  wrongDevice.expectedIdcode = 0x01234093u;
  writeBytes(stage("/korvale/tool.sh"), "new");
  writeBytes(stage("/korvale/fpga.xsvf"), fpgaConfiguration("other", wrongDevice).str());
  ASSERT_EQ(makePackage(stage(), built()), 0);
  onlyPackage("akFirmware.gen");
  // runInstall also checks that a failed programming still ends in the wait for power-off. The new
  // files stay in place.
  runInstall();
  EXPECT_EQ(s.root().readText("/korvale/tool.sh"), "new");
  EXPECT_FALSE(sim::board().fpgaConfigured());
  EXPECT_EQ(lastMessage(), "FPGA update failed, error 2");
  EXPECT_EQ(mqueueAt(mqueueCount() - 1)->colour, uiGetColor(COLOR_RED));
}

TEST_F(Update, FailedCopyIsReportedNotLeftSilent) {
  // A file where the package needs a folder: the copy cannot go on.
  s.root().writeText("/korvale/blocker", "a file");
  writeBytes(stage("/korvale/blocker/inside.txt"), "x");
  // A playable design is packed beside the blocked file, so an unconfigured FPGA afterwards shows
  // that programming does not start once the copy has failed.
  writeBytes(stage("/korvale/fpga.xsvf"), fpgaConfiguration("never played").str());
  ASSERT_EQ(makePackage(stage(), built()), 0);
  onlyPackage("akFirmware.gen");
  EXPECT_EQ(runUpdate(), 1) << "back to the menu";
  expectRefused("failed copy", 22);
  EXPECT_EQ(s.root().readText("/korvale/blocker"), "a file");
  EXPECT_FALSE(sim::board().fpgaConfigured());
  EXPECT_EQ(msgboxGet(MSGBOX_COMMON)->body, errscGetText(22));
}

TEST_F(Update, HostilePackagesAreRefusedAndWriteNothing) {
  // Taken once and compared after all the cases. The snapshot holds write times as well as sizes,
  // so rewriting a file with the same bytes would normally show as well.
  const auto before = snapshot(s.root().at("/korvale"));
  for (const char* c : {"dotdot", "absolute", "linkout", "linkabs", "hardout", "device", "outside", "longdotdot",
                        "linkvialink", "nomarker", "emptymarker"}) {
    ASSERT_TRUE(writeCase(built(), c));
    onlyPackage("akCase.gen");
    EXPECT_EQ(runUpdate(), 1) << c;
    expectRefused(c, 22);
    // Looks through the whole root, because the snapshot covers only /korvale and an entry could
    // land outside it.
    EXPECT_FALSE(anyFileNamed(s.root().folder(), "evil.txt")) << c;
    if (std::string(c) == "nomarker") s.png("update_progress");
  }
  // The file gets a valid ak name and extension on the stick, so only its content can cause the
  // refusal.
  writeBytes(stage("/plain"), "BZh91AY&SY not gzip");
  onlyPackage("akPlain.gen", stage("/plain"));
  runUpdate();
  expectRefused("not gzip", 22);
  EXPECT_EQ(snapshot(s.root().at("/korvale")), before);
  EXPECT_FALSE(updateBusy());
}

TEST_F(Update, OnlyLowerCaseAkNamesOnABigEnoughStick) {
  const auto before = snapshot(s.root().at("/korvale"));
  ASSERT_EQ(makePackage(stage(), built()), 0);
  const int queued = mqueueCount();
  onlyPackage("AkFirmware.gen");
  // The package itself is good and is used again below under a lower-case name, so the capital A
  // alone decides here.
  runUpdate();
  EXPECT_EQ(mqueueCount(), queued) << "not a package: back to the menu without a word";
  EXPECT_FALSE(fileUsbMounted());

  onlyPackage("");
  runUpdate();
  expectRefused("no package", 10);

  std::string error;
  // One byte below the minimum tests the edge of the limit.
  ASSERT_TRUE(sim::usbSetCapacity(s.root().folder(), UPDATE_MIN_STICK_BYTES - 1, error)) << error;
  onlyPackage("akFirmware.gen");
  runUpdate();
  expectRefused("small stick", 433);
  EXPECT_EQ(mqueueAt(mqueueCount() - 1)->colour, uiGetColor(COLOR_RED));
  EXPECT_EQ(snapshot(s.root().at("/korvale")), before);

  ASSERT_TRUE(sim::usbPull(s.root().folder(), error)) << error;
  const int count = mqueueCount();
  // Calls activate directly because without a stick no file list opens, and a queued Enter would
  // have nothing to pick.
  EXPECT_EQ(activate(kSettingsMenu, kUpdateItem), 1);
  EXPECT_EQ(mqueueCount(), count) << "no stick: nothing";
}

}  // namespace
