// Power cuts at every counted step of the recovery program's writes.
//
// How an upgrade marks its progress: /system/fw_flag says which of the two
// application copies (/korvale/FW_1, FW_2) are whole ("FW_n=OK"). The
// upgrade marks the copy it is about to overwrite NO, writes it, then marks
// both OK, so the instrument's start-up always has a copy marked OK to run.
// "Boots" after a cut therefore means: the flag file reads whole, a copy
// it marks OK holds exactly the old or the new application, and the
// recovery engine's own start-up (the event log upkeep) runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "eventlog.h"
#include "exitflag.h"
#include "harness.h"
#include "recovery/recovery_fixture.h"
#include "upgrade.h"

namespace {

using powercut::Row;
using powercut::Write;

constexpr const char* kFwFlag = "/system/fw_flag";
constexpr const char* kLog = "/korvale/Log.csv";
constexpr const char* kPackage = "/data/usb/OLM_CUT.FW";

std::unique_ptr<RecoveryRoot> g_root;

Tree withLibrary(const std::string& version) {
  Tree app = appTree(version);
  app["LinkFile/libs/libolm.so"] = "library " + version;
  return app;
}

// The folders an upgrade changes; the rest of the root (the simulated
// devices the engine holds open) stays as laid once.
const char* const kChangedFolders[] = {"/korvale", "/system", "/mnt/tmpfs", "/tmp", "/data"};

std::string pristine(const std::string& folder) { return g_root->at("/sim/pristine") + folder; }

// Old firmware in place: both copies whole and marked OK, an event log. The
// root is laid once; later runs get its changed folders back from a copy.
// The engine's state in this process stays as laid: only the children run it.
void freshRootWithOldFirmware() {
  namespace fs = std::filesystem;
  if (g_root) {
    for (const char* folder : kChangedFolders) {
      fs::remove_all(g_root->at(folder));
      fs::copy(pristine(folder), g_root->at(folder), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    return;
  }
  g_root = std::make_unique<RecoveryRoot>();
  for (const char* copy : {"/korvale/FW_1", "/korvale/FW_2"}) writeTree(g_root->at(copy), withLibrary("v1"));
  g_root->write(kFwFlag, "FW_1=OK\nFW_2=OK\n");
  g_root->write(kLog, "2026-01-01,started\n2026-01-02,measured \xe9\n");
  for (const char* folder : kChangedFolders) {
    fs::create_directories(g_root->at(folder));
    fs::create_directories(fs::path(pristine(folder)).parent_path());
    fs::copy(g_root->at(folder), pristine(folder), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

// A copy marked OK is whole, and the engine's start-up runs.
bool recoveryBoots() {
  const std::string flag = g_root->read(kFwFlag);
  bool wholeCopy = false;
  for (int copy : {1, 2}) {
    if (flag.find("FW_" + std::to_string(copy) + "=OK") == std::string::npos) continue;
    const Tree t = g_root->tree("/korvale/FW_" + std::to_string(copy));
    wholeCopy = wholeCopy || t == withLibrary("v1") || t == withLibrary("v2");
  }
  const bool started = powercut::inChild([] {
    UpgradePrivate engine;
    engine.EventLogMaintenance();
    return 0;
  }) == 0;
  return wholeCopy && started;
}

Write recoveryWrite(const std::string& name, std::vector<std::string> files, std::function<void()> old,
                    std::function<void()> write) {
  return Write{name,
               [files, old] {
                 freshRootWithOldFirmware();
                 if (old) old();
                 return files;
               },
               {}, std::move(write), recoveryBoots,
               // The marks of one copy being rewritten while the other stays OK.
               {{kFwFlag, {"FW_1=NO\nFW_2=OK\n", "FW_1=OK\nFW_2=NO\n"}}}};
}

std::vector<Row> sweepAll(const std::vector<Write>& writes) {
  std::vector<Row> rows;
  for (const Write& w : writes) rows.push_back(powercut::sweep(w));
  powercut::print(rows);
  return rows;
}

TEST(RecoveryPowerCut, EventLogAndExitFlag) {
  g_root.reset();
  sweepAll({
      recoveryWrite("event log upkeep", {kLog}, {},
                    [] {
                      EventLog log;
                      log.ClearGarbageChars();
                      log.Load();
                    }),
      recoveryWrite("exit flag", {"/tmp/upgrade_flag"}, [] { g_root->write("/tmp/upgrade_flag", "1\n"); },
                    [] { runWithExitFlag({"true"}, "/tmp/upgrade_flag"); }),
  });
}

TEST(RecoveryPowerCut, ApplicationUpgrade) {
  // The package is built once (in a root of its own); each run gets a copy of its bytes.
  g_root.reset();
  std::string package;
  {
    RecoveryRoot builder;
    Tree t = fullPackage("v2", false, "APP_UPGRADE=yes\n");
    package = builder.read(builder.buildPackage(t, "OLM_CUT.FW"));
  }
  ASSERT_FALSE(package.empty());
  sweepAll({
      recoveryWrite("application upgrade", {kFwFlag, kLog},
                    [&] {
                      g_root->write(kPackage, package);
                      g_root->select(kPackage);
                    },
                    [] {
                      UpgradePrivate engine;
                      engine.RunAttempt();
                    }),
  });
}

}  // namespace
