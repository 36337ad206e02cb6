// The information pages drawn into the booted frame: the system page's lines
// at their places with the error script's texts, the open-source notice, and
// the frame composition around them (sleep check first, the trace left out).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "core/global.h"
#include "app/mainloop.h"
#include "menu/settings.h"
#include "device/device.h"
#include "display/font.h"
#include "display/ui.h"
#include "menu/frame.h"
#include "services/errorscript.h"
#include "platform/display.h"
#include "sim/instrument.h"
#include "support/testroot.h"

namespace {

// The English numbered texts from the image's source ("N] text").
void loadEnglishTexts() {
  std::ifstream in(std::string(MOONFISH_SOURCE_DIR) + "/image/scripts/errors.txt");
  ASSERT_TRUE(in);
  for (std::string line; std::getline(in, line);) {
    // atoi stops at the bracket, so a line "12] Model" stores "Model" under number 12; blank
    // lines, # lines and lines without "] " are skipped.
    const std::size_t bracket = line.find("] ");
    if (line.empty() || line[0] == '#' || bracket == std::string::npos) continue;
    errscSetText(std::atoi(line.c_str()), line.substr(bracket + 2).c_str());
  }
}

// The sleep clock in seconds, moved by hand. It is file-wide because the hook takes a plain
// function, which can carry no state of its own.
std::int64_t _now = 0;
std::int64_t fakeNow() { return _now; }
void noPause(unsigned) {}

// Boots the whole program for each test and fixes every setting that the expected page spells out,
// so the drawn text can be compared pixel by pixel.
class InfoPage : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL reads these when its video and audio start, so they must be set before mainInit; the
    // dummy drivers need no screen or sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    testing::internal::CaptureStdout();
    // The result is kept and checked after the capture has ended, because a failing ASSERT returns
    // at once and would leave the output captured.
    const int booted = mainInit();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(booted, 1);
    loadEnglishTexts();
    stSYSTEM* s = systemGet();
    // These values and the lines in drawExpectedSystemPage belong together: 1200 seconds read as
    // "20 Minutes", model 1 as "KV424B". Change one side and the other must follow.
    s->backlight = 50;
    s->keySound = 1;
    s->sleepTime = 1200;
    s->model = 1;
    std::strcpy(s->serialNumber, "SN-0042");
    sim::board().setTemperature(27.5);
  }
  void TearDown() override {
    statusGet()->systemPageOn = 0;
    statusGet()->openSourceNotice = 0;
    systemSetSleepClock(nullptr, nullptr);
    // The whole teardown: the worker and reader threads end with the test.
    mainTeardown();
  }
  void savePng(const char* name) {
    const std::string png = std::string(MOONFISH_BINARY_DIR) + "/tests/settings/" + name;
    EXPECT_TRUE(platform::displaySavePng(uiGetBuffer(), png.c_str())) << png;
  }
  // Built before SetUp and destroyed after TearDown, so the root exists for as long as the booted
  // program runs.
  TestRoot root;
};

// Draws the page as the Part lays it out onto the clone surface, from the
// texts alone, for a pixel-by-pixel comparison.
void drawExpectedSystemPage(SDL_Surface* s, const char* sleepLine) {
  uiFillRect(s, 0, 0, UI_SCREEN_W, UI_SCREEN_H, 0);
  uiFillRect(s, 11, 53, 635, 357, uiMapRGB(60, 90, 50));
  // One pixel smaller on each side than the fill before it, which leaves a border one pixel wide
  // at x 11 and 645, y 53 and 409.
  uiFillRect(s, 12, 54, 633, 355, uiMapRGB(71, 80, 97));
  const int font = systemGetFont(3);
  const std::uint32_t red = uiGetColor(4), white = uiGetColor(0);
  // Lines are 20 pixels apart; the unused places at 115, 215 and 275 separate the groups.
  const std::pair<int, const char*> lines[] = {
      {95, "FPGA Version 3.00 [ Build 2013 12/06 09:04:10 ]"},
      {135, "Backlight : 50%"},
      {155, "Key Sound : On"},
      {175, sleepLine},
      {195, "Battery : 87 %"},
      {235, "Language : English"},
      {255, "Temperature : 27.5"},
      {295, "Model : KV424B"},
      {315, "Serial Number : SN-0042"},
  };
  fontDrawText(s, font, 50, 75, "Application Version 3.101.001b [ Build 2014 04/18 14:07:12 ]", red, TEXT_PLAIN);
  for (auto [y, text] : lines) fontDrawText(s, font, 50, y, text, white, TEXT_PLAIN);
}

int differingPixels(SDL_Surface* a, SDL_Surface* b, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += uiGetPixel(a, x, y) != uiGetPixel(b, x, y);
  return n;
}

// The pixel is compared raw, so callers pass uiGetColor565 values and not the uiGetColor values
// used for drawing text.
int pixelsOf(SDL_Surface* s, std::uint32_t pixel, int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += uiGetPixel(s, x, y) == pixel;
  return n;
}

TEST_F(InfoPage, SystemPageReplacesTheTraceWithItsLines) {
  statusGet()->systemPageOn = 1;
  // Taken before the frame is drawn: an unchanged count afterwards proves that no sweep was
  // started.
  const std::uint32_t triggers = sim::board().triggerCount();
  ASSERT_EQ(uiDrawAllObject(), 1);
  EXPECT_EQ(sim::board().triggerCount(), triggers) << "the sweep ran under the page";
  savePng("system_page.png");

  drawExpectedSystemPage(uiGetClone(), "Auto Sleep : 20 Minutes");
  // The comparison covers just the page's rectangle, since the clone holds nothing of the menus
  // and lines around it.
  EXPECT_EQ(differingPixels(uiGetBuffer(), uiGetClone(), 11, 53, 635, 357), 0);
  EXPECT_GT(pixelsOf(uiGetBuffer(), uiGetColor565(4), 50, 75, 580, 20), 50) << "first line in red";
  EXPECT_GT(pixelsOf(uiGetBuffer(), uiGetColor565(0), 50, 295, 300, 20), 50) << "model line in white";
  // Below the page the frame goes on.
  EXPECT_NE(uiGetPixel(uiGetBuffer(), 300, 411), uiMapRGB(60, 90, 50));

  // Zero has its own wording, "Off" instead of "0 Minutes".
  systemGet()->sleepTime = 0;
  ASSERT_EQ(uiDrawAllObject(), 1);
  drawExpectedSystemPage(uiGetClone(), "Auto Sleep : Off");
  EXPECT_EQ(differingPixels(uiGetBuffer(), uiGetClone(), 11, 53, 635, 357), 0);

  statusGet()->systemPageOn = 0;
  ASSERT_EQ(uiDrawAllObject(), 1);
  EXPECT_GT(sim::board().triggerCount(), triggers) << "without the page the sweep runs";
  EXPECT_EQ(systemDrawInfo(), 0);
}

TEST_F(InfoPage, OpenSourceNoticeComesFirst) {
  statusGet()->systemPageOn = 1;
  // Both flags are set, so the test shows which page wins and not merely that the notice can be
  // drawn.
  statusGet()->openSourceNotice = 1;
  const std::uint32_t triggers = sim::board().triggerCount();
  ASSERT_EQ(uiDrawAllObject(), 1);
  EXPECT_EQ(sim::board().triggerCount(), triggers);
  savePng("open_source_notice.png");

  SDL_Surface* back = uiGetBuffer();
  const std::uint32_t border = uiMapRGB(60, 90, 50), fill = uiMapRGB(71, 80, 97);
  // A one-pixel frame around (12, 54, 633, 395): the notice reaches y 449.
  EXPECT_EQ(uiGetPixel(back, 11, 53), border);
  EXPECT_EQ(uiGetPixel(back, 645, 449), border);
  EXPECT_EQ(uiGetPixel(back, 12, 54), fill);
  // The last inner pixel: 12 + 633 - 1 = 644 and 54 + 395 - 1 = 448.
  EXPECT_EQ(uiGetPixel(back, 644, 448), fill);
  EXPECT_NE(uiGetPixel(back, 300, 450), border);
  // Fifteen lines of white text 15 pixels apart, from y 65; nothing of the system page.
  const std::uint32_t white = uiGetColor565(0);
  for (int line = 0; line < 15; ++line) EXPECT_GT(pixelsOf(back, white, 15, 65 + 15 * line, 600, 15), 10) << line;
  // Red is the colour of the system page's first line, so a single red pixel would betray that
  // page under the notice.
  EXPECT_EQ(pixelsOf(back, uiGetColor565(4), 12, 54, 633, 395), 0);
  // The fifteen lines end at 65 + 225 = 290; the 159 rows from there to y 448 must hold no white.
  EXPECT_EQ(pixelsOf(back, white, 15, 65 + 15 * 15, 600, 449 - 65 - 15 * 15), 0) << "text below the last line";
}

TEST_F(InfoPage, FrameCompositionRunsTheSleepCheckFirst) {
  systemSetSleepClock(fakeNow, noPause);
  _now = 5000;
  systemGet()->sleepTime = 60;
  ASSERT_EQ(uiDrawAllObject(), 1);
  EXPECT_TRUE(sim::board().awake());
  // One second more than the sleep time of 60, so the next frame finds the limit passed.
  _now += 61;
  testing::internal::CaptureStdout();
  ASSERT_EQ(uiDrawAllObject(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_FALSE(sim::board().awake());
  EXPECT_EQ(systemGet()->backlight, 10);
  EXPECT_EQ(systemWake(), 1);
  // Waking restores the level set in SetUp, not the dimmed 10.
  EXPECT_EQ(systemGet()->backlight, 50);
}

}  // namespace
