// The recovery program's screens on Qt's offscreen platform, on the simulated
// recovery board with simulated USB sticks plugged and pulled: a package is
// found, picked with the keys, confirmed and installed; refusals; sticks
// that go away; hostile labels and hot-plug messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileSystemModel>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <filesystem>
#include <fstream>

#include "gui.h"
#include "gui_support.h"
#include "kv.h"
#include "platform/paths.h"
#include "recovery_fixture.h"
#include "sim/volumes.h"

namespace fs = std::filesystem;

namespace {

const char* const kComplete = "Update is complete. Please restart the instrument.";

// A recovery instrument with its internal volume and a stick that is not yet plugged.
struct GuiRoot : RecoveryRoot {
  sim::StickSetup stick;
  // The /data/usb folder is taken away because the tests count the tree's rows and expect Internal
  // and the plugged sticks there.
  GuiRoot() {
    fs::create_directories(at("/data/Internal/lost+found"));
    fs::remove_all(at("/data/usb"));
    fs::create_directories(sim::stickFiles(at(""), stick));
    for (const char* script : {"do_getLabel", "helperlib.sh"})
      fs::copy_file(std::string(MOONFISH_SOURCE_DIR) + "/image/system/" + script, at("/korvale/") + script,
                    fs::copy_options::overwrite_existing);
  }
  // Builds a package and puts it on the stick under this relative path.
  void packageOnStick(const std::string& relative, const std::string& version = "v5") {
    // /data/usb is there only while the package is built and moved; it is removed again so that
    // the tree does not gain a row.
    fs::create_directories(at("/data/usb"));
    const std::string built = at(buildPackage(fullPackage(version)));
    const fs::path to = fs::path(sim::stickFiles(at(""), stick)) / relative;
    fs::create_directories(to.parent_path());
    fs::rename(built, to);
    fs::remove_all(at("/data/usb"));
  }
  void fileOnStick(const std::string& relative, const std::string& content) {
    writeTree(sim::stickFiles(at(""), stick), {{relative, content}});
  }
  // A failed ASSERT leaves only this helper. The calling test goes on and usually shows the
  // failure a second time as a wait that runs out.
  void plug(const sim::StickSetup& setup) {
    std::string error;
    ASSERT_TRUE(sim::stickPlug(at(""), setup, error)) << error;
  }
  void pull(const std::string& device) {
    std::string error;
    ASSERT_TRUE(sim::stickPull(at(""), device, error)) << error;
  }
  std::string mounts() const { return read("/proc/mounts"); }
};

bool listed(const GUI& gui, const QString& path) { return visibleRows(gui).contains(path); }

// Starts the screens and waits until the monitor listens and the tree shows the internal volume.
void waitReady(GUI& gui, const GuiRoot& root) {
  // The socket is waited for as well as the row, since a hot-plug message sent before it exists
  // would find no listener.
  ASSERT_TRUE(waitFor([&] { return root.exists("/sim/hotplug.sock") && listed(gui, "/data/Internal"); }));
}

// Plugs the stick and opens its folder in the tree.
void plugAndOpen(GuiRoot& root, GUI& gui, const QString& volume) {
  // The plug runs inside the wait, so its update cannot slip past before the counter is connected.
  ASSERT_TRUE(afterStorageUpdates(gui, 1, [&] { root.plug(root.stick); }, [&] { return listed(gui, volume); }))
      << visibleRows(gui).join(' ').toStdString();
  ASSERT_TRUE(moveTo(gui, volume));
  ASSERT_TRUE(expandCurrent(gui));
}

}  // namespace

TEST(RecoveryGui, PackageOnAPluggedStickIsPickedConfirmedAndInstalled) {
  GuiRoot root;
  root.packageOnStick("OLM_V5.FW");
  root.fileOnStick("notes.txt", "not listed");
  GUI gui;
  waitReady(gui, root);
  saveScreen(gui, "recovery-empty");

  plugAndOpen(root, gui, "/data/FIELDKIT");
  EXPECT_NE(root.mounts().find(root.at("/data/FIELDKIT")), std::string::npos);
  EXPECT_FALSE(listed(gui, "/data/FIELDKIT/notes.txt"));
  ASSERT_TRUE(moveTo(gui, "/data/FIELDKIT/OLM_V5.FW"));
  saveScreen(gui, "recovery-files");

  int lastCode = 0;
  // With gui as the context object the lambda runs in the screens' thread, so it may grab widgets
  // and lastCode needs no lock.
  QObject::connect(&gui.upgradeEngine(), &UpgradePrivate::SigUpgradeProgressPos, &gui, [&](int code) {
    lastCode = code;
    if (code == kProgressAppStart) saveScreen(gui, "recovery-progress");
  });
  MessageAnswer confirm;
  // Armed before pressSelect, which returns only after the question is answered; the other way
  // round, the press would wait with nobody to click.
  answerNextMessage(&confirm, QMessageBox::Ok, "recovery-confirm");
  pressSelect(gui);
  ASSERT_TRUE(confirm.answered);
  EXPECT_EQ(confirm.text, " Do you want recovery?");
  EXPECT_EQ(confirm.buttons.size(), 2);

  QProgressDialog* progress = gui.progressDialog();
  // The position 500 is taken as the end of the upgrade. The last code is printed on a timeout to
  // show how far it got.
  ASSERT_TRUE(waitFor([&] { return progress->value() == 500; }, 120000)) << "last code " << lastCode;
  EXPECT_TRUE(progress->isVisible());
  EXPECT_EQ(progress->findChild<QLabel*>()->text(), kComplete);
  saveScreen(gui, "recovery-complete");

  // The message on the screen is checked against the results themselves: the flag file, the first
  // application copy and the design in the board's FPGA.
  EXPECT_EQ(root.read("/system/fw_flag"), "FW_1=OK\nFW_2=OK\n");
  EXPECT_EQ(root.tree("/korvale/FW_1").at("olm"), "application v5");
  EXPECT_EQ(sim::recoveryBoard().fpgaDesign(), "design v5");
  // A new KV sees what the engine stored, because all instances share one store.
  KV kv;
  QString dir;
  kv.GetUpgradeProcessFilePath(&dir);
  EXPECT_EQ(dir, "/data/FIELDKIT");
}

TEST(RecoveryGui, RefusalsLeaveTheUpgradeUnstarted) {
  GuiRoot root;
  root.packageOnStick("sub/OLM_DEEP.FW");
  root.fileOnStick("OLM_JUNK.FW", "this is no package at all");
  GUI gui;
  waitReady(gui, root);
  plugAndOpen(root, gui, "/data/FIELDKIT");

  // The cases run in this order on one GUI: the folder is refused as a directory first and
  // expanded for the package inside it afterwards. Exactly 100000 KiB free is still refused. The
  // figure in the text is the free KiB divided by 1000 and cut, so 100000 shows as 100 and 99999
  // as 99.
  struct Case {
    QString row;
    const char* freeKiB;  // what the stick's volume reports free, or nullptr for the host's
    QString text;
  } cases[] = {
      {"/data/FIELDKIT/OLM_JUNK.FW", nullptr, " This file is not upgrade file."},
      {"/data/FIELDKIT/sub", nullptr, " This is directory. Please select upgrade file !!"},
      {"/data/FIELDKIT/sub/OLM_DEEP.FW", "100000",
       "Insufficient USB disk space, at least 100 MBytes of free space is required\nUSB Disk capacity is 100Mbyte. "},
      {"/data/FIELDKIT/sub/OLM_DEEP.FW", "99999",
       "Insufficient USB disk space, at least 100 MBytes of free space is required\nUSB Disk capacity is 99Mbyte. "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row.toStdString());
    // Written anew for each case, so that a figure from an earlier case does not stay; the last
    // case writes "/data/FIELDKIT 99999".
    root.write("/sim/free_kib", c.freeKiB ? std::string("/data/FIELDKIT ") + c.freeKiB + "\n" : "");
    // The folder is expanded only when the package is not in view, so a second case on the same
    // row does not press Return on it again.
    if (c.row.endsWith("OLM_DEEP.FW") && !listed(gui, c.row)) {
      ASSERT_TRUE(moveTo(gui, "/data/FIELDKIT/sub"));
      ASSERT_TRUE(expandCurrent(gui));
    }
    ASSERT_TRUE(moveTo(gui, c.row));
    MessageAnswer answer;
    // Both cases without room use the same picture name, so the picture of the later one is the
    // one that stays.
    answerNextMessage(&answer, QMessageBox::Ok, c.freeKiB ? "recovery-no-room" : "");
    pressSelect(gui);
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.text, c.text);
    EXPECT_EQ(answer.buttons, QStringList{"OK"});
    // Nothing is expected to happen, so there is no condition to wait for. The pause gives an
    // upgrade started by mistake time to show its dialog.
    QThread::msleep(300);
    QCoreApplication::processEvents();
    EXPECT_FALSE(gui.progressDialog()->isVisible());
  }
  // Nothing was begun on disk either: there is no new flag file, and no package was copied to
  // /mnt/tmpfs.
  EXPECT_FALSE(root.exists("/system/fw_flag.new"));
  EXPECT_TRUE(root.tree("/mnt/tmpfs").empty());
}

TEST(RecoveryGui, PullingAStickUnmountsItAndRebuildsTheList) {
  GuiRoot root;
  root.packageOnStick("OLM_V5.FW");
  GUI gui;
  waitReady(gui, root);
  plugAndOpen(root, gui, "/data/FIELDKIT");
  // The current row is put on the stick that will be pulled, so the rebuild has to cope with
  // losing the selected row.
  ASSERT_TRUE(moveTo(gui, "/data/FIELDKIT/OLM_V5.FW"));

  // A second stick with the same label gets a digit.
  sim::StickSetup second;
  second.device = "sdc";
  // Without a partition the volume is on the disk itself, /dev/sdc, so this also covers sticks
  // that have no sdc1.
  second.partitioned = false;
  ASSERT_TRUE(afterStorageUpdates(gui, 1, [&] { root.plug(second); }, [&] { return listed(gui, "/data/FIELDKIT1"); }));
  // The space ends the device name, so a mount of /dev/sdc1 would not match.
  EXPECT_NE(root.mounts().find(root.at("/dev/sdc") + " "), std::string::npos);

  // Both the row and the mount folder must be gone; the folder's name is needed again when the
  // stick comes back.
  ASSERT_TRUE(afterStorageUpdates(gui, 1, [&] { root.pull("sdb"); },
                                  [&] { return !listed(gui, "/data/FIELDKIT") && !root.exists("/data/FIELDKIT"); }))
      << visibleRows(gui).join(' ').toStdString();
  // The space after the path matters: without it the search would also find /data/FIELDKIT1, which
  // is still mounted.
  EXPECT_EQ(root.mounts().find(root.at("/data/FIELDKIT ")), std::string::npos);
  // Waited for rather than checked at once, since the row can be missing for a moment while the
  // tree is rebuilt. The second stick keeps its digit although the plain name is now free.
  EXPECT_TRUE(waitFor([&] { return listed(gui, "/data/FIELDKIT1"); }));
  // The stick keeps its files.
  EXPECT_TRUE(fs::exists(fs::path(sim::stickFiles(root.at(""), root.stick)) / "OLM_V5.FW"));

  // Plugged again, it takes the free name.
  root.plug(root.stick);
  ASSERT_TRUE(waitFor([&] { return listed(gui, "/data/FIELDKIT"); }));
}

TEST(RecoveryGui, SweepUnmountsAVolumeWhoseDeviceWentWithoutAnEvent) {
  GuiRoot root;
  GUI gui;
  waitReady(gui, root);
  root.plug(root.stick);
  ASSERT_TRUE(waitFor([&] { return listed(gui, "/data/FIELDKIT"); }));
  // The device vanishes but its removal message is lost.
  fs::remove_all(root.at("/sys/block/sdb"));
  // No message tells of the loss, so the monitor must notice the missing device by itself, within
  // 4 seconds.
  ASSERT_TRUE(waitFor([&] { return root.mounts().find(root.at("/data/FIELDKIT")) == std::string::npos; }, 4000));
}

TEST(RecoveryGui, StartupDropsOldMountsAndMountsPresentSticks) {
  GuiRoot root;
  root.packageOnStick("OLM_V5.FW");
  fs::create_directories(root.at("/data/STALE"));
  // The old mount must be in the table before the GUI is made, since it is the start-up that
  // clears it.
  root.write("/proc/mounts", "/dev/sdz1 " + root.at("/data/STALE") + " vfat rw 0 0\n");
  root.plug(root.stick);  // nobody listens yet: found by the start-up scan
  GUI gui;
  waitReady(gui, root);
  ASSERT_TRUE(waitFor([&] { return listed(gui, "/data/FIELDKIT"); }));
  EXPECT_FALSE(root.exists("/data/STALE"));
  EXPECT_EQ(root.mounts().find("STALE"), std::string::npos);

  // Its add message, raced by the scan, arrives late: the stick is not mounted twice.
  ASSERT_TRUE(sim::hotplugSend(root.at(""), sim::ueventMessage("add", root.stick, 7)));
  // A second mount would be a fault that shows up late, so it is given a second to appear before
  // the table is counted.
  QThread::msleep(1000);
  QCoreApplication::processEvents();
  // Each mounted volume puts its /data/ path in the table once, so a count of 1 means the stick
  // alone, mounted once.
  EXPECT_EQ(QString::fromStdString(root.mounts()).count(QString::fromStdString(root.at("/data/"))), 1);
  EXPECT_FALSE(listed(gui, "/data/FIELDKIT1"));
}

TEST(RecoveryGui, HostileLabelsAndMessagesStayInsideData) {
  GuiRoot root;
  // A label program that answers with path levels and shell text.
  root.write("/korvale/do_getLabel",
             "#!/bin/sh\nprintf '%s' '../../korvale/$(touch x)' > \"$MOONFISH_ROOT/tmp/usb_label.txt\"\n");
  fs::permissions(root.at("/korvale/do_getLabel"), fs::perms::owner_all);
  GUI gui;
  waitReady(gui, root);
  // Builds a message in the kernel's uevent form, where each text ends with a zero byte, the last
  // one too.
  auto message = [](std::initializer_list<const char*> texts) {
    std::string m;
    for (const char* t : texts) m.append(t).push_back('\0');
    return m;
  };
  // The device names try path levels, shell text, an empty name and a path behind a valid name.
  // The last two are no messages at all: 40000 bytes without a zero, and five bytes whose length
  // is given because a plain C string would end at the first zero.
  const std::string hostile[] = {
      message({"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVTYPE=partition", "DEVNAME=../../korvale"}),
      message({"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVTYPE=disk", "DEVNAME=sd$(reboot)"}),
      message({"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVTYPE=disk", "DEVNAME="}),
      message({"add@/x", "ACTION=add", "SUBSYSTEM=block", "DEVTYPE=disk", "DEVNAME=sdb1/../../x"}),
      std::string(40000, 'A'),
      std::string("\0\0\0=\0", 5),
  };
  // The hostile messages go out before the real stick is plugged, so its mount also shows that the
  // monitor still works after them.
  for (const std::string& m : hostile) ASSERT_TRUE(sim::hotplugSend(root.at(""), m));
  root.plug(root.stick);
  ASSERT_TRUE(waitFor([&] { return root.mounts().find(root.at("/dev/sdb1")) != std::string::npos; }));
  ASSERT_TRUE(waitFor([&] { return visibleRows(gui).size() == 2; })) << visibleRows(gui).join(' ').toStdString();
  const QStringList rows = visibleRows(gui);
  ASSERT_EQ(rows.size(), 2) << rows.join(' ').toStdString();
  // The pattern leaves out Internal alone, and value(0) gives an empty text when nothing matches.
  // The first 19 bytes of the label are "../../korvale/$(tou"; the leading dot, the slashes, the
  // dollar sign and the bracket each become an underscore, which keeps the name a single folder
  // under /data.
  const QString volume = rows.filter(QRegularExpression("^/data/(?!Internal$)")).value(0);
  // At most 19 bytes of the label are read.
  EXPECT_EQ(volume, "/data/_._.._korvale___tou");
  EXPECT_TRUE(fs::is_directory(root.at(volume.toStdString())));
  // If the label had reached a shell, its "touch x" would have left a file x in the root or in the
  // working directory.
  EXPECT_FALSE(root.exists("/x"));
  EXPECT_FALSE(fs::exists("x"));
  EXPECT_EQ(QString::fromStdString(root.mounts()).count(QString::fromStdString(root.at("/data/"))), 1);
}

// Internal is the only row, so every move must end on it. If the model gives it no child rows,
// expandCurrent answers false after its timeout, and the expanded state alone is accepted.
TEST(RecoveryGui, LeftAndRightWalkTheTreeAndWrapToTheSelection) {
  GuiRoot root;
  GUI gui;
  waitReady(gui, root);
  QTest::keyClick(gui.fileTree(), Qt::Key_Right);
  EXPECT_EQ(currentRow(gui), "/data/Internal");
  // Internal's lost+found is hidden: nothing lies below.
  ASSERT_TRUE(expandCurrent(gui) || gui.fileTree()->isExpanded(gui.fileTree()->currentIndex()));
  EXPECT_FALSE(listed(gui, "/data/Internal/lost+found"));
  QTest::keyClick(gui.fileTree(), Qt::Key_Right);
  EXPECT_EQ(currentRow(gui), "/data/Internal");
  QTest::keyClick(gui.fileTree(), Qt::Key_Left);
  EXPECT_EQ(currentRow(gui), "/data/Internal");
}

TEST(RecoveryGui, QuitEndsTheProgram) {
  GuiRoot root;
  GUI gui;
  gui.SetMainWindows(qApp);
  waitReady(gui, root);
  // Fires once exec has started the loop. The press alone must quit; no release is sent.
  QTimer::singleShot(0, [&] { QTest::mousePress(gui.quitButton(), Qt::LeftButton); });
  // A guard against hanging: if the button does not end the loop, it ends after 20 seconds with
  // code 1 and the check below fails.
  QTimer::singleShot(20000, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0);
  // Both workers must have stopped by the time exec returns, before gui is destroyed.
  EXPECT_FALSE(gui.upgradeEngine().isRunning());
  EXPECT_FALSE(gui.storageMonitor().isRunning());
}

int main(int argc, char** argv) {
  // Qt picks its platform when the QApplication is made, so the variable has to be set before
  // that. The one application object serves all the tests.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  prepareDisplay();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
