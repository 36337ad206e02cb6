// The save box with its on-screen keyboard, and the last save-box record.
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boxes.h"
#include "core/global.h"
#include "display/font.h"
#include "display/ui.h"
#include "services/errorscript.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "services/msgqueue.h"
#include "menu/touch.h"
#include "sim/instrument.h"

namespace {

constexpr const char* kRecord = "/korvale/lastmsgbox.dat";

// The error-sound hook takes a plain function without captures, so the disk-inserting callback
// reaches the test's root through this pointer; it must be set before the hook can fire.
const TestRoot* _root = nullptr;

// Appends, so partitions already listed stay; the added sda1 line is what makes a USB disk appear
// present.
void insertUsbAt(const TestRoot& root) {
  std::ofstream(root.at("/proc/partitions"), std::ios::app) << "   8     1     3932160 sda1\n";
}
void insertUsbNow() { insertUsbAt(*_root); }

class SaveBox : public Boxes {
 protected:
  // Keyboard case, cursor and save name live outside the fixture and would carry over from an
  // earlier test. Menu 600 is entered here so that chooseUsb() can change its item 609.
  void SetUp() override {
    Boxes::SetUp();
    systemGet()->keyboardCase = 1;
    vkeySetCase(1);
    vkeySetCursor(0, 0);
    msgboxSetSaveName("");
    menuscEnterMenu(600);
    menuscSetCurrentByID(600);
  }
  // Runs the box on the keys or taps queued beforehand. The result is 1 when the name was accepted
  // and -1 when the box was cancelled, so a queue must end in one of the two.
  int run() {
    return msgboxDraw(MSGBOX_SAVE, 0, uiGetBuffer(), MSGBOX_SAVE_X, MSGBOX_SAVE_Y, "Save Trace", ".csv", "", 0);
  }
  void chooseUsb() { menuscFindItem(609)->valueIndex = 1; }
  void insertUsb() { insertUsbAt(root); }
  // A missing file gives an empty vector, so callers assert the size before indexing.
  std::vector<unsigned char> record() const {
    std::ifstream in(root.at(kRecord), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// The top byte is made unsigned before the shift, since a value of 0x80 or more moved up 24 bits
// does not fit a signed int. The caller guarantees four bytes from o.
std::int32_t le32(const std::vector<unsigned char>& b, std::size_t o) {
  return std::int32_t(b[o] | b[o + 1] << 8 | b[o + 2] << 16 | std::uint32_t(b[o + 3]) << 24);
}

TEST_F(SaveBox, KeysTypeTheNameAndSoftKeyZeroWritesTheRecord) {
  // Enter types the key under the cursor; the dial moves along a row, the step
  // keys between rows; soft key 3 removes, soft key 1 types too.
  queue({KEY_ENTER, DIAL_UP, KEY_ENTER, KEY_STEP_DOWN, KEY_SOFT1, DIAL_DOWN, KEY_ENTER, KEY_SOFT3, KEY_STEP_DOWN,
         KEY_ENTER, KEY_SOFT0});
  EXPECT_EQ(run(), 1);
  // Traced: 1, right to 2, down to W, left to Q, Q removed again, down to A, which leaves 12WA.
  EXPECT_STREQ(msgboxSaveName(), "12WA");
  const std::vector<unsigned char> bytes = record();
  ASSERT_EQ(bytes.size(), LASTMSGBOX_SIZE);
  EXPECT_EQ(le32(bytes, 0), 0);  // internal storage
  EXPECT_EQ(le32(bytes, 4), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8]), 4), "12WA");
  // The name starts at byte 8 and has four characters, so from byte 12 on the record must be zero
  // padding.
  for (std::size_t i = 12; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_EQ(msgboxGet(MSGBOX_SAVE)->choice1, 1);
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

// The setter cuts 43 characters to 40, and the Enter that would type a 1 as the 41st changes
// nothing, yet the box still accepts the name.
TEST_F(SaveBox, NamesHoldFortyCharactersAndTheFortyFirstIsRefused) {
  const std::string forty(40, 'K');
  msgboxSetSaveName((forty + "XYZ").c_str());
  EXPECT_EQ(std::string(msgboxSaveName()), forty);
  queue({KEY_ENTER, KEY_SOFT0});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(std::string(msgboxSaveName()), forty);
  const std::vector<unsigned char> bytes = record();
  ASSERT_EQ(bytes.size(), LASTMSGBOX_SIZE);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[8])), forty);
  EXPECT_STREQ(lastMsgBoxLoad()->name, forty.c_str());
}

// The first soft key 0 meets an empty name and leaves the box open; Enter then types the 1 under
// the cursor, and the second soft key 0 accepts it.
TEST_F(SaveBox, AcceptingAnEmptyNameDoesNothing) {
  queue({KEY_SOFT0, KEY_ENTER, KEY_SOFT0});
  EXPECT_EQ(run(), 1);
  EXPECT_STREQ(msgboxSaveName(), "1");
  EXPECT_STREQ(lastMsgBoxLoad()->name, "1");
}

// Soft key 2 empties the name, so the soft key 0 after it cannot save. Escape does not bring OLD
// back.
TEST_F(SaveBox, ClearCancelAndEscape) {
  msgboxSetSaveName("OLD");
  queue({KEY_SOFT2, KEY_SOFT0, KEY_ESC});
  EXPECT_EQ(run(), -1);
  EXPECT_STREQ(msgboxSaveName(), "");
  EXPECT_FALSE(root.exists(kRecord));
}

// Cell (3, 7) is the case key. After it switches to lower case, two steps up keep column 7 and
// land on i in row 1.
TEST_F(SaveBox, CaseKeyTogglesTheLayoutAndTheSetting) {
  vkeySetCursor(3, 7);
  queue({KEY_ENTER, KEY_STEP_UP, KEY_STEP_UP, KEY_ENTER, KEY_SOFT0});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(systemGet()->keyboardCase, 0);
  EXPECT_STREQ(msgboxSaveName(), "i");
}

TEST_F(SaveBox, UsbWithoutADiskAsksAndStaysOpenOnNo) {
  chooseUsb();
  const unsigned queued = mqueueAdded();
  msgboxSetSaveName("T1");
  // Soft key 0 opens the USB question; its soft key 5 answers no.
  queue({KEY_SOFT0, KEY_SOFT5, KEY_ESC});
  EXPECT_EQ(run(), -1);
  EXPECT_FALSE(root.exists(kRecord));
  // The missing disk was reported when the box opened.
  ASSERT_GT(mqueueAdded(), queued);
  // The assertion above ensures a message was added, so the last index is valid here.
  EXPECT_STREQ(mqueueAt(mqueueCount() - 1)->text, errscGetText(20));
}

TEST_F(SaveBox, UsbQuestionAcceptsOnceADiskIsInserted) {
  chooseUsb();
  msgboxSetSaveName("T1");
  // The disk goes in while the error sound plays, before the question.
  _root = &root;
  // The first soft key 0 finds no disk and sounds the error, which inserts one; the second answers
  // the question, and the disk is then found.
  msgboxSetErrorSound(insertUsbNow);
  queue({KEY_SOFT0, KEY_SOFT0});
  EXPECT_EQ(run(), 1);
  // The hook is global and must not outlast this test, whose root it uses.
  msgboxSetErrorSound(nullptr);
  const std::vector<unsigned char> bytes = record();
  ASSERT_EQ(bytes.size(), LASTMSGBOX_SIZE);
  EXPECT_EQ(le32(bytes, 0), 1);
  EXPECT_EQ(le32(bytes, 4), 1);
}

TEST_F(SaveBox, UsbWithADiskSavesStraightAway) {
  chooseUsb();
  insertUsb();
  msgboxSetSaveName("T2");
  // One key is enough: with a disk present no question comes between accepting and saving.
  queue({KEY_SOFT0});
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(lastMsgBoxLoad()->storage, 1);
}

// The middle of keyboard cell (row, col).
void tapKey(int row, int col) { Boxes::queueTap(VKEY_X + 60 * col + 30, VKEY_Y + 40 * row + 20); }

TEST_F(SaveBox, TouchesTypePastTheEntryBufferAndAcceptWithDone) {
  ASSERT_EQ(touchInit(), 1);
  const std::string twenty(20, 'N');
  msgboxSetSaveName(twenty.c_str());
  // E, R, backspace, then DONE.
  tapKey(1, 2);
  tapKey(1, 3);
  tapKey(3, 8);
  tapKey(3, 9);
  EXPECT_EQ(run(), 1);
  // R is typed and removed again, leaving 21 characters: the twenty N and the E.
  EXPECT_EQ(std::string(msgboxSaveName()), twenty + "E");
  EXPECT_EQ(keypadBufGet(), nullptr);
  touchClose();
}

TEST_F(SaveBox, TouchedSoftKeyCancels) {
  ASSERT_EQ(touchInit(), 1);
  msgboxSetSaveName("X");
  // This tap is the sole input, so the -1 can come from nothing else.
  queueTap(720, 440);
  EXPECT_EQ(run(), -1);
  EXPECT_FALSE(root.exists(kRecord));
  touchClose();
}

// byRow picks the row move over the column move; toRow and toCol are the expected cell.
struct CursorCase {
  int row, col;
  bool byRow;
  int delta;
  int toRow, toCol;
};

// Column moves run on into the neighbouring row, (0, 9) to (1, 0), but stop at the first and last
// cell. Row moves keep the column and stop at rows 0 and 3.
TEST(Keyboard, CursorWrapsBetweenRowsAndStopsAtTheEnds) {
  const CursorCase cases[] = {
      {0, 9, false, 1, 1, 0},  {1, 0, false, -1, 0, 9}, {0, 0, false, -1, 0, 0}, {3, 9, false, 1, 3, 9},
      {2, 4, false, 1, 2, 5},  {0, 3, true, -1, 0, 3},  {3, 3, true, 1, 3, 3},   {1, 6, true, 1, 2, 6},
  };
  for (const CursorCase& c : cases) {
    vkeySetCursor(c.row, c.col);
    if (c.byRow)
      vkeyMoveRow(c.delta);
    else
      vkeyMoveCol(c.delta);
    // No case expects -1, so a getter that writes nothing fails.
    int row = -1, col = -1;
    vkeyGetCursor(&row, &col);
    EXPECT_EQ(row, c.toRow) << c.row << "," << c.col << " by " << c.delta;
    EXPECT_EQ(col, c.toCol) << c.row << "," << c.col << " by " << c.delta;
  }
}

TEST(Keyboard, LayoutCodesAndCase) {
  vkeySetCase(1);
  EXPECT_EQ(vkeyCode(0, 0), '1');
  EXPECT_EQ(vkeyCode(1, 0), 'Q');
  EXPECT_EQ(vkeyCode(2, 9), '_');
  EXPECT_EQ(vkeyCode(3, 6), 'M');
  EXPECT_EQ(vkeyCode(3, 7), VKEY_CASE);
  EXPECT_EQ(vkeyCode(3, 8), VKEY_BACKSPACE);
  EXPECT_EQ(vkeyCode(3, 9), VKEY_ACCEPT);
  // There are four rows, and a position past them gives code 0.
  EXPECT_EQ(vkeyCode(4, 0), 0);
  vkeySetCase(0);
  EXPECT_EQ(vkeyCode(1, 0), 'q');
  EXPECT_EQ(vkeyCode(0, 5), '6');
  EXPECT_EQ(vkeyCode(3, 9), VKEY_ACCEPT);
  // The case is shared state, so upper case is put back for later tests.
  vkeySetCase(1);
}

class Record : public ::testing::Test {
 protected:
  TestRoot root;
};

TEST_F(Record, ReadsFieldsAtTheirOffsets) {
  std::vector<unsigned char> image(LASTMSGBOX_SIZE, 0);
  image[0] = 1;
  image[4] = 1;
  std::memcpy(&image[8], "SITE_A", 6);
  root.writeFile(kRecord, image);
  const stLASTMSGBOX* r = lastMsgBoxLoad();
  EXPECT_EQ(r->storage, 1);
  EXPECT_EQ(r->choice, 1);
  EXPECT_STREQ(r->name, "SITE_A");
}

// With no zero byte in the file, the loader must end the name itself, after 499 characters.
TEST_F(Record, AnUnterminatedNameIsCutAtTheField) {
  std::vector<unsigned char> image(LASTMSGBOX_SIZE, 'A');
  root.writeFile(kRecord, image);
  EXPECT_EQ(std::strlen(lastMsgBoxLoad()->name), 499u);
}

// A short file is dropped as a whole: its 100 bytes would cover both numbers, yet these read 0 and
// not 0x7F7F7F7F.
TEST_F(Record, ShortOrMissingFileGivesZeros) {
  root.writeFile(kRecord, std::vector<unsigned char>(100, 0x7F));
  stLASTMSGBOX* r = lastMsgBoxLoad();
  EXPECT_EQ(r->storage, 0);
  EXPECT_EQ(r->choice, 0);
  EXPECT_STREQ(r->name, "");
  std::remove(root.at(kRecord).c_str());
  r = lastMsgBoxLoad();
  EXPECT_EQ(r->storage, 0);
  EXPECT_STREQ(r->name, "");
}

TEST_F(SaveBox, PicturesOfTheSaveBox) {
  showMeasurement();
  msgboxSetSaveName("SITE_7_SECTOR");
  vkeySetCursor(1, 3);
  // Escape is queued first so that run() returns; the picture is requested before the run and
  // saved after it.
  queue({KEY_ESC});
  requestPng("save_box_upper");
  run();
  savePng("save_box_upper");
  const int tx = MSGBOX_SAVE_X + 25, ty = MSGBOX_SAVE_Y + 8;
  EXPECT_GT(textShown("save_box_upper", msgboxTitleFont(4), tx, ty, "Save Trace", COLOR_BLACK), 0.98);
  // Keys in their cells (the cursor cell is drawn apart).
  auto keyShown = [&](const char* shot, int row, int col, char key) {
    return textShown(shot, systemGetFont(4), VKEY_X + 60 * col + 8, VKEY_Y + 40 * row + 10, std::string(1, key),
                     COLOR_BLACK);
  };
  // None of these cells is under the cursor in either picture, at (1, 3) or (3, 9).
  const struct {
    int row, col;
    char upper, lower;
  } keys[] = {{0, 0, '1', '1'}, {1, 0, 'Q', 'q'}, {2, 8, 'L', 'l'}, {3, 6, 'M', 'm'}, {2, 9, '_', '_'}};
  for (const auto& k : keys) EXPECT_GT(keyShown("save_box_upper", k.row, k.col, k.upper), 0.98) << k.upper;
  // Comparing Q's cell with a W shows that the 0.98 limit really separates letters.
  EXPECT_LT(keyShown("save_box_upper", 1, 0, 'W'), 0.9) << "a key out of its place is told apart";
  systemGet()->keyboardCase = 0;
  vkeySetCase(0);
  vkeySetCursor(3, 9);
  msgboxSetSaveName("antenna_a_long_file_name_that_scrolls");
  showMeasurement();
  queue({KEY_ESC});
  requestPng("save_box_lower");
  run();
  savePng("save_box_lower");
  for (const auto& k : keys) EXPECT_GT(keyShown("save_box_lower", k.row, k.col, k.lower), 0.98) << k.lower;
}

}  // namespace
