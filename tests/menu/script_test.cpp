// The menu script reader's record rules and the navigation over the tree,
// on small scripts written into a test root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/global.h"
#include "menu/menuscript.h"
#include "scriptfile.h"

namespace {

using menutest::writeScript;

// Small scripts are written to one path and loaded with menuscInit, after which the tests look at
// the menu tree through the find and current-menu calls. CEM records make menus, ADM records hang
// items into a menu made earlier, and MDM records give an existing item its values, so the order
// of lines in a script matters. The tree, the current menu and the history are global state behind
// these calls, which is why the fixtures free the tree after each test. The navigation tests share
// one linked set of menus and check where each move ends.
constexpr const char* kPath = "/korvale/test_menu.scr";

class Script : public ::testing::Test {
 protected:
  // Loads the lines; the console text of the load.
  std::string load(const std::vector<std::string>& lines, int language = LANG_ENGLISH, bool unterminated = false) {
    // With unterminated set the last record gets no line end.
    writeScript(root, kPath, lines, unterminated);
    testing::internal::CaptureStdout();
    loaded = menuscInit(kPath, language);
    return testing::internal::GetCapturedStdout();
  }
  void TearDown() override { menuscFree(); }
  TestRoot root;
  int loaded = -1;
};

TEST_F(Script, RecordsBuildMenusAndItemsInFileOrder) {
  const std::string console = load({
      "// a comment line",
      "CEM,1000,Main,4",
      "ADM,1001,1000,0,1000,Start,3001",
      "ADM,1002,1000,0,2000,Has // inside,3003",
      "ab",
      "",
      "ADM,1003,1000,2000,1000,Coloured,3000,4",
      "ADM,1004,1000,0,1000,Short",
      "MDM,1001,1,860.00MHz,aux text,7",
      "CEM,2000,Second,2",
      "ADM,2001,2000,1000,2000,Pick,3002",
      "MDM,2001,3,A,B,C,",
      "ADM,2002,2000, 17,0,Spaced,3000",
      "ADM,2003,2000,0,0,Beyond capacity,3000",
      "ADM,2004,9999,0,0,No such menu,3000",
      "XYZ,2005,2000,0,0,Unknown tag,3000",
  });
  ASSERT_EQ(loaded, 1);
  EXPECT_EQ(console, "");
  stMENU* first = menuscGetFirst();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->id, 1000);
  EXPECT_EQ(first->title, "Main");
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(first->next->id, 2000);
  EXPECT_EQ(first->next->prev, first);
  EXPECT_EQ(first->next->next, nullptr);
  // The comment record and the too-short ADM are dropped.
  ASSERT_EQ(first->count, 2);
  EXPECT_EQ(first->items[0]->id, 1001);
  // Position 1 goes to 1003: dropped records leave no gap among the items.
  EXPECT_EQ(first->items[1]->id, 1003);
  EXPECT_EQ(menuscFindItem(1002), nullptr);
  EXPECT_EQ(menuscFindItem(1004), nullptr);

  const stMENUITEM* start = menuscFindItem(1001);
  EXPECT_EQ(start->label, "Start");
  EXPECT_EQ(start->kind, 3001);
  EXPECT_EQ(start->textColor, 1);
  EXPECT_EQ(start->values[0], "860.00MHz");
  EXPECT_EQ(start->auxText, "aux text");
  EXPECT_EQ(start->auxNumber, 7);
  EXPECT_EQ(start->valueCount, 1);
  const stMENUITEM* coloured = menuscFindItem(1003);
  EXPECT_EQ(coloured->textColor, 4);
  EXPECT_EQ(coloured->prevId, 2000);
  EXPECT_EQ(coloured->nextId, 1000);
  // -1 and 0 are what an item keeps when no MDM record names it.
  EXPECT_EQ(coloured->auxNumber, -1);
  EXPECT_EQ(coloured->valueCount, 0);

  const stMENUITEM* pick = menuscFindItem(2001);
  EXPECT_EQ(pick->valueCount, 3);
  EXPECT_EQ(pick->values[0], "A");
  EXPECT_EQ(pick->values[2], "C");
  // Every item has six value places; the three that the record did not fill hold a single blank,
  // not an empty text.
  for (int k = 3; k < 6; ++k) EXPECT_EQ(pick->values[k], " ") << k;
  // The blank in front of 17 in the script does no harm to the number.
  EXPECT_EQ(menuscFindItem(2002)->prevId, 17);
  EXPECT_EQ(menuscFindMenu(2000)->count, 2);
  // Menu 2000 declares two places, taken by 2001 and 2002, so 2003 is dropped without a message,
  // as are the unknown menu and the unknown tag.
  EXPECT_EQ(menuscFindItem(2003), nullptr);
  EXPECT_EQ(menuscFindItem(2004), nullptr);
  EXPECT_EQ(menuscFindItem(2005), nullptr);

  EXPECT_EQ(menuscGetCurID(), 1000);
  testing::internal::CaptureStdout();
  // TearDown frees once more after this, so menuscFree has to accept an empty tree.
  menuscFree();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "top Main\r\n");
  EXPECT_EQ(menuscGetFirst(), nullptr);
}

TEST_F(Script, DuplicateIdsAreRefusedExceptForValueRecords) {
  const std::string console = load({
      "CEM,1000,Main,2",
      "ADM,1001,1000,0,1000,Start,3001",
      "CEM,1000,Again,1",
      "ADM,1001,1000,0,1000,Twice,3001",
      "CEM,1001,Menu with an item's ID,1",
      "MDM,1001,1,first,,-1",
      "MDM,1001,1,second,,-1",
  });
  ASSERT_EQ(loaded, 1);
  // Menus and items share one range of IDs, so a menu cannot take 1001 from an item. The line end
  // is doubled because the quoted record still carries its own.
  EXPECT_EQ(console,
            "error menu identity! CEM,1000,Again,1\r\n\r\n"
            "error menu identity! ADM,1001,1000,0,1000,Twice,3001\r\n\r\n"
            "error menu identity! CEM,1001,Menu with an item's ID,1\r\n\r\n");
  EXPECT_EQ(menuscFindMenu(1000)->title, "Main");
  EXPECT_EQ(menuscFindMenu(1000)->count, 1);
  EXPECT_EQ(menuscFindItem(1001)->label, "Start");
  // A second MDM record for the same item is an update, and the later value wins.
  EXPECT_EQ(menuscFindItem(1001)->values[0], "second");
}

TEST_F(Script, ValueCountsAndCapacitiesAreHeldToTheirTables) {
  load({
      "CEM,1000,Main,2",
      "ADM,1001,1000,0,0,Many,3002",
      "ADM,1002,1000,0,0,Negative,3001",
      "MDM,1001,9,a,b,c,d,e,f,g,h,i,",
      "MDM,1002,-5,v,aux,3",
      "CEM,3000,No room,-4",
      "ADM,3001,3000,0,0,Dropped,3000",
      "CEM,3100,Huge,99999999999",
      "CEM,3200,Short,2",
      "ADM,3201,3200,0,0,Two values,3002",
      "MDM,3201,4,x,y",
  });
  ASSERT_EQ(loaded, 1);
  const stMENUITEM* many = menuscFindItem(1001);
  // The count 9 is cut to the six value places, so g, h and i are lost.
  EXPECT_EQ(many->valueCount, 6);
  EXPECT_EQ(many->values[5], "f");
  const stMENUITEM* negative = menuscFindItem(1002);
  // A count of -5 becomes 0, yet the record is still read like one with a single value: value, aux
  // text, aux number.
  EXPECT_EQ(negative->valueCount, 0);
  EXPECT_EQ(negative->values[0], "v");
  EXPECT_EQ(negative->auxNumber, 3);
  // items.size() is the room a menu has, unlike count, which tells how many places are used. A
  // negative capacity leaves no room at all.
  EXPECT_EQ(menuscFindMenu(3000)->items.size(), 0u);
  EXPECT_EQ(menuscFindItem(3001), nullptr);
  // 99999999999 does not fit a 32-bit int; the capacity must still end at the table limit.
  EXPECT_EQ(menuscFindMenu(3100)->items.size(), std::size_t(MENU_MAX_ITEMS));
  // Values without a field keep their blank.
  const stMENUITEM* two = menuscFindItem(3201);
  EXPECT_EQ(two->valueCount, 4);
  // The last field runs to the end of the record and takes the line end with it. The other value
  // lists end in a comma to avoid this: "C," gives a plain "C".
  EXPECT_EQ(two->values[1], "y\r\n");
  EXPECT_EQ(two->values[2], " ");
}

TEST_F(Script, AShortOneValueRecordEndsTheProgram) {
  writeScript(root, kPath, {"CEM,1000,Main,1", "ADM,1001,1000,0,0,Start,3001", "MDM,1001,1,only,aux"});
  // A record with one value needs an aux number after the aux text. The load runs in a child
  // process, so the exit does not end the test program.
  EXPECT_EXIT(menuscInit(kPath, LANG_ENGLISH), ::testing::ExitedWithCode(1), "");
}

TEST_F(Script, OverLongRecordIsDroppedAndReadingGoesOn) {
  const std::string longLabel(3000, 'x');
  const std::string console = load({
      "CEM,1000,Main,2",
      "ADM,1001,1000,0,0," + longLabel + ",3000",
      "ADM,1002,1000,0,0,After,3000",
  });
  ASSERT_EQ(loaded, 1);
  // Only the start of the message is compared, which leaves the limit itself open.
  EXPECT_NE(console.find("error! script record longer than"), std::string::npos);
  EXPECT_EQ(menuscFindItem(1001), nullptr);
  ASSERT_NE(menuscFindItem(1002), nullptr);
  // Finding 1002 intact shows that the rest of the long line was skipped and not taken for a
  // record of its own.
  EXPECT_EQ(menuscFindItem(1002)->label, "After");
}

TEST_F(Script, LastRecordWithoutLineEndIsRead) {
  load({"CEM,1000,Main,1", "ADM,1001,1000,0,0,Last,3000"}, LANG_ENGLISH, true);
  ASSERT_NE(menuscFindItem(1001), nullptr);
  EXPECT_EQ(menuscFindItem(1001)->kind, 3000);
}

TEST_F(Script, TextsAreConvertedToTheLanguageEncoding) {
  load({"CEM,1000,주파수,1", "ADM,1001,1000,0,0,시작,3000"}, LANG_KOREAN);
  EXPECT_EQ(menuscFindMenu(1000)->title, menutest::convert("주파수", "EUC-KR"));
  EXPECT_EQ(menuscFindItem(1001)->label, menutest::convert("시작", "EUC-KR"));
  // The tree is emptied between loads because the scripts use the same IDs 1000 and 1001 again.
  menuscFree();
  load({"CEM,1000,Início,1", "ADM,1001,1000,0,0,Exibição,3000"}, LANG_PORTUGUESE);
  EXPECT_EQ(menuscFindItem(1001)->label, menutest::convert("Exibição", "ISO-8859-1"));
  menuscFree();
  load({"CEM,1000,周波数,1", "ADM,1001,1000,0,0,開始,3000"}, LANG_JAPANESE_GERMAN);
  EXPECT_EQ(menuscFindItem(1001)->label, menutest::convert("開始", "SHIFT_JIS"));
}

TEST_F(Script, MissingFileAndMissingFirstMenu) {
  EXPECT_EQ(menuscInit("/korvale/none.scr", LANG_ENGLISH), 0);
  EXPECT_EQ(menuscGetCurrent(), nullptr);
  load({"CEM,2000,Other,1"});
  // A script without menu 1000 loads, but nothing becomes current. Callers must then check
  // menuscGetCurrent: the selection answers -1, while menuscGetCurID stops on its assertion.
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(menuscGetCurrent(), nullptr);
  EXPECT_EQ(menuscGetCurSelChildID(), -1);
  EXPECT_DEATH(menuscGetCurID(), "_pMenuCurrent");
}

// ---------------------------------------------------------------- navigation

std::vector<int> _beeps;
// Takes the place of the sound, so that a test can tell a refusal with a beep from a silent one.
void recordBeep(int pattern) { _beeps.push_back(pattern); }

// The fourth and fifth ADM fields are the ESC menu and the next menu. Item 1002 has both, 400 and
// 1050; item 1003 names ESC menu 777, which does not exist. Menus 3000, 17000 and 4000 are there
// as roots of the modes.
class Navigation : public Script {
 protected:
  void SetUp() override {
    load({
        "CEM,1000,Reflection,3",
        "ADM,1001,1000,0,1000,Start,3001",
        "ADM,1002,1000,400,1050,Band,3000",
        "ADM,1003,1000,777,400,Markers,3000",
        "CEM,1050,Band,1",
        "ADM,1051,1050,1000,1000,List,3000",
        "CEM,400,Marker,2",
        "ADM,401,400,0,400,Select,3001",
        "ADM,402,400,1000,400,Marker,3003",
        "CEM,3000,DTF,1",
        "ADM,3001,3000,0,3000,Start,3001",
        "CEM,17000,Gain,1",
        "ADM,17001,17000,0,17000,Loss,3000",
        "CEM,4000,Power,1",
        "ADM,4001,4000,0,4000,Zero,3000",
    });
    ASSERT_EQ(loaded, 1);
    testing::internal::CaptureStdout();
    // The history is global and outlives a test, so it is started afresh once the new tree is
    // loaded.
    menuscHistoryInit();
    testing::internal::GetCapturedStdout();
    _beeps.clear();
    menuscSetBeep(recordBeep);
  }
  void TearDown() override {
    // The recorder is taken out first, so no later test writes into _beeps.
    menuscSetBeep(nullptr);
    Script::TearDown();
  }
  // Enter as a hard key does.
  void open(int id) {
    // Entering only puts the menu on the history; the second call makes it current. Either one
    // alone would leave the two apart.
    menuscEnterMenu(id);
    menuscSetCurrentByID(id);
  }
};

TEST_F(Navigation, EnterBackAndHome) {
  EXPECT_EQ(menuscGetCurID(), 1000);
  // An unknown ID is refused without a beep, as the empty _beeps below confirms.
  EXPECT_EQ(menuscEnterMenu(12345), 0);
  open(400);
  EXPECT_EQ(menuscGetCurID(), 400);
  open(3000);
  EXPECT_EQ(menuscGetCurID(), 3000);
  // The history holds 1000, 400, 3000 here, so one step back lands on 400.
  EXPECT_TRUE(menuscBack());
  EXPECT_EQ(menuscGetCurID(), 400);
  open(3000);
  menuscHome();
  EXPECT_EQ(menuscGetCurID(), 1000);
  // Home also empties the history: 400 and 3000 were entered before it, yet no step back is left.
  EXPECT_FALSE(menuscBack());
  EXPECT_TRUE(_beeps.empty());
  testing::internal::CaptureStdout();
  menuscHistoryInit();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "FREE history!\r");
}

TEST_F(Navigation, EnteringTheMenuOnTopIsRefusedWithABeep) {
  open(400);
  // Stored twice, menu 400 would need two steps back to leave.
  EXPECT_EQ(menuscEnterMenu(400), 0);
  EXPECT_EQ(_beeps, std::vector<int>{8});
  // Still one step back to the reflection menu.
  EXPECT_TRUE(menuscBack());
  EXPECT_EQ(menuscGetCurID(), 1000);
  EXPECT_FALSE(menuscBack());
}

TEST_F(Navigation, SelectionAndSoftKeys) {
  // Menu 1000 has three items, so 0 to 2 are the valid positions.
  EXPECT_FALSE(menuscSelect(3));
  EXPECT_FALSE(menuscSelect(-1));
  EXPECT_TRUE(menuscSelect(1));
  EXPECT_EQ(menuscGetCurSelChildID(), 1002);
  EXPECT_EQ(menuscGetCurNextID(), 1050);
  EXPECT_EQ(menuscGetCurPrevID(), 400);
  EXPECT_EQ(menuscGetTextColor(), 1);

  // An action that refuses keeps the menu; one that succeeds (or no action) navigates.
  static int seen = 0;
  // seen is static, so the lambda can write to it without a capture. It receives the item's ID,
  // 1002, not the position 1.
  EXPECT_EQ(menuscActivate(1, [](int id) { seen = id; return 0; }), 0);
  EXPECT_EQ(seen, 1002);
  EXPECT_EQ(menuscGetCurID(), 1000);
  EXPECT_EQ(menuscActivate(1, [](int) { return 1; }), 1);
  EXPECT_EQ(menuscGetCurID(), 1050);
  // The only item of menu 1050 has 1000 as its next menu.
  EXPECT_EQ(menuscActivate(0, nullptr), 1);
  EXPECT_EQ(menuscGetCurID(), 1000);
  // -1 means there is no item at that position, as opposed to 0 for an action that refused.
  EXPECT_EQ(menuscActivate(5, nullptr), -1);
  EXPECT_EQ(menuscGetCurID(), 1000);
}

TEST_F(Navigation, EscFollowsTheItemThenTheHistoryThenTheModeRoot) {
  // The selected item names an ESC menu.
  menuscSelect(1);
  // Item 1002 has 400 as its ESC menu, which comes before any step back in the history.
  EXPECT_EQ(menuscEsc(), MENUSC_ESC_PREV);
  EXPECT_EQ(menuscGetCurID(), 400);
  // An ESC menu that does not exist goes back in the history.
  menuscSetCurrentByID(1000);
  open(400);
  // The current menu is set back while 400 stays on top of the history, so item 1003 can be
  // selected with a step back still available.
  menuscSetCurrentByID(1000);
  menuscSelect(2);
  testing::internal::CaptureStdout();
  // Menu 777 is not found, so 400 is taken off the history and 1000 is left.
  EXPECT_EQ(menuscEsc(), MENUSC_ESC_BACK);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "KEYPAD ACT ESC!\r");
  EXPECT_EQ(menuscGetCurID(), 1000);
  // History at its start: the caller opens the root of the mode.
  testing::internal::CaptureStdout();
  EXPECT_EQ(menuscEsc(), MENUSC_ESC_AT_START);
  testing::internal::GetCapturedStdout();
  // Power and insertion gain share root 4000, and cable has 17000 to itself.
  const std::pair<int, int> roots[] = {{OBJECT_DTF, 3000}, {OBJECT_VSWR, 1000}, {OBJECT_CABLE, 17000},
                                       {OBJECT_POWER, 4000}, {OBJECT_IGAIN, 4000}};
  for (auto [object, menu] : roots) {
    menuscOpenEscRoot(object);
    EXPECT_EQ(menuscGetCurID(), menu) << object;
  }
}

TEST_F(Navigation, OpenEntersAndMakesCurrent) {
  // A failed open leaves the current menu as it was.
  EXPECT_EQ(menuscOpen(999), -1);
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
  EXPECT_EQ(menuscOpen(400), 1);
  EXPECT_EQ(menuscCurrentMenuId(), 400);
  EXPECT_TRUE(menuscMenuExists(3000));
  // 401 exists, but as an item, and only menus count here.
  EXPECT_FALSE(menuscMenuExists(401));
  // The step back works because menuscOpen also put 400 on the history, as open() does with its
  // two calls.
  EXPECT_TRUE(menuscBack());
  EXPECT_EQ(menuscCurrentMenuId(), 1000);
}

}  // namespace
