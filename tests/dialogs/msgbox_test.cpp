// The numeric input box and the boxes answered with soft key 0 or 5.
#include <cstring>
#include <string>

#include "boxes.h"
#include "core/global.h"
#include "display/font.h"
#include "display/ui.h"
#include "services/errorscript.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"

namespace {

// The keypad buffer gives null when nothing is in it; the marker lets such cases be compared as
// text like the others.
std::string buffer() {
  const char* text = keypadBufGet();
  return text ? text : "<empty>";
}

// Runs the input box with the unit fixed to MHz and returns its result: 1 for Enter, -1 for ESC.
// The typed text is not returned but left in the keypad buffer.
int input(int param, const char* title, const char* body, float step = 1.0f) {
  return msgboxDraw(MSGBOX_INPUT, param, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, title, body, " MHz", step);
}

struct InputCase {
  const char* what;
  int param;
  const char* title;
  const char* body;
  std::vector<int> keys;  // DIAL_UP / DIAL_DOWN stand for dial steps
  int result;
  const char* buffer;
};

class InputBox : public Boxes, public ::testing::WithParamInterface<InputCase> {};

// The dial step is 10 in each case, so two steps up from the shown 50 give 70.
TEST_P(InputBox, TypesStepsAndCloses) {
  const InputCase& c = GetParam();
  queue(c.keys);
  // The box may switch the current menu while it is open, so the menu is noted here and compared
  // after the box has closed.
  stMENU* before = menuscGetCurrent();
  EXPECT_EQ(input(c.param, c.title, c.body, 10.0f), c.result) << c.what;
  EXPECT_EQ(buffer(), c.buffer) << c.what;
  // The box hands back the keys, the menu and the screen state.
  EXPECT_TRUE(keypadHardKeys());
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
  EXPECT_EQ(menuscGetCurrent(), before);
}

// ESC closes the box only when the buffer is empty; otherwise it clears the text and typing goes
// on. Digits beyond the allowed decimals are dropped, so 1.234 ends as 1.23 unless the param
// allows more. In the LIGHT box a step that would leave 0 to 100 is ignored: 95 + 10 is refused
// and the buffer stays empty. Enter still returns 1 then, so a caller has to look at the buffer as
// well as the result.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputBox,
    ::testing::Values(
        InputCase{"digits and Enter", 0, "Center", "100", {KEY_1, KEY_2, KEY_ENTER}, 1, "12"},
        InputCase{"soft key 0 is Enter", 0, "Center", "100", {KEY_4, KEY_SOFT0}, 1, "4"},
        InputCase{"ESC on an empty buffer", 0, "Center", "100", {KEY_ESC}, -1, "<empty>"},
        InputCase{"soft key 5 is ESC", 0, "Center", "100", {KEY_SOFT5}, -1, "<empty>"},
        InputCase{"first ESC only clears", 0, "Center", "100", {KEY_5, KEY_ESC, KEY_7, KEY_ENTER}, 1, "7"},
        InputCase{"two decimals kept", 0, "Center", "100", {KEY_1, KEY_DOT, KEY_2, KEY_3, KEY_4, KEY_ENTER}, 1,
                  "1.23"},
        InputCase{"param 3052 keeps three", 3052, "Level", "0", {KEY_1, KEY_DOT, KEY_2, KEY_3, KEY_4, KEY_5,
                  KEY_ENTER}, 1, "1.234"},
        InputCase{"param 3053 keeps four", 3053, "Level", "0", {KEY_DOT, KEY_1, KEY_2, KEY_3, KEY_4, KEY_5,
                  KEY_ENTER}, 1, ".1234"},
        InputCase{"addresses are not cut", 2074, "IP", "0", {KEY_1, KEY_9, KEY_2, KEY_DOT, KEY_1, KEY_6, KEY_8,
                  KEY_ENTER}, 1, "192.168"},
        InputCase{"minus sign", 0, "Offset", "0", {KEY_MINUS, KEY_3, KEY_ENTER}, 1, "-3"},
        InputCase{"LIGHT steps up from the shown value", 0, "LIGHT", "50", {DIAL_UP, DIAL_UP, KEY_ENTER}, 1, "70"},
        InputCase{"LIGHT steps down a typed value", 0, "LIGHT", "50", {KEY_3, KEY_5, DIAL_DOWN, KEY_ENTER}, 1, "25"},
        InputCase{"LIGHT keeps decimals", 0, "LIGHT", "50.5", {DIAL_DOWN, KEY_ENTER}, 1, "40.50"},
        InputCase{"LIGHT refuses past 100", 0, "LIGHT", "95", {DIAL_UP, KEY_ENTER}, 1, "<empty>"},
        InputCase{"LIGHT refuses below 0", 0, "LIGHT", "5", {DIAL_DOWN, KEY_ENTER}, 1, "<empty>"},
        InputCase{"other boxes ignore the dial", 0, "Center", "50", {DIAL_UP, KEY_ENTER}, 1, "<empty>"}));

// One box kind with one answer, and the two things a caller can read afterwards: the result and
// the keypad buffer.
struct AnswerCase {
  const char* what;
  int kind;
  int answer;  // soft key scancode
  int result;
  const char* buffer;
};

class Answer : public Boxes, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, SoftKeyZeroOrFiveClosesTheBox) {
  const AnswerCase& c = GetParam();
  // The preset text shows whether a box writes to the buffer: the USB box leaves 99 alone, the
  // other kinds replace it with 0 or 4.
  keypadBufSet("99");
  // Keys other than the two soft keys do not close the box.
  queue({KEY_ENTER, KEY_ESC, KEY_SOFT1, c.answer});
  stMENU* before = menuscGetCurrent();
  // The queue holds three keys that must be passed over before the answer. If one of them closed
  // the box, the result or the buffer would not fit the case.
  EXPECT_EQ(msgboxDraw(c.kind, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, "Title", "Body", "", 0), c.result)
      << c.what;
  EXPECT_EQ(buffer(), c.buffer) << c.what;
  EXPECT_EQ(menuscGetCurrent(), before) << c.what;
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

// The kinds report a refusal differently. Confirm and delete return -1 and the USB box returns 0,
// while the error box returns 1 for either key and tells them apart only in the buffer.
INSTANTIATE_TEST_SUITE_P(Cases, Answer,
                         ::testing::Values(AnswerCase{"confirm yes", MSGBOX_CONFIRM, KEY_SOFT0, 1, "0"},
                                           AnswerCase{"confirm no", MSGBOX_CONFIRM, KEY_SOFT5, -1, "4"},
                                           AnswerCase{"delete yes", MSGBOX_DELETE, KEY_SOFT0, 1, "0"},
                                           AnswerCase{"delete no", MSGBOX_DELETE, KEY_SOFT5, -1, "4"},
                                           AnswerCase{"error OK", MSGBOX_ERROR, KEY_SOFT0, 1, "0"},
                                           AnswerCase{"error cancel", MSGBOX_ERROR, KEY_SOFT5, 1, "4"},
                                           AnswerCase{"USB yes", MSGBOX_ERROR_USB, KEY_SOFT0, 1, "99"},
                                           AnswerCase{"USB no", MSGBOX_ERROR_USB, KEY_SOFT5, 0, "99"}));

// The service is registered as a plain function without arguments, so its count has to live
// outside the test.
int _remotePasses = 0;
void countRemote() { ++_remotePasses; }

TEST_F(Boxes, RemoteServiceRunsInTheConfirmationOnlyWhenSwitchedOn) {
  msgboxSetRemoteService(countRemote);
  _remotePasses = 0;
  // With the text command mode off, the hook must stay uncalled even though it is registered.
  queue({KEY_SOFT0});
  msgboxDraw(MSGBOX_CONFIRM, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, "Delete?", "x", "", 0);
  EXPECT_EQ(_remotePasses, 0);
  statusGet()->textCommandMode = 1;
  // Enter does not close the box, so its loop goes round twice, once for each key, and the service
  // runs in both rounds.
  queue({KEY_ENTER, KEY_SOFT0});
  msgboxDraw(MSGBOX_CONFIRM, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, "Delete?", "x", "", 0);
  EXPECT_EQ(_remotePasses, 2);
  // The mode and the hook are global and would outlast this test, so both are put back.
  statusGet()->textCommandMode = 0;
  msgboxSetRemoteService(nullptr);
}

TEST_F(Boxes, CommonBoxShowsWithoutWaitingForKeys) {
  // No key is queued: if this box waited for an answer, the call would not return.
  EXPECT_EQ(msgboxDraw(MSGBOX_COMMON, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, "Saved", "Trace saved.", "",
                       0),
            1);
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
}

TEST(MsgBoxText, BodySplitsAtLineFeeds) {
  // Two line feeds in a row give an empty string between them, which keeps a blank line in the
  // body.
  EXPECT_EQ(msgboxParseLineFeed("one\ntwo\n\nfour"), (std::vector<std::string>{"one", "two", "", "four"}));
  EXPECT_EQ(msgboxParseLineFeed("single"), (std::vector<std::string>{"single"}));
}

TEST_F(Boxes, MissingPictureFailsInit) {
  // SetUp has already loaded the pictures, so they are freed first to make msgboxInit read the
  // files again.
  msgboxFree();
  std::remove(root.at("/korvale/img/mgsbox_save.bmp").c_str());
  EXPECT_EQ(msgboxInit(), -1);
}

// Pictures of the boxes over the measurement screen; a first key that does
// not close the box lets it show a frame.
TEST_F(Boxes, PicturesOfTheBoxes) {
  showMeasurement();
  queue({KEY_1, KEY_2, KEY_DOT, KEY_5, KEY_ENTER});
  // The request has to be in place before the call, because the box shows its frames and closes
  // before input returns.
  requestPng("input_box");
  input(0, "Center Frequency", "1000", 1.0f);
  savePng("input_box");
  const int tx = MSGBOX_INPUT_X + 25, ty = MSGBOX_INPUT_Y + 8;
  EXPECT_GT(textShown("input_box", msgboxTitleFont(4), tx, ty, "Center Frequency", COLOR_BLACK), 0.98);
  // Another title still covers some of the same pixels, so its share is not near zero. The check
  // keeps it clearly below the 0.98 asked of the right title.
  EXPECT_LT(textShown("input_box", msgboxTitleFont(4), tx, ty, "Start Frequency", COLOR_BLACK), 0.9)
      << "another title is told apart";
  // The box joins the body and the unit into one line, so they are looked for as a single text.
  EXPECT_GT(textShown("input_box", systemGetFont(2), tx, MSGBOX_INPUT_Y + 70, "1000 MHz", COLOR_WHITE), 0.98)
      << "the initial value with its unit";
  // The measurement screen is drawn again before each box, so that the picture does not start from
  // the previous box.
  showMeasurement();
  queue({KEY_ENTER, KEY_SOFT0});
  requestPng("confirm_box");
  msgboxDraw(MSGBOX_CONFIRM, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, "Delete",
             "Delete all saved traces?\nThis cannot be undone.", "", 0);
  savePng("confirm_box");
  // The confirmation has its title in white, the other boxes pictured here in black.
  EXPECT_GT(textShown("confirm_box", msgboxTitleFont(4), tx, ty, "Delete", COLOR_WHITE), 0.98);
  showMeasurement();
  queue({KEY_ENTER, KEY_SOFT0});
  // Title and body come from the loaded error script. The check looks the title up by the same
  // number, so it holds whatever the script says.
  requestPng("error_box");
  msgboxDraw(MSGBOX_ERROR_USB, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, errscGetText(422),
             errscGetText(432), "", 0);
  savePng("error_box");
  EXPECT_GT(textShown("error_box", msgboxTitleFont(4), tx, ty, errscGetText(422), COLOR_BLACK), 0.98);
  showMeasurement();
  // The common box shows its frame without reading a key, so nothing is queued for it.
  requestPng("common_box");
  msgboxDraw(MSGBOX_COMMON, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, "Save", "Trace saved as T1.\nDone.",
             "", 0);
  savePng("common_box");
  EXPECT_GT(textShown("common_box", msgboxTitleFont(4), tx, ty, "Save", COLOR_BLACK), 0.98);
}

}  // namespace
