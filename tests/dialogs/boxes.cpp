#include "boxes.h"

#include <cstdlib>
#include <deque>
#include <filesystem>

#include "core/mainloop.h"
#include "display/ui.h"
#include "menu/keypad.h"
#include "menu/msgbox.h"
#include "menu/progress.h"
#include "platform/display.h"
#include "sim/instrument.h"
#include "support/headless.h"

namespace {

std::deque<BoxStep> _steps;

void nextStep() {
  if (_steps.empty()) {
    sim::board().pushKey(KEY_SOFT5);
    return;
  }
  const BoxStep step = _steps.front();
  _steps.pop_front();
  step();
}

}  // namespace

BoxStep key(int scancode) {
  return [scancode] { sim::board().pushKey(std::uint8_t(scancode)); };
}

BoxStep dial(bool up) {
  return [up] { sim::board().pushDial(up); };
}

BoxStep act(std::function<void()> action) { return action; }

std::string pngFolder() {
  const char* dir = std::getenv("MOONFISH_TEST_PNG_DIR");
  const std::string folder = dir ? dir : std::string(MOONFISH_BINARY_DIR) + "/test-png";
  std::filesystem::create_directories(folder);
  return folder;
}

BoxStep snapshot(const std::string& name) {
  return [name] {
    const std::string file = pngFolder() + "/" + name + ".png";
    EXPECT_TRUE(platform::displaySavePng(uiGetBuffer(), file.c_str())) << file;
  };
}

void Boxes::SetUp() {
  useHeadlessDisplay();
  testing::internal::CaptureStdout();
  const int booted = mainInit();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(booted, 1) << console;
  ASSERT_EQ(msgboxInit(), 1);
  ASSERT_EQ(prgsInit(), 1);
  keypadHardKeysOn();
  keypadBufClear();
  msgboxSetPassHook(nextStep);
}

void Boxes::TearDown() {
  msgboxSetPassHook(nullptr);
  _steps.clear();
  msgboxFree();
  prgsFree();
  releaseAnalyzer();
}

void Boxes::feed(std::vector<BoxStep> steps) { _steps.assign(steps.begin(), steps.end()); }

void Boxes::showMeasurement() {
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(mainPass(pass == 0));
}
