// The booted screen: missing pictures at start-up and a frame of the
// reflection screen written as a PNG.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/global.h"
#include "app/mainloop.h"
#include "device/device.h"
#include "display/font.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "platform/display.h"
#include "sim/instrument.h"
#include "support/headless.h"
#include "support/testroot.h"

namespace {

class Screen : public ::testing::Test {
 protected:
  void SetUp() override {
    useHeadlessDisplay();
  }
  void TearDown() override {
    releaseAnalyzer();
  }
  std::string boot() {
    testing::internal::CaptureStdout();
    result = mainInit();
    return testing::internal::GetCapturedStdout();
  }
  TestRoot root;
  int result = 0;
};

TEST_F(Screen, MissingBackgroundStopsStartUp) {
  std::remove(root.at("/korvale/img/menu.bmp").c_str());
  const std::string console = boot();
  EXPECT_EQ(result, -1);
  EXPECT_NE(console.find("Couldn't init ui!\r\n"), std::string::npos);
}

TEST_F(Screen, MissingModeSelectionPictureIsNotFatal) {
  std::remove(root.at("/korvale/img/select_menu_KV.bmp").c_str());
  const std::string console = boot();
  EXPECT_EQ(result, 1);
  EXPECT_NE(console.find("Error Menu Select BmP...\n\r"), std::string::npos);
  EXPECT_NE(console.find("ui init ok!\r\n"), std::string::npos);
}

TEST_F(Screen, MissingFontStopsStartUpWithItsNumber) {
  std::remove(root.at("/korvale/power20.fnt").c_str());
  const std::string console = boot();
  EXPECT_EQ(result, -1);
  EXPECT_NE(console.find("Couldn't allocate 11 index font path /korvale/power20.fnt!\r\n"), std::string::npos);
  EXPECT_NE(console.find("Couldn't init font!\r\n"), std::string::npos);
}

// A pixel of any surface in RGB565 terms.
std::uint32_t pixel565(SDL_Surface* s, int x, int y) {
  Uint32 pixel = 0;
  SDL_LockSurface(s);
  std::memcpy(&pixel, static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
              s->format->BytesPerPixel);
  SDL_UnlockSurface(s);
  Uint8 r, g, b;
  SDL_GetRGB(pixel, s->format, &r, &g, &b);
  return std::uint32_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Which pixels of a box are white.
std::vector<bool> whiteMask(SDL_Surface* s, const SDL_Rect& box) {
  std::vector<bool> mask;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) mask.push_back(pixel565(s, x, y) == uiGetColor565(COLOR_WHITE));
  return mask;
}

// The frame written as a PNG and read back holds the reflection title exactly
// as the title font draws it (heavy, white, at its place), over a black chart.
TEST_F(Screen, ReflectionFrameReachesAPng) {
  boot();
  ASSERT_EQ(result, 1);
  for (int pass = 0; pass < 10; ++pass) ASSERT_TRUE(mainPass(pass == 0));
  ASSERT_EQ(vswrGet()->view, 0);
  const std::string png = root.at("/tmp/frame.png");
  ASSERT_TRUE(platform::displaySavePng(uiGetBuffer(), png.c_str()));
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> frame(IMG_Load(png.c_str()), SDL_FreeSurface);
  ASSERT_TRUE(frame) << IMG_GetError();
  ASSERT_EQ(frame->w, UI_SCREEN_W);
  ASSERT_GE(frame->h, UI_SCREEN_H);

  // The same title drawn alone on black with the title font.
  constexpr int kTitleFont = 9, kTitleX = 267, kTitleY = 22;
  std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)> expected(
      SDL_CreateRGBSurface(SDL_SWSURFACE, frame->w, frame->h, 16, 0xF800, 0x07E0, 0x001F, 0), SDL_FreeSurface);
  ASSERT_EQ(fontDrawText(expected.get(), kTitleFont, kTitleX, kTitleY, "VSWR - VSWR", uiGetColor(COLOR_WHITE),
                         TEXT_HEAVY),
            1);
  // The title's row: from a little left of its start to past its end.
  const int width = fontTextWidth(kTitleFont, "VSWR - VSWR", -1);
  ASSERT_GT(width, 50);
  const SDL_Rect row{Sint16(kTitleX - 4), Sint16(kTitleY - 2), Uint16(width + 8),
                     Uint16(fontMaxHeight(kTitleFont) + 4)};
  const std::vector<bool> want = whiteMask(expected.get(), row), got = whiteMask(frame.get(), row);
  ASSERT_GT(std::count(want.begin(), want.end(), true), 100);
  int differing = 0;
  for (std::size_t i = 0; i < want.size(); ++i) differing += want[i] != got[i];
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(pixel565(frame.get(), 300, 200), 0u);  // the chart area
}

// The Smith view with the marker on a calibrated antenna: the trace lies on
// the chart and the readouts of the marker point are drawn.
TEST_F(Screen, SmithViewDrawsTheTraceAndTheReadouts) {
  boot();
  ASSERT_EQ(result, 1);
  std::string error;
  ASSERT_TRUE(sim::board().setDevice("antenna 860 rl=15 bw=80", &error)) << error;
  statusGet()->smithView = 1;
  statusGet()->smithMarkerOn = 1;
  statusGet()->smithMarkerPoint = 125;
  for (int pass = 0; pass < 12; ++pass) ASSERT_TRUE(mainPass(pass == 0));
  SDL_Surface* back = uiGetBuffer();
  // The marker circle (red) lies where the point's reflection maps.
  const cplx g = vswrGet()->corrected[125];
  const int mx = int((std::min(g.real(), 1.0f) + 1) * 0.5f * 336) + 259;
  const int my = 399 - int((std::min(g.imag(), 1.0f) + 1) * 0.5f * 336);
  int red = 0;
  for (int y = my - 5; y <= my + 5; ++y)
    for (int x = mx - 5; x <= mx + 5; ++x) red += uiGetPixel(back, x, y) == uiGetColor565(4);
  EXPECT_GT(red, 8);
  if (const char* dir = std::getenv("MOONFISH_TEST_PNG_DIR"))
    platform::displaySavePng(back, (std::string(dir) + "/smith.png").c_str());
}

}  // namespace
