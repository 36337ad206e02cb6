// The analyzer booted headless in a fresh instrument root, driven through the
// simulated board's keys and dial and the simulated touch panel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/global.h"
#include "app/mainloop.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "menu/touch.h"
#include "platform/display.h"
#include "sim/instrument.h"
#include "support/headless.h"
#include "support/testroot.h"

class Booted : public ::testing::Test {
 protected:
  void SetUp() override {
    useHeadlessDisplay();
    testing::internal::CaptureStdout();
    const int result = mainInit();
    console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(result, 1) << console;
  }
  void TearDown() override {
    dtfStop();  // the DTF worker measures until stopped
    touchClose();
    releaseAnalyzer();
  }
  // One main-loop pass after the board delivered the key.
  void press(std::uint8_t scancode) {
    sim::board().pushKey(scancode);
    ASSERT_TRUE(mainPass(false));
  }
  void dial(bool up) {
    sim::board().pushDial(up);
    ASSERT_TRUE(mainPass(false));
  }
  void savePng(const char* name) {
    if (const char* dir = std::getenv("MOONFISH_TEST_PNG_DIR"))
      platform::displaySavePng(uiGetBuffer(), (std::string(dir) + "/" + name).c_str());
  }
  TestRoot root;
  std::string console;
};
