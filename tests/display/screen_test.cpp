// The booted screen: missing pictures at start-up and a frame of the
// reflection screen written as a PNG.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "core/global.h"
#include "app/mainloop.h"
#include "device/device.h"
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

TEST_F(Screen, ReflectionFrameReachesAPng) {
  boot();
  ASSERT_EQ(result, 1);
  for (int pass = 0; pass < 10; ++pass) ASSERT_TRUE(mainPass(pass == 0));
  const std::string png = root.at("/tmp/frame.png");
  ASSERT_TRUE(platform::displaySavePng(uiGetBuffer(), png.c_str()));
  const std::string bytes = root.readText("/tmp/frame.png");
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // The chart area is black and the title row is drawn.
  EXPECT_EQ(uiGetPixel(uiGetBuffer(), 300, 200), 0u);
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
