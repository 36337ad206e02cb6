// The event pump and one main-loop pass on the booted program (SDL dummy
// video), with key records coming from the simulated board.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "core/global.h"
#include "app/mainloop.h"
#include "device/device.h"
#include "display/font.h"
#include "display/ui.h"
#include "measure/vswr.h"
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

int _textServed = 0, _packetsServed = 0;
void serveText() { ++_textServed; }
void servePackets() { ++_packetsServed; }

// White pixels of the back surface where the overlay text's own drawing (on
// a blank surface) puts white; -1 when the text draws a pixel elsewhere.
int overlayPixels(const char* text) {
  SDL_Surface* back = uiGetBuffer();
  SDL_Surface* scratch = SDL_CreateRGBSurface(SDL_SWSURFACE, UI_SCREEN_W, UI_SCREEN_H, 16, back->format->Rmask,
                                              back->format->Gmask, back->format->Bmask, 0);
  fontDrawText(scratch, systemGetFont(0), 150, 5, text, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  const std::uint32_t white = uiGetColor565(COLOR_WHITE);
  int matched = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 140; x < 400; ++x) {
      if (uiGetPixel(scratch, x, y) != white) continue;
      if (uiGetPixel(back, x, y) != white) matched = -100000;
      ++matched;
    }
  SDL_FreeSurface(scratch);
  return matched;
}

// The overlay shows only in diagnostic logging or service mode, and then only
// the text commands are served; otherwise the text-command flag chooses.
TEST_F(MainLoop, ServiceOverlayAndTheRemoteServiceOfEachPass) {
  mainSetRemoteServices(stREMOTESERVICES{serveText, servePackets});
  ASSERT_TRUE(vswrInvalidAdd(900000000u));
  struct Case {
    std::uint32_t serviceMode, textCommandMode;
    bool logging, overlay;
    int text, packets;
  };
  const Case cases[] = {
      {0, 0, false, false, 0, 1}, {0, 1, false, false, 1, 0}, {1, 0, false, true, 1, 0}, {0, 0, true, true, 1, 0}};
  for (const Case& c : cases) {
    statusGet()->serviceMode = c.serviceMode;
    statusGet()->textCommandMode = c.textCommandMode;
    vswrSetDiagnosticLogging(c.logging);
    _textServed = _packetsServed = 0;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(mainPass(false));
    testing::internal::GetCapturedStdout();
    vswrSetDiagnosticLogging(false);
    EXPECT_EQ(_textServed, c.text) << c.serviceMode << c.textCommandMode << c.logging;
    EXPECT_EQ(_packetsServed, c.packets) << c.serviceMode << c.textCommandMode << c.logging;
    char text[64];
    std::snprintf(text, sizeof text, "Invalid Tag Count %d", vswrInvalidCount());
    if (c.overlay) EXPECT_GT(overlayPixels(text), 20) << c.serviceMode << c.logging;
    else EXPECT_LT(overlayPixels(text), 20) << c.serviceMode << c.logging;
  }
  mainSetRemoteServices(stREMOTESERVICES{});
}

}  // namespace
