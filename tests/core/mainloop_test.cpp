// The event pump and one main-loop pass on the booted program (SDL dummy
// video), with key records coming from the simulated board.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "core/global.h"
#include "app/mainloop.h"
#include "device/device.h"
#include "display/ui.h"
#include "platform/process.h"
#include "sim/instrument.h"
#include "support/headless.h"
#include "support/testroot.h"

namespace {

class MainLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    useHeadlessDisplay();
    testing::internal::CaptureStdout();
    ASSERT_EQ(mainInit(), 1);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    releaseAnalyzer();
  }
  TestRoot root;
};

TEST_F(MainLoop, TwoKeyPushesAreHandledOnePerPass) {
  sim::board().pushKey(0x30);
  sim::board().pushKey(0x31);
  EXPECT_EQ(mainProcessEvent(), 0x30);
  EXPECT_EQ(sim::board().pendingKeys(), 0u);  // both drained into the queue
  EXPECT_EQ(mainProcessEvent(), 0x31);
  EXPECT_EQ(mainProcessEvent(), 0);
}

TEST_F(MainLoop, AllDialStepsOfAPassAreHandledAndTheLastDirectionReturned) {
  sim::board().pushDial(true);
  sim::board().pushDial(false);
  sim::board().pushDial(true);
  sim::board().pushDial(false);
  EXPECT_EQ(mainProcessEvent(), DIAL_DOWN);
  EXPECT_EQ(mainProcessEvent(), 0);
}

// Enter: a soft key would drop the queued events after its action.
TEST_F(MainLoop, KeyPushStopsThePassAfterEarlierDialSteps) {
  sim::board().pushDial(true);
  sim::board().pushKey(0x30);
  sim::board().pushDial(true);
  EXPECT_EQ(mainProcessEvent(), 0x30);
  EXPECT_EQ(mainProcessEvent(), DIAL_UP);
}

TEST_F(MainLoop, KeyboardAndQuitEventsEndTheLoop) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  SDL_PushEvent(&e);
  EXPECT_EQ(mainProcessEvent(), -1);

  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mainProcessEvent(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("terminated!\r"), std::string::npos);
}

TEST_F(MainLoop, StopSignalGoesThroughTheQuitEvent) {
  platform::watchStopSignals();
  std::raise(SIGTERM);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mainProcessEvent(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("terminated!\r"), std::string::npos);
  EXPECT_FALSE(platform::restartAfterTeardown());
}

TEST_F(MainLoop, FirstPassSetsDisplayModeAndStoredBacklight) {
  systemGet()->backlight = 85;
  sim::board().clearLog();
  EXPECT_TRUE(mainPass(true));
  EXPECT_EQ(sim::board().lcdMode(), 2);
  EXPECT_EQ(sim::board().registerValue(0xF1600008u), 33u);
  sim::board().clearLog();
  EXPECT_TRUE(mainPass(false));
  // (Reads of 0x0D are the housekeeping ADC of the bias-tee monitor, every frame.)
  for (const auto& c : sim::board().log()) {
    if (c.write) {
      EXPECT_NE(c.bytes[0], 0x0D) << "LCD mode only on the first pass";
    }
  }
}

TEST_F(MainLoop, StartupSettlesTheModelAndSelectsReflection) {
  EXPECT_EQ(uiGetObject(), OBJECT_VSWR);
  EXPECT_EQ(systemGet()->measurementMode, 0u);
  // Defaults: model 2 spans 25-4000 MHz.
  EXPECT_FLOAT_EQ(systemGet()->lowerLimit, 25.0f);
  systemGet()->model = 0;
  systemApplyModelLimits();
  EXPECT_FLOAT_EQ(systemGet()->lowerLimit, 100.0f);
  EXPECT_FLOAT_EQ(systemGet()->upperLimit, 2700.0f);
  // The start-up clock setting reached only the simulated system clock.
  bool dateRun = false;
  for (const auto& line : simCommands(root)) dateRun |= line.rfind("date -u ", 0) == 0;
  EXPECT_TRUE(dateRun);
  EXPECT_TRUE(root.exists("/sim/system_clock_offset"));
}

}  // namespace
