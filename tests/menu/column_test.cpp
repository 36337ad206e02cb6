// The booted analyzer's soft-key column with every item kind, the pushed
// soft key, the message line, and the start-up steps of the scripts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/global.h"
#include "app/mainloop.h"
#include "device/device.h"
#include "display/ui.h"
#include "services/errorscript.h"
#include "menu/menu.h"
#include "menu/menuscript.h"
#include "services/msgqueue.h"
#include "platform/display.h"
#include "support/headless.h"
#include "support/testroot.h"

namespace {

class Column : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    menuscFree();
    releaseAnalyzer();  // its reader threads too: none may outlive the test
    testing::internal::GetCapturedStdout();
  }
  std::string boot() {
    testing::internal::CaptureStdout();
    result = mainInit();
    return testing::internal::GetCapturedStdout();
  }
  int count(SDL_Surface* s, int x, int y, int w, int h, std::uint32_t pixel) const {
    int n = 0;
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) n += uiGetPixel(s, i, j) == pixel;
    return n;
  }
  int blue(int x, int y, int w, int h) const { return count(uiGetBuffer(), x, y, w, h, uiGetColor565(2)); }
  void frame() {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(mainPass(false));
    testing::internal::GetCapturedStdout();
  }
  TestRoot root;
  int result = 0;
};

// Base point of item i of the column.
int itemY(int i) { return MENU_Y + 38 + 75 * i; }

TEST_F(Column, StartUpLoadsBothScriptsAndNamesTheBrand) {
  const std::string console = boot();
  ASSERT_EQ(result, 1);
  const auto at = [&](const char* line) { return console.find(line); };
  ASSERT_NE(at("menusc init ok!\r\n"), std::string::npos);
  ASSERT_NE(at("errorsc init ok!\r\n"), std::string::npos);
  EXPECT_LT(at("menusc init ok!\r\n"), at("errorsc init ok!\r\n"));
  EXPECT_LT(at("errorsc init ok!\r\n"), at("vswr init ok!\r\n"));
  EXPECT_EQ(menuscGetCurID(), 1000);
  EXPECT_STRNE(errscGetText(329), "");
  EXPECT_EQ(menuscFindItem(2111)->values[0], "Korvale");
}

TEST_F(Column, MissingMenuScriptStopsStartUp) {
  std::remove(root.at("/korvale/menu_unicode.scr").c_str());
  const std::string console = boot();
  EXPECT_EQ(result, -1);
  EXPECT_NE(console.find("Couldn't init menu script!\r\n"), std::string::npos);
}

TEST_F(Column, MissingErrorScriptStopsStartUp) {
  std::remove(root.at("/korvale/error_unicode.scr").c_str());
  const std::string console = boot();
  EXPECT_EQ(result, -1);
  EXPECT_NE(console.find("menusc init ok!\r\n"), std::string::npos);
  EXPECT_NE(console.find("Couldn't init error script!\r\n"), std::string::npos);
}

TEST_F(Column, EveryItemKindReachesAPng) {
  boot();
  ASSERT_EQ(result, 1);
  // The power menu, reworked so that one column shows every kind:
  // label only in red, one value, six choices, four choices, two choices, disabled.
  ASSERT_TRUE(menuscSetCurrentByID(4000));
  stMENUITEM* zero = menuscFindItem(4001);
  zero->textColor = 4;
  stMENUITEM* six = menuscFindItem(4005);
  ASSERT_EQ(menuChangeItemProperty(4005, ITEM_KIND_CHOICE6), 1);
  const char* sixValues[] = {"A", "B", "C", "D", "E", "F"};
  for (int k = 0; k < 6; ++k) menuChangeItemName(4005, sixValues[k], k);
  six->valueCount = 6;
  menuUpdateItem(4005, 4, nullptr, MENU_UPDATE_INDEX);
  menuUpdateItem(4006, 2, nullptr, MENU_UPDATE_INDEX);
  ASSERT_EQ(menuChangeItemProperty(4007, ITEM_KIND_CHOICE2), 1);
  menuChangeItemName(4007, "On", 0);
  menuChangeItemName(4007, "Off", 1);
  menuscFindItem(4007)->valueCount = 2;
  menuUpdateItem(4007, 1, nullptr, MENU_UPDATE_INDEX);
  ASSERT_EQ(menuChangeItemProperty(4008, ITEM_KIND_DISABLED), 1);
  menuUpdateItem(4002, 860.0, "MHz", MENU_UPDATE_FLOAT2);
  for (int pass = 0; pass < 3; ++pass) frame();

  const std::string png = std::string(MOONFISH_BINARY_DIR) + "/tests/menu/soft_keys.png";
  ASSERT_TRUE(platform::displaySavePng(uiGetBuffer(), png.c_str()));

  // Title in blue.
  EXPECT_GT(blue(MENU_X, MENU_Y, 130, 24), 20);
  // Item 0's label in its own colour (red).
  EXPECT_GT(count(uiGetBuffer(), MENU_X, itemY(0), 130, 20, uiGetColor565(4)), 20);
  // The chosen choice is blue, the others are not: six choices, chosen 4 (second row, middle).
  EXPECT_GT(blue(MENU_X + 51, itemY(2) + 38, 40, 18), 5);
  EXPECT_EQ(blue(MENU_X + 3, itemY(2) + 21, 40, 18), 0);
  // Four choices, chosen 2 (second row, left); two choices, chosen 1 (right).
  EXPECT_GT(blue(MENU_X + 5, itemY(3) + 39, 65, 18), 5);
  EXPECT_EQ(blue(MENU_X + 5, itemY(3) + 20, 65, 18), 0);
  EXPECT_GT(blue(MENU_X + 79, itemY(4) + 30, 60, 18), 5);
  EXPECT_EQ(blue(MENU_X + 8, itemY(4) + 30, 60, 18), 0);
  // The disabled item's label in grey.
  EXPECT_GT(count(uiGetBuffer(), MENU_X, itemY(5), 130, 20, uiGetColor565(7)), 20);

  // Switching the two-choice item moves the highlight.
  menuUpdateItem(4007, 0, nullptr, MENU_UPDATE_INDEX);
  frame();
  EXPECT_GT(blue(MENU_X + 8, itemY(4) + 30, 60, 18), 5);
  EXPECT_EQ(blue(MENU_X + 79, itemY(4) + 30, 60, 18), 0);
}

TEST_F(Column, PushedSoftKeyShowsTheButtonAndFlashRestores) {
  boot();
  ASSERT_EQ(result, 1);
  frame();
  SDL_Surface* back = uiGetBuffer();
  SDL_Surface* button = uiGetObjectRow(ROW_BUTTON_PUSH)->surface;
  ASSERT_NE(button, nullptr);
  const int bx = 651, by = 31 + 75 * 1;
  // A spot of the picture that is not transparent (the picture is
  // run-length coded: locking gives its plain pixels).
  ASSERT_EQ(SDL_LockSurface(button), 0);
  int px = -1, py = 2;
  std::uint32_t picture = 0;
  for (int i = 0; i < button->w && px < 0; ++i) {
    picture = uiGetPixel(button, i, py);
    if (picture != button->format->colorkey) px = i;
  }
  SDL_UnlockSurface(button);
  ASSERT_GE(px, 0);
  uiSaveScreen();
  const std::uint32_t before = uiGetPixel(back, bx + px, by + py);

  EXPECT_EQ(menuPressSoftKey(1, MENU_PRESS_HOLD), 1);
  const std::uint32_t pushed = uiGetPixel(back, bx + px, by + py);
  EXPECT_EQ(pushed, picture);
  EXPECT_NE(pushed, before);
  // The label is drawn again on the button.
  EXPECT_GT(count(back, MENU_X, itemY(1), 120, 18, uiGetColor565(1)), 20);

  frame();
  const std::uint32_t redrawn = uiGetPixel(back, bx + px, by + py);
  EXPECT_EQ(menuPressSoftKey(1, MENU_PRESS_FLASH), 1);
  EXPECT_EQ(uiGetPixel(back, bx + px, by + py), redrawn);
  EXPECT_EQ(uiGetPixel(SDL_GetVideoSurface(), bx + px, by + py), pushed);

  EXPECT_EQ(menuPressSoftKey(6, MENU_PRESS_FLASH), 0);
}

TEST_F(Column, MessageLineShowsTheNewestMessage) {
  boot();
  ASSERT_EQ(result, 1);
  testing::internal::CaptureStdout();
  mqueueAdd("older message", 0, 0, uiGetColor(4));
  mqueueAdd("newest", 0, 0, uiGetColor(1));
  testing::internal::GetCapturedStdout();
  frame();
  SDL_Surface* back = uiGetBuffer();
  EXPECT_EQ(uiGetPixel(back, 12, 452), uiMapRGB(41, 41, 148));
  EXPECT_EQ(uiGetPixel(back, 644, 470), uiMapRGB(41, 41, 148));
  // Black text is shown white on the dark line; the older red one is gone.
  EXPECT_GT(count(back, 20, 452, 200, 19, uiGetColor565(0)), 20);
  EXPECT_EQ(count(back, 20, 452, 600, 19, uiGetColor565(4)), 0);
}

}  // namespace
