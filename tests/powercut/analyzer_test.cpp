// Power cuts at every counted step of the analyzer's persistent writes: each
// file stays old or new, and the analyzer starts on what the cut left.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "analysis/state.h"
#include "app/mainloop.h"
#include "core/global.h"
#include "dtf/band.h"
#include "dtf/cable.h"
#include "harness.h"
#include "measure/vswr.h"
#include "menu/menuact.h"
#include "menu/msgbox.h"
#include "menu/settings.h"
#include "platform/paths.h"
#include "power/powermeter.h"
#include "storage/file.h"
#include "storage/tracefile.h"
#include "linkcodec/linkframe.h"
#include "remote/dispatch.h"
#include "remote/link.h"
#include "maintenance/update.h"
#include "core/events.h"
#include "device/keycodes.h"
#include "sim/instrument.h"
#include "sim/powersensor.h"
#include "sim/usbstick.h"
#include "../maintenance/package_support.h"
#include "support/headless.h"
#include "support/testroot.h"

namespace {

using powercut::Row;
using powercut::Write;

std::unique_ptr<TestRoot> g_root;

// A fresh root for the next run; the old one is removed.
void freshRoot() {
  g_root.reset();
  g_root = std::make_unique<TestRoot>();
}

// The analyzer's start-up as the program runs it, headless.
bool startAnalyzer() {
  useHeadlessDisplay();
  return mainInit() == 1 && mainPass(true);
}

// Starting is checked in a child: the cut root stays as it was for the next check.
bool analyzerBoots() {
  return powercut::inChild([] { return startAnalyzer() ? 0 : 1; }) == 0;
}

void writeText(const std::string& instrumentPath, const std::string& text) { g_root->writeText(instrumentPath, text); }

// A write whose old content is laid by `old` on a fresh root.
Write analyzerWrite(const std::string& name, std::vector<std::string> files, std::function<void()> old,
                    std::function<void()> write, std::function<void()> setup = {}) {
  return Write{name,
               [files, old] {
                 freshRoot();
                 if (old) old();
                 return files;
               },
               std::move(setup), std::move(write), analyzerBoots};
}

std::vector<Row> sweepAll(const std::vector<Write>& writes) {
  std::vector<Row> rows;
  for (const Write& w : writes) rows.push_back(powercut::sweep(w));
  powercut::print(rows);
  return rows;
}

void saveBacklight(int level) {
  systemApplyDefaults();
  systemGet()->backlight = level;
  ASSERT_EQ(systemSave(), 1);
}

void saveStaticAddress(const char* address) {
  ASSERT_EQ(networkEditBegin(NETWORK_STATIC), 1);
  ASSERT_EQ(networkEditSetAddress(0, address), 1);
  ASSERT_EQ(networkSave(), 1);
}

void saveLastName(const char* name) {
  stLASTMSGBOX* last = lastMsgBoxGet();
  last->storage = 1;
  std::snprintf(last->name, sizeof last->name, "%s", name);
  ASSERT_EQ(lastMsgBoxSave(), 1);
}

TEST(AnalyzerPowerCut, SettingsFiles) {
  sweepAll({
      analyzerWrite("settings (system_opt.dat)", {"/korvale/system_opt.dat"}, [] { saveBacklight(10); },
                    [] { saveBacklight(40); }),
      analyzerWrite("network file and its copy", {"/korvale/network_info", "/korvale/network_static"},
                    [] { saveStaticAddress("10.0.0.1"); }, [] { saveStaticAddress("192.168.7.9"); }),
      analyzerWrite("last message box", {"/korvale/lastmsgbox.dat"}, [] { saveLastName("OLD"); },
                    [] { saveLastName("NEW_NAME"); }),
  });
}

TEST(AnalyzerPowerCut, MeasurementFiles) {
  static constexpr const char* kAllBandOpen = "/korvale/vswr_all_open.dat";
  const std::string invalidList = "/korvale/vswr_invalid_freq_new.dat";
  sweepAll({
      analyzerWrite("cable favourites", {DTF_FAVORITE_FILE},
                    [] {
                      dtfFavoriteLoad();
                      ASSERT_EQ(dtfFavoriteAdd("OLDCABLE", "0.66", "10.1", "15.2"), 1);
                    },
                    [] { dtfFavoriteAdd("NEWCABLE", "0.85", "5.5", "7.7"); }),
      analyzerWrite("band favourites", {BAND_FAVORITE_FILE},
                    [] {
                      bandFavoriteInit();
                      ASSERT_EQ(bandFavoriteAdd("OLDBAND", 700.0f, 800.0f), 1);
                    },
                    [] { bandFavoriteAdd("NEWBAND", 1800.0f, 1900.0f); }),
      analyzerWrite("invalid frequency list (append)", {invalidList}, [=] { writeText(invalidList, "100.00\n"); },
                    [=] { vswrInvalidAppend(invalidList.c_str(), {30000000u, 45000000u}); }),
      analyzerWrite("calibration standard (open)", {"/korvale/vswr_open.csv"},
                    [] { writeText("/korvale/vswr_open.csv", "old calibration\n"); },
                    [] { vswrCalProcess(CAL_OPEN, 25000000u, 4000000000u, "", "/korvale/vswr_open.csv"); },
                    [] { startAnalyzer(); }),
      analyzerWrite("all-band table (open)", {kAllBandOpen}, [] { writeText(kAllBandOpen, "old table"); },
                    [] { vswrAllBandCal(ALLBAND_OPEN, kAllBandOpen); }, [] { startAnalyzer(); }),
  });
}

// The power sensor's tables land in a file when the meter first meets a
// legacy sensor. The simulated sensor's thread stays behind in this process
// at the fork, so the child plugs a sensor of its own into the root.
std::unique_ptr<sim::PowerSensor> g_childSensor;

void plugLegacySensor() {
  startAnalyzer();
  g_childSensor = std::make_unique<sim::PowerSensor>();
  g_childSensor->attach(g_root->folder());
  sim::SensorConfig legacy;
  legacy.kind = sim::SensorConfig::Kind::Legacy;
  g_childSensor->plug(legacy);
}

// The meter's menu item, then the main loop until the tables are in; the
// harness's watchdog ends a child that never gets them.
void downloadSensorTables() {
  constexpr int kItemPowerMeter = 18001;
  menuActFunction(kItemPowerMeter);
  while (!pmGet()->calLoaded) mainPass(false);
}

TEST(AnalyzerPowerCut, SensorTables) {
  sweepAll({analyzerWrite("power sensor tables", {PM_TEMP_CAL_FILE},
                          [] { writeText(PM_TEMP_CAL_FILE, "old tables"); }, downloadSensorTables,
                          plugLegacySensor)});
}

// A file upload from the PC as the serial receiver hands it over; the main
// loop runs until the dispatcher is done with it.
void uploadFromPc(std::uint8_t command, const std::vector<std::uint8_t>& data) {
  const std::vector<std::uint8_t> frame = linkEncodeFrame(0x41, command, 1, 0, data.data(), data.size());
  std::atomic<bool> handled{false};
  std::thread pc([&] {
    LinkCollector collector(LINK_COLLECT_SERIAL);
    linkFeed(collector, frame.data(), frame.size(), LINK_SOURCE_SERIAL, -1);
    handled = true;
  });
  while (!handled) mainPass(false);
  pc.join();
}

// An MSL file comes with its name in a field before the content.
void uploadMsl(const std::string& name, const std::string& content) {
  std::vector<std::uint8_t> data(REMOTE_MSL_NAME_FIELD, 0);
  std::copy(name.begin(), name.end(), data.begin());
  data.insert(data.end(), content.begin(), content.end());
  uploadFromPc(0x39, data);
}

// The list files as the analyzer writes them, to be sent back from the PC.
std::vector<std::uint8_t> listImage(const std::string& file, const std::function<void()>& write) {
  freshRoot();
  write();
  const std::string text = g_root->readText(file);
  return {text.begin(), text.end()};
}

TEST(AnalyzerPowerCut, ListsFromThePc) {
  const std::vector<std::uint8_t> bands = listImage(REMOTE_BAND_FILE, [] {
    bandFavoriteInit();
    bandFavoriteAdd("PCBAND", 1800.0f, 1900.0f);
    bandFavoriteAdd("PCBAND2", 2100.0f, 2200.0f);
  });
  const std::vector<std::uint8_t> cables = listImage(REMOTE_CABLE_FILE, [] {
    dtfFavoriteLoad();
    dtfFavoriteAdd("PCCABLE", "0.85", "5.5", "7.7");
  });
  ASSERT_FALSE(bands.empty());
  ASSERT_FALSE(cables.empty());
  sweepAll({
      analyzerWrite("band list from the PC", {REMOTE_BAND_FILE},
                    [] {
                      bandFavoriteInit();
                      ASSERT_EQ(bandFavoriteAdd("OLDBAND", 700.0f, 800.0f), 1);
                    },
                    [=] { uploadFromPc(0x32, bands); }, [] { startAnalyzer(); }),
      analyzerWrite("cable list from the PC", {REMOTE_CABLE_FILE},
                    [] {
                      dtfFavoriteLoad();
                      ASSERT_EQ(dtfFavoriteAdd("OLDCABLE", "0.66", "10.1", "15.2"), 1);
                    },
                    [=] { uploadFromPc(0x34, cables); }, [] { startAnalyzer(); }),
  });
}

TEST(AnalyzerPowerCut, SavedFiles) {
  const std::string trace = std::string(TRACE_FOLDER) + "cut.tra";
  const std::string setup = std::string(STATE_FOLDER) + "cut.sta";
  const std::string csv = "/korvale/save/cut.csv";
  const std::string msl = std::string(REMOTE_MSL_FOLDER) + "cut.msl";
  sweepAll({
      analyzerWrite("new trace file", {trace}, {},
                    [=] {
                      TraceImage image{};
                      image[0] = 7;
                      traceFileWrite(trace, image, false);
                    }),
      analyzerWrite("new setup file", {setup}, {}, [=] { stateSave(setup, STATE_WHERE_INTERNAL); },
                    [] { startAnalyzer(); }),
      analyzerWrite("last state", {STATE_LAST_FILE}, [] { writeText(STATE_LAST_FILE, "old state"); },
                    [] { stateSave(STATE_LAST_FILE, STATE_WHERE_INTERNAL); }, [] { startAnalyzer(); }),
      analyzerWrite("csv file over an old one", {csv}, [=] { writeText(csv, "1.000000\n"); },
                    [=] {
                      const float values[] = {2.5f, 3.5f, 4.5f};
                      fileWriteCsv(csv, values, 3);
                    }),
      analyzerWrite("MSL file from the PC", {msl}, [=] { writeText(msl, "old msl"); },
                    [] { uploadMsl("cut.msl", std::string(50, 'n')); }, [] { startAnalyzer(); }),
      analyzerWrite("file removal", {trace}, [=] { writeText(trace, "old trace"); }, [=] { fileRemove(trace); }),
  });
}

// The analyzer's update replaces the files of /korvale one by one, each
// whole, then removes the last state; it leaves no progress mark. A cut
// therefore leaves every file old or new (a mix of both versions, each file
// whole), and the instrument starts on that mix; the update is run again
// from the stick to finish it.
TEST(AnalyzerPowerCut, Update) {
  std::string bytes;
  {
    TestRoot builder;
    const std::string stage = builder.at("/tmp/stage");
    writeBytes(stage + "/korvale/DDK2_128.dat", "marker");
    writeBytes(stage + "/korvale/tool.sh", "#!/bin/sh\necho new tool\n");
    writeBytes(stage + "/korvale/img/new picture.bmp", "picture");
    ASSERT_EQ(makePackage(stage, builder.at("/tmp/akCut.gen")), 0);
    bytes = readBytes(builder.at("/tmp/akCut.gen"));
  }
  ASSERT_FALSE(bytes.empty());
  sweepAll({
      analyzerWrite("update from the stick",
                    {"/korvale/tool.sh", "/korvale/img/new picture.bmp", "/korvale/DDK2_128.dat", STATE_LAST_FILE},
                    [&] {
                      writeText("/korvale/tool.sh", "old tool");
                      writeText(STATE_LAST_FILE, "state");
                      std::string error;
                      ASSERT_TRUE(sim::usbInsert(g_root->folder(), error)) << error;
                      writeBytes(g_root->at("/mnt/usb/akFirmware.gen"), bytes);
                    },
                    [] {
                      // The update ends only at power-off: the program is asked
                      // to end once it waits for it.
                      std::thread switchOff([] {
                        while (updatePhase() != UPDATE_WAITING) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                        eventRequestStop();
                      });
                      updateFirmware(0);
                      switchOff.join();
                    },
                    [] {
                      startAnalyzer();
                      sim::board().pushKey(KEY_ENTER);  // picks the only package in the list
                    }),
  });
}

}  // namespace
