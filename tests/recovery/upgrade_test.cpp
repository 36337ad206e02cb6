// The upgrade engine end to end on the simulated recovery board: a package
// built by the tool installs; every failure ends with its text; a cut at any
// step leaves one whole application marked good.
#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>

#include <filesystem>
#include <fstream>
#include <functional>

#include "recovery_fixture.h"
#include "upgrade.h"

namespace {

// Texts are compared in full, so the trailing space here and the line break in the next one are
// part of what must match.
const char* const kWrongModel =
    "You have selected an incorrect model for the firmware. Check the model number and try again. ";
const char* const kUnsuitable = "This version of firmware cannot be installed. \nTry to install the correct version again.";
// The codes of a full install in the order they are emitted, which is not numeric: 701 and 702
// come before 501. The closing 602 serves the other tests as the sign of a finished install.
const char* const kComplete[] = {"201", "202", "301", "302", "401", "402", "701", "702", "501", "502", "601", "602"};

// Finds the kernel image in either folder layout, with or without the model suffix. It returns the
// first match in path order, or an empty string if the tree has none.
std::string kernelOf(const Tree& t) {
  for (const auto& [k, v] : t)
    if (k.find("/kernel") != std::string::npos && k.find("kernel_olm_") != std::string::npos) return v;
  return "";
}

// What one attempt reported. Codes and texts stay in the order of emission, so after a failure the
// last text is the one the user is left with.
struct Outcome {
  bool ok = false;
  QStringList codes, texts;
  int closes = 0;
};

// Runs the attempt on the calling thread, so the lambdas have filled r by the time RunAttempt
// returns. The connections stay in place and refer to this local r, so give each engine one
// attempt only.
Outcome attempt(UpgradePrivate& engine) {
  Outcome r;
  QObject::connect(&engine, &UpgradePrivate::SigUpgradeProgressPos, [&](int c) { r.codes << QString::number(c); });
  QObject::connect(&engine, &UpgradePrivate::SigUpgradeProgressText, [&](const QString& t) { r.texts << t; });
  QObject::connect(&engine, &UpgradePrivate::SigCloseMessageProgress, [&] { ++r.closes; });
  r.ok = engine.RunAttempt();
  return r;
}

Outcome install(const RecoveryRoot& root, const std::string& pkg) {
  root.select(pkg);
  UpgradePrivate engine;
  return attempt(engine);
}

// The partition is far larger than the kernel and filled up behind it, so comparisons look at its
// first n bytes.
std::string kernelPartitionPrefix(const RecoveryRoot& root, std::size_t n) { return root.read("/dev/mtd1").substr(0, n); }

}  // namespace

TEST(RecoveryUpgrade, ToolBuiltPackageInstallsEverything) {
  // Model 102 takes its kernel and FPGA files from the plain folders, model 201 from the ones with
  // the model suffix; the results must be the same.
  for (int model : {102, 201}) {
    SCOPED_TRACE(model);
    RecoveryRoot root(model);
    const Tree pkgTree = fullPackage("v2", model == 201);
    const std::string pkg = root.buildPackage(pkgTree);
    UpgradePrivate engine;
    root.select(pkg);
    // The check the GUI makes before asking the user; here it must recognise the package and leave
    // the attempt after it undisturbed.
    EXPECT_EQ(engine.SystemUpgradeCheckFile(), kCheckIsPackage);
    const Outcome r = attempt(engine);
    ASSERT_TRUE(r.ok) << r.texts.join(" | ").toStdString();
    EXPECT_EQ(r.codes, QStringList(std::begin(kComplete), std::end(kComplete)));
    const std::string kernel = kernelOf(pkgTree);
    EXPECT_EQ(kernelPartitionPrefix(root, kernel.size()), kernel);
    EXPECT_EQ(sim::recoveryBoard().fpgaDesign(), "design v2");
    // Once both copies are known to be equal, comparing FW_1 with the expected tree below covers
    // FW_2 too.
    EXPECT_EQ(root.tree("/korvale/FW_1"), root.tree("/korvale/FW_2"));
    Tree app = appTree("v2");
    // The library travels outside the app folder in the package but ends up inside each firmware
    // copy.
    app["LinkFile/libs/libolm.so"] = "library v2";
    EXPECT_EQ(root.tree("/korvale/FW_1"), app);
    EXPECT_EQ(root.read("/system/fw_flag"), "FW_1=OK\nFW_2=OK\n");
    EXPECT_EQ(root.read("/korvale/script_ran"), "v2\n");
    EXPECT_EQ(root.read("/korvale/start_olm.sh"), "start v2");
    EXPECT_EQ(root.read("/korvale/run.sh"), pkgTree.at("run.sh"));
    // The working files of the attempt are kept here, and none may remain after a success.
    EXPECT_TRUE(root.tree("/mnt/tmpfs").empty());
    EXPECT_EQ(r.closes, 2);
  }
}

TEST(RecoveryUpgrade, FlagsChooseWhatInstalls) {
  RecoveryRoot root;
  // None of the three parts is asked for: the kernel line has a trailing space and so does not
  // match whole, the FPGA line says no, and the application line is absent.
  const Tree t = fullPackage("v3", false, "KERNEL_UPGRADE=yes \nFPGA_UPGRADE=no\n");
  const Outcome r = install(root, root.buildPackage(t));
  ASSERT_TRUE(r.ok);
  // Erased NAND flash reads as 0xFF, so eight such bytes mean the kernel area is still blank.
  EXPECT_EQ(kernelPartitionPrefix(root, 8), std::string(8, '\xFF'));  // not written
  EXPECT_EQ(sim::recoveryBoard().fpgaDesign(), "");
  EXPECT_FALSE(root.exists("/korvale/FW_1/olm"));
  EXPECT_EQ(root.read("/korvale/script_ran"), "v3\n");  // the script runs in every case
}

TEST(RecoveryUpgrade, RunningKernelAlreadyInPlaceIsNotRewritten) {
  RecoveryRoot root;
  Tree t = fullPackage("v4", false, "KERNEL_UPGRADE=yes\n");
  const std::string kernel = kernelOf(t);
  // The partition is filled as if this kernel had been written before: 3015 bytes of image, then
  // 0xFF up to 0x480000 bytes.
  root.write("/dev/mtd1", kernel + std::string(0x480000 - kernel.size(), '\xFF'));
  t["MakeUpgrade/kernel/zz_second"] = "another";  // a second file alone would fail the step
  // Two files in the kernel folder fail the step in TwoKernelFilesFailWithoutTouchingTheFlash.
  // Success here shows that finding the kernel already in place settles the step first.
  ASSERT_TRUE(install(root, root.buildPackage(t)).ok);
  // The simulation logs the commands the engine runs, which shows that the flash was neither
  // erased nor written; the partition's content alone could not tell, since a rewrite would leave
  // the same bytes.
  const std::string log = root.read("/sim/commands.log");
  EXPECT_EQ(log.find("nandwrite"), std::string::npos) << log;
  EXPECT_EQ(log.find("flash_eraseall"), std::string::npos);
}

TEST(RecoveryUpgrade, EachFailureEndsWithItsText) {
  const struct {
    const char* name;
    int model;
    unsigned nand;
    std::function<std::string(RecoveryRoot&)> prepare;  // returns the package selected
    const char* text;
  } cases[] = {
      {"unknown model", 107, sim::kNand256MByte,
       [](RecoveryRoot& r) { return r.buildPackage(fullPackage("x")); }, kWrongModel},
      {"unknown flash layout", 102, sim::kNand256MByte,
       [](RecoveryRoot& r) {
         std::string mtd = r.read("/proc/mtd");
         // Changes one partition size in the table to another of the same width, so the table
         // still parses but describes a layout the engine does not know.
         mtd.replace(mtd.find("08280000"), 8, "08200000");
         r.write("/proc/mtd", mtd);
         return r.buildPackage(fullPackage("x"));
       },
       kWrongModel},
      {"package missing", 102, sim::kNand256MByte, [](RecoveryRoot&) { return std::string("/data/usb/OLM_GONE.FW"); },
       "The firmware file could not be copied. Check the USB memory and try again."},
      {"corrupt gzip", 102, sim::kNand256MByte,
       [](RecoveryRoot& r) {
         const std::string p = r.buildPackage(fullPackage("x"));
         std::string d = r.read(p);
         // Changes 64 bytes a third of the way in, for example bytes 300 to 363 of 900. The marker
         // in front and the header at the end stay whole, so the file still passes as a package
         // and the damage lies in the compressed data.
         for (std::size_t i = d.size() / 3; i < d.size() / 3 + 64; ++i) d[i] = char(d[i] ^ 0x5A);
         r.write(p, d);
         return p;
       },
       "The firmware file is damaged and cannot be installed."},
      {"1-GByte flash without its marker", 103, sim::kNand1GByte,
       [](RecoveryRoot& r) { return r.buildPackage(fullPackage("x")); }, kUnsuitable},
      {"wide model without its kernel folder", 201, sim::kNand256MByte,
       [](RecoveryRoot& r) { return r.buildPackage(fullPackage("x")); }, kUnsuitable},
      {"kernel never verifies", 102, sim::kNand256MByte,
       [](RecoveryRoot& r) {
         // Spoils ten writes, which is as many as the engine tries. With nine, the tenth would
         // hold, as KernelIsRewrittenUntilItVerifiesWithinTenTries shows.
         r.write("/sim/nand_flip_writes", "10\n");
         return r.buildPackage(fullPackage("x"));
       },
       "The kernel could not be written. The update has failed."},
      {"XSVF failure", 102, sim::kNand256MByte,
       [](RecoveryRoot& r) {
         Tree t = fullPackage("x");
         // Keeps only the first 60 bytes, so the file begins properly and then breaks off in the
         // middle of programming.
         t["MakeUpgrade/fpga/olm.xsvf"] = fpgaFile("x").substr(0, 60);
         return r.buildPackage(t);
       },
       "The FPGA could not be programmed. The update has failed."},
      {"too little room", 102, sim::kNand256MByte,
       [](RecoveryRoot& r) {
         r.write("/sim/free_kib", "/korvale 4999\n");
         // An old event log is put in place so that the loop below can see that it is gone even
         // though the install fails.
         r.write("/korvale/Log.csv", "old events\n");
         return r.buildPackage(fullPackage("x"));
       },
       "The application could not be installed. The update has failed."},
      {"hostile member", 102, sim::kNand256MByte,
       [](RecoveryRoot& r) {
         const std::string p = "/data/usb/OLM_EVIL.FW";
         // This archive is made by hand because its member name climbs out of the unpacking folder
         // towards /korvale/evil. markAsPackage then gives it the form of a package, so that it
         // gets as far as the archive check.
         python("import io, tarfile\nt = tarfile.open('" + r.at(p) +
                "', 'w:gz')\ni = tarfile.TarInfo('MakeUpgrade/../../../korvale/evil'); i.size = 1\n"
                "t.addfile(i, io.BytesIO(b'x'))\nt.close()\n");
         markAsPackage(r.at(p));
         return p;
       },
       "The firmware file is damaged and cannot be installed."},
      {"hostile link archive", 102, sim::kNand256MByte,
       [](RecoveryRoot& r) {
         // Here the outer package is in order and the bad link sits in an archive inside it. The
         // package is therefore accepted, and the failure comes later with the text of the
         // application step.
         Tree t = fullPackage("x");
         const std::string src = r.at("/tmp/links");
         python("import tarfile\nt = tarfile.open('" + src +
                ".tgz', 'w:gz')\ni = tarfile.TarInfo('etc'); i.type = tarfile.SYMTYPE; i.linkname = '/etc'\n"
                "t.addfile(i)\nt.close()\n");
         std::ifstream in(src + ".tgz", std::ios::binary);
         const std::string evil((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
         // With the plain library gone, the two link archives are the only link content the
         // package offers.
         t.erase("MakeUpgrade/korvale/LinkFile/libs/libolm.so");
         t["MakeUpgrade/korvale/FileLink_1/FileLink.tar.gz"] = evil;
         t["MakeUpgrade/korvale/FileLink_2/FileLink.tar.gz"] = evil;
         return r.buildPackage(t);
       },
       "The application could not be installed. The update has failed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own root, so a changed partition table or a simulated fault cannot reach
    // the next one.
    RecoveryRoot root(c.model, c.nand);
    const Outcome r = install(root, c.prepare(root));
    EXPECT_FALSE(r.ok);
    ASSERT_FALSE(r.texts.isEmpty());
    // Earlier texts report progress; the last one must give the reason for the failure.
    EXPECT_EQ(r.texts.last().toStdString(), c.text);
    EXPECT_FALSE(r.codes.contains("602"));
    // Checked in all cases, though the "hostile member" package is the one that tries to create
    // this file.
    EXPECT_FALSE(root.exists("/korvale/evil"));
    if (std::string(c.name) == "too little room") {
      EXPECT_FALSE(root.exists("/korvale/Log.csv"));
    }
  }
}

TEST(RecoveryUpgrade, NotAPackageIsToldBeforeConfirming) {
  RecoveryRoot root;
  // The explicit length of 4 keeps the zero byte, at which a plain C string would end. The content
  // starts like gzip but has no marker in front.
  root.write("/data/usb/OLM_PLAIN.FW", std::string("\x1f\x8b\x08\x00", 4) + std::string(40, 'x'));
  root.select("/data/usb/OLM_PLAIN.FW");
  EXPECT_EQ(UpgradePrivate().SystemUpgradeCheckFile(), kCheckNotPackage);
}

// Old firmware in place: both copies whole and marked OK, the old kernel written.
void installOldFirmware(RecoveryRoot& root) {
  for (const char* copy : {"/korvale/FW_1", "/korvale/FW_2"}) {
    Tree app = appTree("v1");
    // Same layout as an install leaves behind, so the trees can be compared directly with those of
    // a new version.
    app["LinkFile/libs/libolm.so"] = "library v1";
    writeTree(root.at(copy), app);
  }
  root.write("/system/fw_flag", "FW_1=OK\nFW_2=OK\n");
}

// A first, uncut run records the names of the steps. The install is then repeated from old
// firmware once for each step and stopped there, and what is left on the instrument is examined.
TEST(RecoveryUpgrade, CutAtAnyStepLeavesOneWholeApplicationMarkedOk) {
  Tree oldApp = appTree("v1"), newApp = appTree("v2");
  oldApp["LinkFile/libs/libolm.so"] = "library v1";
  newApp["LinkFile/libs/libolm.so"] = "library v2";
  const Tree pkgTree = fullPackage("v2");
  QStringList steps;
  {
    RecoveryRoot root;
    installOldFirmware(root);
    UpgradePrivate engine;
    // The hook is called with the name of each step, and returning true lets the engine go on.
    engine.SetStepHook([&](const QString& s) {
      steps << s;
      return true;
    });
    root.select(root.buildPackage(pkgTree));
    ASSERT_TRUE(engine.RunAttempt());
  }
  // Guards the loop below, which would prove little if the hook had been called only a few times.
  ASSERT_GT(steps.size(), 10);
  for (int cut = 0; cut < steps.size(); ++cut) {
    SCOPED_TRACE(steps[cut].toStdString());
    RecoveryRoot root;
    installOldFirmware(root);
    const std::string oldPartition = root.read("/dev/mtd1");
    UpgradePrivate engine;
    int seen = 0;
    // Refuses the step numbered cut, counting from 0: with cut at 3, steps 0, 1 and 2 go ahead and
    // the fourth call returns false. steps[cut] is thus the name of the step at which the run
    // ends.
    engine.SetStepHook([&](const QString&) { return seen++ < cut; });
    root.select(root.buildPackage(pkgTree));
    EXPECT_FALSE(engine.RunAttempt());
    const std::string flag = root.read("/system/fw_flag");
    int whole = 0;
    for (int copy : {1, 2}) {
      // A copy without the OK mark may be half written, so its files are not looked at.
      if (flag.find("FW_" + std::to_string(copy) + "=OK") == std::string::npos) continue;
      const Tree t = root.tree("/korvale/FW_" + std::to_string(copy));
      EXPECT_TRUE(t == oldApp || t == newApp) << "FW_" << copy << " is marked OK but mixed";
      ++whole;
    }
    // At least one copy must keep its mark at every cut, or the instrument would have no
    // application known to be whole.
    EXPECT_GE(whole, 1) << flag;
    // The single kernel partition is old or new, except while it is being
    // rewritten (erased, then written).
    const std::string kernel = kernelOf(pkgTree);
    const std::string partition = root.read("/dev/mtd1");
    if (steps[cut] != "write kernel") {
      EXPECT_TRUE(partition == oldPartition || partition.substr(0, kernel.size()) == kernel);
    }
  }
}

// The upper edge of the retry limit: nine spoiled writes still end well, while ten make the
// "kernel never verifies" case fail.
TEST(RecoveryUpgrade, KernelIsRewrittenUntilItVerifiesWithinTenTries) {
  RecoveryRoot root;
  Tree t = fullPackage("v5", false, "KERNEL_UPGRADE=yes\n");
  root.write("/sim/nand_flip_writes", "9\n");  // the tenth write holds
  ASSERT_TRUE(install(root, root.buildPackage(t)).ok);
  const std::string kernel = kernelOf(t);
  EXPECT_EQ(kernelPartitionPrefix(root, kernel.size()), kernel);
}

TEST(RecoveryUpgrade, TwoKernelFilesFailWithoutTouchingTheFlash) {
  RecoveryRoot root;
  Tree t = fullPackage("v6", false, "KERNEL_UPGRADE=yes\n");
  // Both names begin with kernel_olm_, so nothing tells the engine which image is meant and it
  // must refuse.
  t["MakeUpgrade/kernel/kernel_olm_other"] = "other";
  const Outcome r = install(root, root.buildPackage(t));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.texts.last().toStdString(), "The kernel could not be written. The update has failed.");
  // The refusal has to come before the erase; a later one would leave the instrument without a
  // kernel.
  EXPECT_EQ(root.read("/sim/commands.log").find("flash_eraseall"), std::string::npos);
  EXPECT_EQ(kernelPartitionPrefix(root, 8), std::string(8, '\xFF'));
}

TEST(RecoveryUpgrade, MissingFpgaVersionFileStillProgramsTheFpga) {
  RecoveryRoot root;
  Tree t = fullPackage("v7", false, "FPGA_UPGRADE=yes\n");
  // The version file only feeds the message shown to the user. Without it the FPGA is still
  // programmed, and the text simply names no version.
  t.erase("MakeUpgrade/fpga/fpga_version.txt");
  const Outcome r = install(root, root.buildPackage(t));
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(sim::recoveryBoard().fpgaDesign(), "design v7");
  EXPECT_TRUE(r.texts.contains(
      "Updating the FPGA Firmware. Do not remove the USB memory \nfrom the instrument until the update is completed."));
}

// The thread as the GUI drives it: event-log upkeep at start, an attempt per
// start word, polling on after a success, the thread's end after a failure.
TEST(RecoveryUpgrade, EngineThreadPollsTheStartWord) {
  RecoveryRoot root;
  std::string log;
  for (int i = 0; i < 5000; ++i) log += std::to_string(i) + "\n";
  root.write("/korvale/Log.csv", log);
  UpgradePrivate engine;
  // Atomic because the lambdas below run on the engine's thread while the test reads the counters
  // on its own.
  std::atomic<int> closes{0}, completes{0};
  QObject::connect(&engine, &UpgradePrivate::SigCloseMessageProgress, [&] { ++closes; });
  QObject::connect(&engine, &UpgradePrivate::SigUpgradeProgressPos, [&](int c) { completes += c == 602; });
  root.select(root.buildPackage(fullPackage("v8", false, "APP_UPGRADE=yes\n")));
  // Stops the thread and waits for it however the test is left, including by a failed ASSERT.
  // Being declared last, join is destroyed first, while the counters and the engine still exist;
  // destroying a running QThread would abort the program.
  struct Join {
    UpgradePrivate& e;
    ~Join() {
      e.Stop();
      e.wait();
    }
  } join{engine};
  engine.start();
  engine.SystemUpgradeDo(1);  // even while the log upkeep runs
  // Waits at most 600 times 50 ms, that is 30 seconds, and ends early once code 602 has been
  // counted.
  for (int i = 0; i < 600 && completes == 0; ++i) QThread::msleep(50);
  ASSERT_EQ(completes, 1);
  // Leaves the thread time to end by mistake, so that the check after it means something.
  QThread::msleep(300);
  EXPECT_TRUE(engine.isRunning());
  int lines = 0;
  // Counts line ends: of the 5000 lines written, the upkeep at the start must have left 4096.
  for (char c : root.read("/korvale/Log.csv")) lines += c == '\n';
  EXPECT_EQ(lines, 4096);

  // This file does not exist, so the copy fails. The thread must then end by itself, as Stop is
  // not called before the wait below.
  root.select("/data/usb/OLM_GONE.FW");
  engine.SystemUpgradeDo(1);
  EXPECT_TRUE(engine.wait(30000));  // a failure ends the thread
  EXPECT_EQ(closes, 3);             // two for the success, one for the failure
}
