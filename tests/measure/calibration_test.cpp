// Calibration sweeps on the simulated board: files, slots and flags, and
// what a cancelled sweep leaves behind.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fixture.h"
#include "services/msgqueue.h"
#include "support/headless.h"

namespace {

// Runs calibration sweeps and the copy to a USB stick on the simulated board, then compares the
// files under the root with the state shared through vswrGet. A sweep yields a file and a slot of
// values, while standardDone and calValid record which standards are measured and whether the set
// can be used. The USB copy is only requested by its call and is carried out during later vswrDraw
// passes, so drawing has to come before any check of the stick.
class Calibration : public MeasureOnDisplay {};

TEST_F(Calibration, CancelLeavesTheOldStandardIntact) {
  stVSWR* v = vswrGet();
  const std::string old = "0.900000,0.100000\n";
  root.writeText("/korvale/vswr_open.csv", old);
  v->cal[CAL_OPEN][5] = cplx(0.9f, 0.1f);
  v->calValid[CAL_SET_REFLECTION] = 1;
  v->standardDone[STD_OPEN] = 1;
  // The key is queued before the sweep because vswrCalOpen returns only when the sweep has
  // completed or been cancelled.
  sim::board().pushKey(0x34);  // ESC during the sweep

  testing::internal::CaptureStdout();
  EXPECT_EQ(vswrCalOpen(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(root.readText("/korvale/vswr_open.csv"), old);
  EXPECT_FALSE(root.exists("/korvale/vswr_open.csv.new"));
  EXPECT_EQ(v->cal[CAL_OPEN][5], cplx(0.9f, 0.1f));
  // Cancelling clears the done flag of this standard, yet the set stays valid because its old file
  // and slot are untouched.
  EXPECT_EQ(v->standardDone[STD_OPEN], 0);
  EXPECT_EQ(v->calValid[CAL_SET_REFLECTION], 1);
  EXPECT_FALSE(vswrGetHold());
  EXPECT_EQ(uiGetState(), 16);
  EXPECT_EQ(sim::board().lcdMode(), 2) << "the LCD is back in display mode";
}

TEST_F(Calibration, CompleteSweepWritesTheFileAndFillsTheSlot) {
  stVSWR* v = vswrGet();
  vswrSetStartFREQ(100.0);
  vswrSetStopFREQ(200.0);
  testing::internal::CaptureStdout();
  ASSERT_EQ(vswrCalShort(), 1);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("cal file /korvale/vswr_short.csv\r\n"), std::string::npos);
  const std::string file = root.readText("/korvale/vswr_short.csv");
  int lines = 0;
  for (char ch : file) lines += ch == '\n';
  // Both ends are measured: 1000 steps give 1001 points. From 100 to 200 MHz that makes a step of
  // 100000 Hz, the value checked in reflGrid below.
  EXPECT_EQ(lines, 1001);
  // Every line is "re,im" with six decimals, and the slot holds the same values.
  float re = 0, im = 0;
  ASSERT_EQ(std::sscanf(file.c_str(), "%f,%f", &re, &im), 2);
  EXPECT_NEAR(v->cal[CAL_SHORT][0].real(), re, 1e-6);
  EXPECT_NEAR(v->cal[CAL_SHORT][0].imag(), im, 1e-6);
  EXPECT_EQ(v->standardDone[STD_SHORT], 1);
  EXPECT_EQ(v->calValid[CAL_SET_REFLECTION], 0) << "open and load are still missing";
  EXPECT_EQ(v->reflGrid.step, 100000u);
  // The calibration counted 1001 points; the live sweep goes on from its first.
  EXPECT_EQ(v->currentPoint, 0);
}

TEST_F(Calibration, StandardsAndPhaseExportGoToTheUsbStickAtTheSweepEnd) {
  // Each file contains its own path, so a copy that ends up under the wrong name is noticed.
  for (const char* f : {"/korvale/vswr_open.csv", "/korvale/vswr_short.csv", "/korvale/vswr_load.csv"})
    root.writeText(f, std::string(f) + "\n");
  vswrSetSurveyPoint(61);

  // No stick: a message, nothing copied.
  const int before = mqueueCount();
  vswrRequestCalUsbCopy();
  testing::internal::CaptureStdout();
  for (int pass = 0; pass < 3; ++pass) vswrDraw();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mqueueCount(), before + 1);
  EXPECT_FALSE(root.exists("/mnt/usb/vswr_open.csv"));

  // Makes the stick appear: a partition table that lists sda1, and a device file of that name,
  // which the mount command checked below has to use.
  root.writeText("/proc/partitions", "major minor  #blocks  name\n   8     0    7831552 sda\n   8     1    7830528 sda1\n");
  root.writeText("/dev/sda1", "");
  vswrRequestCalUsbCopy();
  testing::internal::CaptureStdout();
  for (int pass = 0; pass < 3; ++pass) vswrDraw();
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("--------------------usb mount!\r\n"), std::string::npos);
  EXPECT_NE(console.find("--------------------usb unmount!\r\n"), std::string::npos);
  for (const char* f : {"/vswr_open.csv", "/vswr_short.csv", "/vswr_load.csv"})
    EXPECT_EQ(root.readText(std::string("/mnt/usb") + f), std::string("/korvale") + f + "\n");
  EXPECT_TRUE(root.exists("/mnt/usb/SavedTrace"));
  // The phase export: one line of five numbers per point.
  std::string csv;
  // An empty phase folder leaves csv empty, and the line count below then fails.
  for (const auto& entry : std::filesystem::directory_iterator(root.at("/mnt/usb/phase"))) csv = root.readText(
      "/mnt/usb/phase/" + entry.path().filename().string());
  int lines = 0, commas = 0;
  for (char ch : csv) {
    lines += ch == '\n';
    commas += ch == ',';
  }
  EXPECT_EQ(lines, 61);
  // Five numbers need four separators, so 61 points give 244 commas.
  EXPECT_EQ(commas, 4 * 61);
  bool mounted = false, unmounted = false;
  for (const auto& line : simCommands(root)) {
    // rfind with position 0 matches only at the start of the line, so whatever follows the device
    // in the command does not matter.
    mounted |= line.rfind("mount -t vfat " + root.at("/dev/sda1"), 0) == 0;
    unmounted |= line.rfind("umount " + root.at("/mnt/usb"), 0) == 0;
  }
  EXPECT_TRUE(mounted);
  EXPECT_TRUE(unmounted);
}

}  // namespace
