#include "boxes.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "core/global.h"
#include "app/mainloop.h"
#include "menu/keypad.h"
#include "menu/msgbox.h"
#include "services/progress.h"
#include "sim/instrument.h"
#include "support/headless.h"

namespace {

// Samples of one panel reading: a tap lasts one reading, then the finger lifts.
constexpr int kSamplesPerReading = 5;

std::string pngFolder() {
  const char* dir = std::getenv("MOONFISH_TEST_PNG_DIR");
  const std::string folder = dir ? dir : std::string(MOONFISH_BINARY_DIR) + "/test-png";
  std::filesystem::create_directories(folder);
  return folder;
}

}  // namespace

void Boxes::SetUp() {
  useHeadlessDisplay();
  prepareRoot();
  testing::internal::CaptureStdout();
  const int booted = mainInit();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(booted, 1) << console;
  ASSERT_EQ(msgboxInit(), 1);
  ASSERT_EQ(prgsInit(), 1);
  keypadHardKeysOn();
  keypadBufClear();
  sim::board().setKeyPacing(true);
}

void Boxes::TearDown() {
  msgboxFree();
  prgsFree();
  releaseAnalyzer();
}

void Boxes::queue(const std::vector<int>& keys) {
  for (int k : keys) {
    if (k == DIAL_UP || k == DIAL_DOWN)
      sim::board().pushDial(k == DIAL_UP);
    else
      sim::board().pushKey(std::uint8_t(k));
  }
}

void Boxes::queueTap(int x, int y) {
  const std::int16_t* cal = systemGet()->touchCal;
  const int rawX = int(std::lround((x - 15) * double(cal[2] - cal[0]) / 770 + cal[0]));
  const int rawY = int(std::lround((y - 15) * double(cal[3] - cal[1]) / 450 + cal[1]));
  sim::touchPanel().queueTap(rawX, rawY, kSamplesPerReading, kSamplesPerReading);
}

void Boxes::requestPng(const std::string& name) const {
  std::filesystem::create_directories(root.at("/sim"));
  root.writeText("/sim/screenshot.request", name + ".png\n");
}

void Boxes::savePng(const std::string& name) const {
  const std::string shot = root.at("/sim/" + name + ".png");
  ASSERT_TRUE(std::filesystem::exists(shot)) << "no frame shown for " << name;
  std::filesystem::copy_file(shot, pngFolder() + "/" + name + ".png",
                             std::filesystem::copy_options::overwrite_existing);
}

void Boxes::showMeasurement() {
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(mainPass(pass == 0));
}
