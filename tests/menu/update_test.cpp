// Item updates by ID: labels, value lines in every mode, choices, kinds,
// the toggle items of the source menu and the favourites labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/global.h"
#include "display/ui.h"
#include "display/font.h"
#include "dtf/cable.h"
#include "services/errorscript.h"
#include "menu/menu.h"
#include "menu/menuscript.h"
#include "scriptfile.h"

namespace {

// Loads small menu scripts from a temporary root and checks what updates by item ID do to the
// loaded items. The fixture writes its script, loads it with menuscInit before each of its tests
// and frees it afterwards; the draw test loads a script of its own and judges the result by
// pixels. The loaded menus, the error texts and the favourites callback are global, so a test that
// sets one up has to leave it harmless for the next.
constexpr const char* kPath = "/korvale/test_menu.scr";

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    // The IDs are not free choices: menuChangeItemToggleValue finds 18101 and 18102 by position,
    // and menuRefreshLabels looks for 1052, 17022 and 3102.
    menutest::writeScript(root, kPath,
                          {"CEM,1000,Main,2", "ADM,1001,1000,0,0,Start,3001", "ADM,1002,1000,0,0,Pick,3003",
                           "MDM,1002,2,On,Off,", "CEM,18100,Source,2", "ADM,18101,18100,0,0,Freq,3001",
                           "ADM,18102,18100,0,0,Level,3001", "CEM,1050,Band,2", "ADM,1052,1050,0,0,Fav,3000",
                           "ADM,17022,1050,0,0,Fav,3000", "CEM,3100,Cable,1", "ADM,3102,3100,0,0,Cables,3000"});
    // A fatal failure here skips the test body, which would otherwise follow null results from
    // menuscFindItem.
    ASSERT_EQ(menuscInit(kPath, LANG_ENGLISH), 1);
  }
  void TearDown() override {
    // Swallows what menuscFree prints. The capture has to be closed again, because googletest
    // allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    menuscFree();
    testing::internal::GetCapturedStdout();
  }
  TestRoot root;
};

TEST_F(Update, ValueLineModes) {
  struct Case {
    int mode;
    double value;
    const char* text;
    const char* shown;
  };
  // The rows run in order on the same item. -0.125 is an exact tie at two decimals and prints as
  // -0.12; 5.9 is cut to 5 and padded to two places; 1e12 does not fit an int and stops at
  // 2147483647.
  const Case cases[] = {
      {MENU_UPDATE_TEXT, 0, "free text", "free text"},
      {MENU_UPDATE_FLOAT2, 860.0, "MHz", "860.00MHz"},
      {MENU_UPDATE_FLOAT2, -0.125, "dB", "-0.12dB"},
      {MENU_UPDATE_FLOAT3, 1.5, "m", "1.500m"},
      {MENU_UPDATE_INT, 5.9, "V", " 5V"},
      {MENU_UPDATE_INT2, 123.4, "", "123"},
      {MENU_UPDATE_INT, 1e12, "", "2147483647"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menuUpdateItem(1001, c.value, c.text, c.mode), 1);
    EXPECT_EQ(menuscFindItem(1001)->values[0], c.shown) << std::hex << c.mode;
  }
  // Other modes change nothing but still find the item.
  EXPECT_EQ(menuUpdateItem(1001, 1.0, "ignored", 0x55), 1);
  // This is the text left by the last row of cases, so a new last row changes the expectation.
  EXPECT_EQ(menuscFindItem(1001)->values[0], "2147483647");
  // Index mode cuts 2.9 to 2 and takes a null text.
  EXPECT_EQ(menuUpdateItem(1001, 2.9, nullptr, MENU_UPDATE_INDEX), 1);
  EXPECT_EQ(menuGetItemValueIndex(1001), 2);
  EXPECT_EQ(menuUpdateItem(9999, 1.0, "x", MENU_UPDATE_TEXT), 0);
  // An unknown ID gives -1, since 0 is a valid index.
  EXPECT_EQ(menuGetItemValueIndex(9999), -1);
}

TEST_F(Update, LabelsNamesAndKinds) {
  EXPECT_EQ(menuUpdateLabel(1001, "Begin"), 1);
  EXPECT_EQ(menuscFindItem(1001)->label, "Begin");
  EXPECT_EQ(menuUpdateLabel(4242, "x"), 0);

  // The name goes into a value slot, not into the label; slot 5 is accepted although the script
  // gives this item two choices.
  EXPECT_EQ(menuChangeItemName(1002, "Korvale", 0), 1);
  EXPECT_EQ(menuscFindItem(1002)->values[0], "Korvale");
  EXPECT_EQ(menuChangeItemName(1002, "fifth", 5), 1);
  EXPECT_EQ(menuscFindItem(1002)->values[5], "fifth");
  // Indexes outside the six value slots are ignored.
  EXPECT_EQ(menuChangeItemName(1002, "x", 6), 0);
  EXPECT_EQ(menuChangeItemName(1002, "x", -1), 0);
  EXPECT_EQ(menuChangeItemName(4242, "x", 0), 0);

  EXPECT_EQ(menuChangeItemProperty(1001, ITEM_KIND_DISABLED), 1);
  EXPECT_EQ(menuscFindItem(1001)->kind, ITEM_KIND_DISABLED);
  EXPECT_EQ(menuChangeItemProperty(4242, 3001), 0);
}

TEST_F(Update, ToggleValueMakesASourceItemATwoChoiceItem) {
  // The first argument counts the source items from 0, so 1 is 18102; the second is the value
  // slot. Besides storing the text, the call changes the item's kind and value count, and leaves
  // 18101 as it was.
  EXPECT_EQ(menuChangeItemToggleValue(1, 1, "-10 dBm"), 1);
  const stMENUITEM* level = menuscFindItem(18102);
  EXPECT_EQ(level->kind, ITEM_KIND_CHOICE2);
  EXPECT_EQ(level->valueCount, 2);
  EXPECT_EQ(level->values[1], "-10 dBm");
  EXPECT_EQ(menuscFindItem(18101)->kind, ITEM_KIND_VALUE);
  EXPECT_EQ(menuChangeItemToggleValue(2, 0, "x"), 0);
  EXPECT_EQ(menuChangeItemToggleValue(0, 6, "x"), 0);
}

// favouriteCount takes no arguments, so the test sets its answer through this variable.
int _favourites = 0;
int favouriteCount() { return _favourites; }

TEST_F(Update, FavouritesLabelsFollowTheListsAndTheErrorScript) {
  errscClear();
  errscSetText(341, "No Favorites");
  errscSetText(342, "Favorites");
  errscSetText(343, "Cable List");
  errscSetText(344, "Custom Cables");
  // No callback is registered yet, which counts as no band favourites.
  menuRefreshLabels();
  EXPECT_EQ(menuscFindItem(1052)->label, "No Favorites");
  EXPECT_EQ(menuscFindItem(17022)->label, "No Favorites");
  EXPECT_EQ(menuscFindItem(3102)->label, "Cable List");

  _favourites = 2;
  menuSetBandFavouriteCount(favouriteCount);
  ASSERT_EQ(dtfFavoriteAdd("MY-CABLE", "0.85", "0.1", "-"), 1);
  // Labels follow the counts when they are refreshed: two band favourites select text 342, and one
  // stored cable is enough for text 344.
  menuRefreshLabels();
  EXPECT_EQ(menuscFindItem(1052)->label, "Favorites");
  EXPECT_EQ(menuscFindItem(17022)->label, "Favorites");
  EXPECT_EQ(menuscFindItem(3102)->label, "Custom Cables");
  // Unregisters the callback so that later tests start without favourites.
  menuSetBandFavouriteCount(nullptr);
}

// Items left out by the skip variants draw nothing in their slot.
TEST(Draw, SkipMasksLeaveItemsOut) {
  TestRoot root;
  menutest::writeScript(root, kPath,
                        {"CEM,1000,Main,5", "ADM,1001,1000,0,0,Zero,3000", "ADM,1002,1000,0,0,One,3000",
                         "ADM,1003,1000,0,0,Two,3000", "ADM,1004,1000,0,0,Three,3000",
                         "ADM,1005,1000,0,0,Four,3000"});
  ASSERT_EQ(menuscInit(kPath, LANG_ENGLISH), 1);
  systemRebuildFontSlots();
  testing::internal::CaptureStdout();
  ASSERT_EQ(fontInit(), 1);
  testing::internal::GetCapturedStdout();
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 480, 16, 0, 0, 0, 0);
  ASSERT_NE(s, nullptr);
  // Text is black (colour slots are unset here) on a white surface.
  const auto inked = [&](int item) {
    int n = 0;
    // Slots are 75 pixels apart. For item 2 the rows searched are MENU_Y + 188 to MENU_Y + 207.
    for (int y = MENU_Y + 38 + 75 * item; y < MENU_Y + 38 + 75 * item + 20; ++y)
      for (int x = MENU_X; x < MENU_X + 120; ++x) n += uiGetPixel(s, x, y) == 0;
    return n;
  };
  const auto drawn = [&](int (*draw)(SDL_Surface*)) {
    // White first, or ink from the previous variant would count as drawn.
    SDL_FillRect(s, nullptr, 0xFFFF);
    EXPECT_EQ(draw(s), 1);
    std::vector<bool> out;
    for (int i = 0; i < 5; ++i) out.push_back(inked(i) > 0);
    return out;
  };
  EXPECT_EQ(drawn([](SDL_Surface* t) { return menuDraw(t, MENU_X, MENU_Y); }),
            (std::vector<bool>{true, true, true, true, true}));
  EXPECT_EQ(drawn([](SDL_Surface* t) { return menuDraw_Skip(t, MENU_X, MENU_Y); }),
            (std::vector<bool>{true, true, false, false, true}));
  EXPECT_EQ(drawn([](SDL_Surface* t) { return menuDraw_Arbit_Skip(t, MENU_X, MENU_Y, 0x10); }),
            (std::vector<bool>{true, true, true, true, false}));
  SDL_FreeSurface(s);
  menuscSetCurrent(nullptr);
  SDL_Surface* t = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 16, 0, 0, 0, 0);
  // The death test runs the call in a child process, so the abort on a missing current menu leaves
  // this process running.
  EXPECT_DEATH(menuDraw(t, 0, 0), "pMenu");
  SDL_FreeSurface(t);
  testing::internal::CaptureStdout();
  menuscFree();
  testing::internal::GetCapturedStdout();
}

}  // namespace
