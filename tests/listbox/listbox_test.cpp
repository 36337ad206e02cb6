// List boxes: the paging rules on filled lists, and the file list of the
// saved-screen viewer walked on the booted analyzer by keys, dial and touch,
// on internal flash and on the simulated USB stick.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/global.h"
#include "device/device.h"
#include "device/keycodes.h"
#include "display/jpeg.h"
#include "display/ui.h"
#include "menu/listbox.h"
#include "menu/menuscript.h"
#include "app/mainloop.h"
#include "core/events.h"
#include "sim/instrument.h"
#include "menu/touch.h"
#include "menuact/menuact_support.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "sim/usbstick.h"
#include "storage/file.h"
#include "support/scenario.h"

namespace {

// An ASSERT that fails in here ends this helper, not the test that called it, which then runs on
// with a partly filled list.
void fill(int count) {
  listReset();
  ASSERT_EQ(listAddColumn("Name", 200, COLOR_WHITE), 1);
  for (int i = 0; i < count; ++i) ASSERT_EQ(listAddItem({"item" + std::to_string(i)}), 1);
}

// Selection is kept as a page and a row, both counted from 0, with ten rows to a page. 23 items
// therefore make pages of 10, 10 and 3 rows, and the last item, index 22, is page 2, row 2. The
// dial needs two steps in the same direction for one move; a single step just arms it.
TEST(ListPaging, RowsWrapWithinAndAcrossPages) {
  const struct {
    const char* what;
    int count;
    std::vector<int> keys;
    int page, row;
  } cases[] = {
      {"ten items: down from row 9 to row 0 of the one page", 10, std::vector<int>(10, KEY_STEP_DOWN), 0, 0},
      {"23 items: up from the first row to the last item", 23, {KEY_STEP_UP}, 2, 2},
      {"23 items: down past the last item to the first", 23, std::vector<int>(23, KEY_STEP_DOWN), 0, 0},
      {"down from row 9 to the next page", 23, std::vector<int>(10, KEY_STEP_DOWN), 1, 0},
      {"up from row 0 of page 1 to row 9 of page 0", 23,
       {KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_STEP_DOWN,
        KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_STEP_DOWN, KEY_STEP_UP},
       0, 9},
      {"one dial step does not move", 23, {DIAL_UP}, 0, 0},
      {"two dial steps move one row", 23, {DIAL_UP, DIAL_UP}, 0, 1},
      {"a step the other way disarms", 23, {DIAL_UP, DIAL_DOWN, DIAL_UP}, 0, 0},
      {"two steps of 0x0A move up", 23, {DIAL_DOWN, DIAL_DOWN}, 2, 2},
  };
  for (const auto& c : cases) {
    // Refilling puts the selection back on page 0, row 0, the start from which the expected
    // positions of the table are counted.
    fill(c.count);
    // The result says that the key belongs to the list, not that the selection moved: a first dial
    // step returns true and leaves the row alone.
    for (int k : c.keys) EXPECT_TRUE(listNavigate(k)) << c.what;
    EXPECT_EQ(listGet().page, c.page) << c.what;
    EXPECT_EQ(listGet().nSelect, c.row) << c.what;
  }
  EXPECT_FALSE(listNavigate(KEY_ENTER));
}

// lastPage is an index from 0, so the expected 11 means twelve pages; at ten rows a page,
// LIST_ITEMS must lie between 111 and 120 for this to hold.
TEST(ListPaging, TableLimitsAndTheLastPage) {
  fill(LIST_ITEMS);
  EXPECT_EQ(listAddItem({"one too many"}), 0);
  EXPECT_EQ(listGet().lastPage, 11);
  // The count starts at 1 because fill has already taken one column; the loop uses up the rest and
  // the next one is refused.
  for (int c = 1; c < LIST_COLUMNS; ++c) EXPECT_EQ(listAddColumn("c", 10, 0), 1);
  EXPECT_EQ(listAddColumn("seventh", 10, 0), 0);
  fill(23);
  listGoLast();
  EXPECT_EQ(listGetSelectedIndex(), 22);
  EXPECT_EQ(listGetSelectedText(), "item22");
  listSelectRow(9);  // the last page has three rows
  EXPECT_EQ(listGet().nSelect, 2);
  listReset();
  // The reset drops the columns along with the rows, and a row is refused until a column exists.
  EXPECT_EQ(listAddItem({"no columns"}), 0);
}

// The event pump of the viewer, pressing ESC on its third run.
struct EscLater {
  // The count runs on for the life of the process, so another test that uses this pump has to set
  // it back to 0 to get its ESC.
  static inline int runs = 0;
  static int pump() {
    if (++runs == 3) sim::board().pushKey(KEY_ESC);
    return mainProcessEvent();
  }
};

// A new fixture is built for each test, so each one boots its own analyzer, and files, settings
// and queued keys do not carry over through it.
class FileListBox : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  // The folder must end in a slash, since the name is simply appended. Two digits make the order
  // by name the same as the order by number, so the tests can take row n to be shot n.
  void saveScreens(const std::string& folder, int count) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "shot%02d.jpg", i);
      ASSERT_EQ(screenSave(uiGetBuffer(), folder + name, 85), 1);
    }
  }
  // activate returns when the viewer has ended, so the keys that drive and close it must be queued
  // before this call. The test library allows one capture of stdout at a time: do not call this
  // while another is running.
  std::string viewed() {
    testing::internal::CaptureStdout();
    activate(700, 702);
    return testing::internal::GetCapturedStdout();
  }
  static std::string shown(const std::string& name) { return std::string(errscGetText(228)) + " {" + name + "}"; }
  Scenario s;
};

TEST_F(FileListBox, ViewerPicksItsFileByKeysAndDial) {
  saveScreens(SCREEN_FOLDER, 23);
  // Next page, back, back again wraps to the last page; rows across the page
  // edge; three dial steps move one row. Enter chooses, ESC ends the viewer.
  for (int key : {KEY_SOFT2, KEY_SOFT1, KEY_SOFT1, KEY_STEP_UP, KEY_STEP_DOWN}) s.queueKey(std::uint8_t(key));
  // The keys before this go through pages 1, 0 and 2, which selects item 20, then up to 19 and
  // back to 20. Two of the three dial steps move one row and the third just arms the next move, so
  // Enter takes item 21.
  s.queueDial(true, 3);
  s.queueKey(KEY_ENTER);
  s.queueKey(KEY_ESC);
  const std::string console = viewed();
  EXPECT_NE(console.find("fileGetListInDirEx count 23\r\n"), std::string::npos) << console;
  EXPECT_NE(console.find("_scListBox.bsItem[offset][0]->data = shot21.jpg\n\r"), std::string::npos) << console;
  EXPECT_NE(console.find(shown("shot21.jpg")), std::string::npos) << console;
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

TEST_F(FileListBox, ViewerPicksItsFileByTouch) {
  saveScreens(SCREEN_FOLDER, 12);
  const stTOUCHREGION& load = touchRegion(TOUCH_SOFTKEY_CODE0);
  // Rows are 20 pixels high: y is 110 + 80 + 8 = 198, eight pixels into row 4, clear of its edges.
  s.queueTap(200, 110 + 4 * 20 + 8);  // row 4
  s.queueTap(load.x + load.w / 2, load.y + load.h / 2);
  // A key queued now would reach the list before the taps: the viewer gets its ESC later.
  eventSetPump(EscLater::pump);
  const std::string console = viewed();
  // The pump outlives the fixture, so the normal one is put back before the checks.
  eventSetPump(mainProcessEvent);
  EXPECT_NE(console.find("list pos 4\r\n"), std::string::npos) << console;
  EXPECT_NE(console.find(shown("shot04.jpg")), std::string::npos) << console;
}

TEST_F(FileListBox, EscLeavesTheListWithoutViewing) {
  saveScreens(SCREEN_FOLDER, 2);
  s.queueKey(KEY_ESC);
  const std::string console = viewed();
  // The search stops at the opening brace, so the message with any file name would fail the test.
  EXPECT_EQ(console.find(std::string(errscGetText(228)) + " {"), std::string::npos) << console;
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

// The columns add up to 200 + 100 + 200 = 500 pixels, so with the list at x 100 the probe at 598
// is just inside its right edge. The rows start 28 pixels below the top at y 80: the third row is
// probed at 80 + 28 + 40 + 1 = 149 and the fourth at 169.
TEST_F(FileListBox, ListIsDrawnWithItsPageLine) {
  saveScreens(SCREEN_FOLDER, 13);
  fileCount(SCREEN_FOLDER, ".jpg");
  std::vector<FileEntry> entries;
  ASSERT_EQ(fileList(SCREEN_FOLDER, entries, ".jpg"), 13);
  listReset();
  listAddColumn("Name", 200, COLOR_WHITE);
  listAddColumn("Size", 100, COLOR_WHITE);
  listAddColumn("Date", 200, COLOR_WHITE);
  for (const auto& e : entries) listAddItem({e.name == "shot03.jpg" ? "a_rather_long_screen_name.jpg" : e.name,
                                             std::to_string(e.size), e.modified});
  listNavigate(KEY_STEP_DOWN);
  listNavigate(KEY_STEP_DOWN);
  SDL_Surface* back = uiGetBuffer();
  // A plain ground first: what an earlier screen left in the buffer cannot pass for something the
  // list has drawn.
  uiFillRect(back, 0, 0, back->w, back->h, uiGetColor565(COLOR_SLATE));
  listDraw(back, 100, 80, {ListFooter::STORAGE, 13, 100});
  s.png("listbox-file-list");
  // The expected colours go through the surface's own pixel format, because the comparison is
  // between stored pixel values, which may hold fewer bits than the RGB figures.
  const std::uint32_t header = SDL_MapRGB(back->format, 0, 109, 109);
  const std::uint32_t bar = SDL_MapRGB(back->format, 255, 155, 38);
  EXPECT_EQ(uiGetPixel(back, 102, 82), header);
  EXPECT_EQ(uiGetPixel(back, 598, 80 + 28 + 2 * 20 + 1), bar) << "the selected third row";
  EXPECT_NE(uiGetPixel(back, 598, 80 + 28 + 3 * 20 + 1), bar);
  EXPECT_EQ(uiGetPixel(back, 101, 80 + 237 + 1), header) << "the page line";
}

TEST_F(FileListBox, ScreensSavedToAndViewedFromTheStick) {
  std::string error;
  // Without the stick: text 20 in red.
  activate(700, 705);  // storage: USB
  activate(700, 702);
  // A first message must exist, or the index of the last one below would be -1.
  ASSERT_NE(mqueueAt(0), nullptr);
  const stMQUEUEMSG* last = mqueueAt(mqueueCount() - 1);
  EXPECT_STREQ(last->text, errscGetText(20));
  EXPECT_EQ(last->colour, uiGetColor(COLOR_RED));

  ASSERT_TRUE(sim::usbInsert(s.root().folder(), error)) << error;
  menuscFindItem(609)->valueIndex = 1;  // the save box's storage choice: USB
  // The save box takes its proposed name from offset 8 of this record, so the file has to be there
  // before the box opens; SOFT0 then accepts the name without typing. The zero fill ends the name.
  std::vector<unsigned char> record(508, 0);
  const std::string name = "STICK1";
  std::copy(name.begin(), name.end(), record.begin() + 8);
  s.root().writeFile("/korvale/lastmsgbox.dat", record);
  s.queueKey(KEY_SOFT0);
  ASSERT_EQ(activate(600, 602), 1);
  ASSERT_TRUE(s.root().exists("/mnt/usb/SavedScreen/STICK1.jpg"));
  // The storage choice must redirect the save, not add a second copy on internal flash.
  EXPECT_FALSE(s.root().exists("/korvale/save/screen/STICK1.jpg"));

  s.queueKey(KEY_ENTER);
  s.queueKey(KEY_ESC);
  const std::string console = viewed();
  EXPECT_NE(console.find(shown("STICK1.jpg")), std::string::npos) << console;
  EXPECT_FALSE(fileUsbMounted()) << "unmounted after viewing";
  // By now the stick is unmounted again, so the log of commands is what shows that it was mounted;
  // the match must be at the start of a line.
  bool mounted = false;
  for (const std::string& line : simCommands(s.root())) mounted = mounted || line.find("mount -t vfat") == 0;
  EXPECT_TRUE(mounted);
}

}  // namespace

namespace {

class SettingsLists : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

TEST_F(SettingsLists, LanguageOfTheOemIsChosenAndStored) {
  // The brand decides which languages are listed, so it is set before the list opens.
  systemSetOEM(OEM_OWN);
  // English, Spanish, Korean, Portuguese, Japanese: the fifth is Japanese (index 4).
  for (int i = 0; i < 4; ++i) s.queueKey(KEY_STEP_DOWN);
  s.queueKey(KEY_ENTER);
  testing::internal::CaptureStdout();
  activate(2030, 2031);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("load language Japanese\r\n"), std::string::npos) << console;
  EXPECT_EQ(systemGetLanguage(), LANG_JAPANESE_GERMAN);
  // The list keeps its rows after it closes, which lets the test count them here.
  EXPECT_EQ(listGet().count, 5);
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);

  s.queueKey(KEY_ESC);
  activate(2030, 2031);
  EXPECT_EQ(systemGetLanguage(), LANG_JAPANESE_GERMAN) << "ESC keeps the language";
}

TEST_F(SettingsLists, ModelIsChosenAndSaved) {
  // The second model of the list, one the instrument's brand allows.
  s.queueDial(true, 2);
  s.queueKey(KEY_ENTER);
  testing::internal::CaptureStdout();
  activate(10020, 10023);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("model = 1\n\r"), std::string::npos) << console;
  EXPECT_EQ(systemGetModel(), 1);
  // The restart shows that the model was stored and not just changed in memory.
  ASSERT_TRUE(s.reboot());
  EXPECT_EQ(systemGetModel(), 1);
}

}  // namespace

namespace {

class FileOperations : public FileListBox {
 protected:
  void insert() {
    std::string error;
    ASSERT_TRUE(sim::usbInsert(s.root().folder(), error)) << error;
  }
  void queue(std::initializer_list<int> keys) {
    for (int k : keys) s.queueKey(std::uint8_t(k));
  }
  // A missing file gives -1, which cannot match the expected time, so a copy that was never made
  // fails the check.
  static long modified(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? long(st.st_mtime) : -1;
  }
};

TEST_F(FileOperations, CopyOneToTheStickThenDeleteIt) {
  saveScreens(SCREEN_FOLDER, 3);
  // A fixed time in the past tells a copy that keeps the file's times from one stamped with the
  // present.
  struct utimbuf old {1600000000, 1600000000};
  ::utime(s.root().at("/korvale/save/screen/shot01.jpg").c_str(), &old);
  insert();
  // Row 1; file operations; copy it; back; file operations; delete it, yes.
  queue({KEY_STEP_DOWN, KEY_SOFT3, KEY_SOFT2, KEY_SOFT5, KEY_SOFT3, KEY_SOFT0, KEY_SOFT0});
  testing::internal::CaptureStdout();
  EXPECT_EQ(fileGetListInDirEx(SCREEN_FOLDER, ".jpg"), LIST_NONE);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Copy Sucess = 1\n\r"), std::string::npos) << console;
  EXPECT_EQ(modified(s.root().at("/mnt/usb/SavedScreen/shot01.jpg")), 1600000000L) << "times kept";
  EXPECT_FALSE(s.root().exists("/korvale/save/screen/shot01.jpg"));
  EXPECT_TRUE(s.root().exists("/korvale/save/screen/shot00.jpg"));
  EXPECT_TRUE(s.root().exists("/korvale/save/screen/shot02.jpg"));
  EXPECT_FALSE(fileUsbMounted());
  // The deletion comes after the copy and may post messages of its own, so the whole queue is
  // searched instead of its newest entry.
  bool copied = false;
  for (int i = 0; i < mqueueCount(); ++i)
    copied = copied || std::string(mqueueAt(i)->text) == std::string(errscGetText(416)) + " {shot01.jpg}";
  EXPECT_TRUE(copied);
}

TEST_F(FileOperations, CopyAllThenDeleteAll) {
  saveScreens(SCREEN_FOLDER, 3);
  insert();
  // File operations, copy all, delete all, yes. The copy leaves the operations menu open, so it is
  // not opened again before the deletion.
  queue({KEY_SOFT3, KEY_SOFT3, KEY_SOFT1, KEY_SOFT0});
  // No ESC was queued: with its last file deleted the list ends with this result by itself.
  EXPECT_EQ(fileGetListInDirEx(SCREEN_FOLDER, ".jpg"), LIST_ESC);
  EXPECT_EQ(fileCount("/mnt/usb/SavedScreen/", ".jpg"), 3);
  EXPECT_EQ(fileCount(SCREEN_FOLDER, ".jpg"), 0);
}

TEST_F(FileOperations, CopyWithoutTheStickSaysSo) {
  saveScreens(SCREEN_FOLDER, 1);
  queue({KEY_SOFT3, KEY_SOFT2});
  EXPECT_EQ(fileGetListInDirEx(SCREEN_FOLDER, ".jpg"), LIST_NONE);
  const stMQUEUEMSG* last = mqueueAt(mqueueCount() - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->text, errscGetText(20));
  EXPECT_EQ(last->colour, uiGetColor(COLOR_RED));
  EXPECT_TRUE(s.root().exists("/korvale/save/screen/shot00.jpg"));
}

TEST_F(FileOperations, RecallTargetIsChosenForTraces) {
  s.root().writeText("/korvale/save/trace/a.tra", "x");
  s.root().writeText("/korvale/save/trace/b.tra", "x");
  // Static, because a lambda without captures cannot reach an ordinary local variable.
  static int hooked = -1;
  listSetRecallTargetHook([](int target) { hooked = target; });
  // SOFT4 opens the choice of target and the next soft key picks it, counted from 0: SOFT1 gives
  // target 1, labelled T2. ESC then leaves the list without recalling a file.
  queue({KEY_SOFT4, KEY_SOFT1, KEY_ESC});
  EXPECT_EQ(fileGetListInDirEx(TRACE_FOLDER, ".tra"), LIST_ESC);
  EXPECT_EQ(listRecallTarget(), 1);
  EXPECT_EQ(hooked, 1);
  EXPECT_EQ(menuscFindItem(1105)->label, "T2");
  queue({KEY_SOFT4, KEY_SOFT4, KEY_ESC});
  fileGetListInDirEx(TRACE_FOLDER, ".tra");
  EXPECT_EQ(listRecallTarget(), 4);
  EXPECT_EQ(menuscFindItem(1105)->label, "Screen");
  // The hook is global and would otherwise still be set for later tests.
  listSetRecallTargetHook(nullptr);
}

}  // namespace

namespace {

class ItemActions : public FileListBox {};

TEST_F(ItemActions, FileListDeletesTheSelectedFileAsNamed) {
  const std::string folder = "/korvale/save/trace/";
  s.root().writeText(folder + "keep.tra", "x");
  // Spaces, semicolons and stars mean something to a shell; the deletion must take them as plain
  // characters and remove exactly this file.
  s.root().writeText(folder + "odd; name*.tra", "x");
  ::mkdir(s.root().at(folder + "sub.tra").c_str(), 0755);  // cannot be removed as a file
  menuscOpen(1170);
  listReset();
  listAddColumn("Name", 200, COLOR_WHITE);
  for (const char* name : {"keep.tra", "odd; name*.tra", "sub.tra"}) listAddItem({name});
  // Row 2 cannot be removed: the message says so and the list stays; then row 1 goes.
  for (int k : {KEY_STEP_UP, KEY_SOFT1, KEY_SOFT0, KEY_STEP_UP, KEY_SOFT1, KEY_SOFT0}) s.queueKey(std::uint8_t(k));
  // From row 0 the first step up wraps to row 2, whose deletion is refused; the next goes to row
  // 1. The list returns only after the deletion that succeeds.
  EXPECT_EQ(listRun(folder, uiGetBuffer(), 100, 80), LIST_NONE);
  EXPECT_FALSE(s.root().exists(folder + "odd; name*.tra"));
  EXPECT_TRUE(s.root().exists(folder + "keep.tra"));
  EXPECT_TRUE(s.root().exists(folder + "sub.tra"));
  bool refused = false;
  for (int i = 0; i < mqueueCount(); ++i)
    refused = refused || (std::string(mqueueAt(i)->text) == errscGetText(11) && mqueueAt(i)->colour == uiGetColor(COLOR_RED));
  EXPECT_TRUE(refused);
}

TEST_F(ItemActions, SimpleListPagesWithItsOwnSoftKeys) {
  fill(23);
  // Three pages forward from page 0 go through 1 and 2 and wrap to 0, one page back wraps to 2,
  // and a row down from item 20 gives item 21.
  for (int k : {KEY_SOFT4, KEY_SOFT4, KEY_SOFT4, KEY_SOFT3, KEY_STEP_DOWN, KEY_ENTER}) s.queueKey(std::uint8_t(k));
  EXPECT_EQ(listRunSimple(uiGetBuffer(), 150, 80), "item21");
  listReset();
  // No key is queued here, so an empty list has to return by itself.
  EXPECT_EQ(listRunSimple(uiGetBuffer(), 150, 80), LIST_ESC) << "an empty list";
}

}  // namespace
