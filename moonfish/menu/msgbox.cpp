// Modal message boxes and the last save-box settings record.
#include "msgbox.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <vector>

#include "core/assertion.h"
#include "core/bytes.h"
#include "core/events.h"
#include "core/global.h"
#include "display/font.h"
#include "services/errorscript.h"
#include "keypad.h"
#include "measure/vswr.h"
#include "menu.h"
#include "menuscript.h"
#include "services/msgqueue.h"
#include "platform/paths.h"
#include "storage/file.h"
#include "touch.h"

namespace {

// Indexed by the MSGBOX_ kind, so the order must match the enum in msgbox.h and the handler list
// in msgboxInit. Kinds 2 and 4 share the input picture; kinds 1, 5 and 6 share the error picture.
constexpr const char* kPictures[MSGBOX_KINDS] = {
    "/korvale/img/mgsbox_common_scene.bmp", "/korvale/img/mgsbox_error_scene.bmp",
    "/korvale/img/mgsbox_input.bmp",        "/korvale/img/mgsbox_save.bmp",
    "/korvale/img/mgsbox_input.bmp",        "/korvale/img/mgsbox_error_scene.bmp",
    "/korvale/img/mgsbox_error_scene.bmp",
};
constexpr const char* kLastPath = "/korvale/lastmsgbox.dat";
// Byte offsets inside the stored record: two 32-bit values at 0 and 4, then the name from 8, which
// leaves 508 - 8 = 500 bytes for it.
constexpr std::size_t kOfsStorage = 0, kOfsChoice = 4, kOfsName = 8;

constexpr int kMenuInput = 22000, kMenuSave = 23000, kMenuMessage = 24000;
constexpr int kItemStorage = 609;
constexpr int kTextNoUsb = 20, kTextDeleting = 419, kTextUsbError = 422, kTextInsertUsb = 432;

// Places inside the pictures.
constexpr int kTextDx = 25, kTitleDy = 8, kBodyDy = 43, kConfirmBodyDy = 65;
constexpr int kInputValueDy = 70;
constexpr int kSaveStorageDy = 48, kSaveNameDy = 80, kSaveCursorDy = 78;
constexpr int kSaveNameWidth = 242, kSaveCursorW = 23, kSaveCursorH = 32;
constexpr int kWrapNarrow = 160, kWrapWide = 200, kWrapDeleteOther = 180;
constexpr int kQueueX = 20, kQueueY = 455;

// Font slots of the current language.
constexpr int kFontMenu = 3, kFontTitle = 4, kFontValue = 2, kFontBody = 3;

// kErrorPassMs paces all boxes that run through askSoftKey, the confirm and delete boxes included.
constexpr int kErrorPassMs = 1, kInputPassMs = 10, kSavePassMs = 30, kUsbRetryMs = 300;
constexpr int kCommonFrames = 10;
constexpr float kLightMin = 0.0f, kLightMax = 100.0f;
constexpr const char* kLightPrefix = "LIGHT";
// The error, confirm and delete handlers leave one of these two texts in the keypad's entry
// buffer. msgboxError returns 1 for both answers, so there the buffer alone tells yes from no.
constexpr const char* kConfirmed = "0";
constexpr const char* kCancelled = "4";

// Touch regions of the soft keys the boxes listen to.
constexpr int kMessageSoftRegions[] = {TOUCH_SOFTKEY_CODE0, TOUCH_SOFTKEY_CODE0 + 5};
// Soft key 4 is left out, in step with saveKey, which has no case for KEY_SOFT4.
constexpr int kSaveSoftRegions[] = {TOUCH_SOFTKEY_CODE0,     TOUCH_SOFTKEY_CODE0 + 1, TOUCH_SOFTKEY_CODE0 + 2,
                                    TOUCH_SOFTKEY_CODE0 + 3, TOUCH_SOFTKEY_CODE0 + 5};
// The position in this table is the index handed to menuPressSoftKey, so the codes must stay in
// key order.
constexpr int kSoftKeyCodes[] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4, KEY_SOFT5};

// One record per kind, overwritten by runBox on each run. A box can therefore open a box of
// another kind from its handler, but not one of its own kind.
std::array<stMSGBOX, MSGBOX_KINDS> _boxes{};
stLASTMSGBOX _last{};
// Grows only through appendName, which drops characters past MSGBOX_NAME_MAX, so the start name,
// the cursor keys and the touch keyboard all obey the same limit.
std::string _saveName;
void (*_remoteService)() = nullptr;
void (*_errorSound)() = nullptr;

bool languageIn(std::initializer_list<int> languages) {
  for (int l : languages)
    if (systemGetLanguage() == l) return true;
  return false;
}

// Swaps in a box's menu for the box's lifetime.
class MenuSwap {
 public:
  // The member initializer runs before the body, so previous_ holds the old menu and not the
  // box's. It is a plain pointer into the menu tree: the tree must not be reloaded while a box is
  // open.
  explicit MenuSwap(int menuId) : previous_(menuscGetCurrent()) { menuscSetCurrentByID(menuId); }
  ~MenuSwap() { menuscSetCurrent(previous_); }
  MenuSwap(const MenuSwap&) = delete;
  MenuSwap& operator=(const MenuSwap&) = delete;

 private:
  stMENU* previous_;
};

// The keypad types into the entry buffer while a value is entered.
class TypingMode {
 public:
  TypingMode() { keypadHardKeysOff(); }
  // Doing this in the destructor brings the hard keys back on each way out, such as the early
  // return in askForDisk.
  ~TypingMode() { keypadHardKeysOn(); }
  TypingMode(const TypingMode&) = delete;
  TypingMode& operator=(const TypingMode&) = delete;
};

// KEY_NONE together with x at 0 or more is a touch that matched no button or soft key; saveKey
// tries such a point on the on-screen keyboard.
struct BoxKey {
  int code = KEY_NONE;
  int x = -1, y = -1;
};

// One key of a modal box: a key or dial record, else a touch on the box's
// buttons or on one of the listed soft keys.
BoxKey readBoxKey(const int* softRegions, int regionCount, bool boxButtons) {
  BoxKey k;
  k.code = keypadGetKey(&k.x, &k.y);
  // A key code wins over coordinates, and a negative x means there is no touch to look up. Past
  // this line the box's buttons are tried before the soft keys, with 0 standing for no hit.
  if (k.code != KEY_NONE || k.x < 0) return k;
  int touched = boxButtons ? touchProcessMsgBox(k.x, k.y) : 0;
  if (touched == 0) touched = touchProcessSoftKeys(k.x, k.y, softRegions, regionCount);
  if (touched != 0) k.code = touched;
  return k;
}

void present(int pauseMs) {
  uiUpdateScreen();
  SDL_Delay(Uint32(pauseMs));
}

int softKeyIndex(int code) {
  for (int i = 0; i < int(std::size(kSoftKeyCodes)); ++i)
    if (kSoftKeyCodes[i] == code) return i;
  return -1;
}

void blitPicture(const stMSGBOX* box) {
  // SDL_BlitSurface writes the clipped rectangle back into its destination argument, so it gets a
  // copy; the position set by runBox would otherwise change when the picture is clipped.
  SDL_Rect to = box->picture.rect;
  SDL_BlitSurface(box->picture.surface, nullptr, box->target, &to);
}

void drawTitle(const stMSGBOX* box, int font, int colourSlot) {
  fontDrawText(box->target, font, box->picture.rect.x + kTextDx, box->picture.rect.y + kTitleDy, box->title.c_str(),
               uiGetColor(colourSlot), TEXT_PLAIN);
}

void drawBody(const stMSGBOX* box, const std::string& body, int dy, int width) {
  const int font = systemGetFont(kFontBody);
  // The line step is taken from font slot 0 although the text is drawn with the body font, so
  // changing the body font alone does not change the spacing.
  const int lineStep = fontCharHeight(systemGetFont(0), 'S');
  int y = box->picture.rect.y + dy;
  for (const std::string& line : msgboxParseLineFeed(body)) {
    const int lines = fontDrawTextWrap(box->target, font, box->picture.rect.x + kTextDx, y, line.c_str(), nullptr,
                                       uiGetColor(COLOR_WHITE), width);
    // A body line wrapped into 3 rows moves y down three steps. A result of 0 or less still moves
    // it one step, so blank lines in the body keep their height.
    y += lineStep * (lines > 0 ? lines : 1);
  }
}

void drawMenu(SDL_Surface* target) {
  menuDrawPanel();
  menuDraw(target, MENU_X, MENU_Y);
}

// ---- boxes answered with soft key 0 or 5

struct MessageLook {
  int titleFont;
  int titleColour;
  int bodyDy;
  int bodyWidth;
  bool remote;  // the remote text-command service may answer
};

// Painted back to front: the picture covers the text of the previous pass, so title and body must
// follow it. The body is a parameter of its own so that msgboxDelete can show another text in the
// same look.
void drawMessage(const stMSGBOX* box, const MessageLook& look, const std::string& body) {
  drawMenu(box->target);
  blitPicture(box);
  drawTitle(box, look.titleFont, look.titleColour);
  drawBody(box, body, look.bodyDy, look.bodyWidth);
}

bool remoteAnswers() {
  // The pointer is tested first, so a true result also tells askSoftKey that the service can be
  // called.
  return _remoteService && (vswrGetDiagnosticLogging() || statusGet()->textCommandMode.load() != 0);
}

// Runs the box until soft key 0 or 5; returns that scancode. A stop request
// answers with soft key 5.
int askSoftKey(const stMSGBOX* box, const MessageLook& look) {
  // Lives as long as the loop, so whichever return answers the box also puts the previous menu
  // back. Each pass serves the remote side, redraws, polls one key, and only then shows the frame
  // and pauses.
  MenuSwap menu(kMenuMessage);
  for (;;) {
    if (look.remote && remoteAnswers()) _remoteService();
    drawMessage(box, look, box->body);
    const int code = readBoxKey(kMessageSoftRegions, int(std::size(kMessageSoftRegions)), true).code;
    if (code == EVENT_STOP) return KEY_SOFT5;
    if (code == KEY_SOFT0 || code == KEY_SOFT5) return code;
    present(kErrorPassMs);
  }
}

MessageLook errorLook() { return {msgboxTitleFont(kFontTitle), COLOR_BLACK, kBodyDy, kWrapNarrow, false}; }

MessageLook questionLook(int bodyDy, int width) {
  // LANG_KOREAN and LANG_SPANISH take slot 0 here, whereas the list in drawInput also gives
  // Spanish the title face.
  const int slot = languageIn({LANG_ENGLISH, LANG_PORTUGUESE, LANG_CHINESE_FRENCH, LANG_JAPANESE_GERMAN}) ? kFontTitle : 0;
  return {msgboxTitleFont(slot), COLOR_WHITE, bodyDy, width, true};
}

// ---- input box

bool lightBox(const stMSGBOX* box) { return box->title.compare(0, std::strlen(kLightPrefix), kLightPrefix) == 0; }

// Decimals a param's value keeps; -1 keeps them all.
int decimalsKept(int param) {
  if (param == 3052) return 3;
  if (param == 3053) return 4;
  if (param >= 2073 && param <= 2075) return -1;  // network addresses
  return 2;
}

// Cuts surplus decimals without rounding. With two decimals kept, "12.345" has its dot at index 2,
// so the length is 2 + 1 + 2 = 5 and "12.34" remains. Text without a dot is left alone.
void cutDecimals(int param) {
  const int keep = decimalsKept(param);
  const char* text = keypadBufGet();
  if (keep < 0 || !text) return;
  const char* dot = std::strchr(text, '.');
  if (!dot) return;
  const std::size_t length = std::size_t(dot - text) + 1 + std::size_t(keep);
  if (std::strlen(text) > length) keypadBufSet(std::string(text, length).c_str());
}

std::string inputValue(const stMSGBOX* box) {
  // While keypadBufGet returns null the box's body stands in as the value, so a box opens showing
  // its preset and goes back to it when the entry is cleared.
  const char* typed = keypadBufGet();
  return typed ? typed : box->body;
}

// The backlight box steps its value with the dial, within 0 to 100.
void stepLight(const stMSGBOX* box, int direction) {
  const std::string text = inputValue(box);
  const float value = std::strtof(text.c_str(), nullptr) + (direction == DIAL_UP ? box->step : -box->step);
  // A step that would leave the range is dropped, not clamped: from 95 with a step of 10, 105 is
  // refused and 95 stays.
  if (value < kLightMin || value > kLightMax) return;
  char out[32];
  // The old text decides the format of the new one. With a step of 5, "50" becomes "55" and "50.0"
  // becomes "55.00"; without a dot, a fractional part of the sum is cut off.
  if (text.find('.') != std::string::npos)
    std::snprintf(out, sizeof out, "%.2f", double(value));
  else
    std::snprintf(out, sizeof out, "%d", int(value));
  keypadBufSet(out);
}

// Digits, "." and "-" reach the entry buffer through the keypad's typing functions.
void typeKey(int code) {
  // The cast to a byte below would turn a larger or negative code into some other key, so such
  // codes stop here.
  if (code < 0 || code > 0xFF) return;
  const stKEYACTION& action = keypadAction(std::uint8_t(code));
  // Only actions marked multiple that have a function are run; other keys do nothing in the input
  // box.
  if (!action.multiple || !action.Exec) return;
  stKEY key{};
  key.scancode = std::uint8_t(code);
  action.Exec(&key, action.param);
}

void drawInput(const stMSGBOX* box) {
  drawMenu(box->target);
  blitPicture(box);
  const bool titleFace = languageIn({LANG_ENGLISH, LANG_PORTUGUESE, LANG_CHINESE_FRENCH, LANG_JAPANESE_GERMAN,
                                     LANG_SPANISH});
  drawTitle(box, titleFace ? msgboxTitleFont(kFontTitle) : systemGetFont(kFontMenu), COLOR_BLACK);
  // The unit is added for drawing only; the entry buffer keeps the bare value.
  const std::string value = inputValue(box) + box->unit;
  fontDrawText(box->target, systemGetFont(kFontValue), box->picture.rect.x + kTextDx,
               box->picture.rect.y + kInputValueDy, value.c_str(), uiGetColor(COLOR_WHITE), TEXT_PLAIN);
}

// ---- save box

enum { SAVE_GOING = 0, SAVE_DONE = 1, SAVE_CANCELLED = -1 };

// An index other than 1 counts as internal storage, so the result is 0 or 1, as choice0 expects.
int storageChoice() { return menuGetItemValueIndex(kItemStorage) == 1 ? 1 : 0; }
bool usbPresent() { return fileUsbPresence() != 0; }

void appendName(char c) {
  if (int(_saveName.size()) < MSGBOX_NAME_MAX) _saveName.push_back(c);
}

void removeLastName() {
  if (!_saveName.empty()) _saveName.pop_back();
}

// The widest tail of text that fits the width.
const char* fittingTail(int font, const std::string& text, int width) {
  // Drops characters from the front until the rest is narrower than the width, which keeps the end
  // of a long name and the cursor in view. The result points into text, so the string must outlive
  // it unchanged.
  const char* p = text.c_str();
  while (*p && fontTextWidth(font, p, -1) >= width) ++p;
  return p;
}

void drawSave(const stMSGBOX* box) {
  const int x = box->picture.rect.x + kTextDx, y = box->picture.rect.y;
  drawMenu(box->target);
  blitPicture(box);
  drawTitle(box, msgboxTitleFont(kFontTitle), COLOR_BLACK);
  fontDrawText(box->target, systemGetFont(0), x, y + kSaveStorageDy,
               storageChoice() == 1 ? "Save the file to USB" : "Save the file to Internal", uiGetColor(COLOR_GREY),
               TEXT_PLAIN);
  const int font = systemGetFont(kFontValue);
  // The body is shown behind the name as a suffix but never enters _saveName, so msgboxSaveName
  // returns the name without it.
  const std::string text = _saveName + box->body;
  const char* shown = fittingTail(font, text, kSaveNameWidth);
  fontDrawText(box->target, font, x, y + kSaveNameDy, shown, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  // The cursor block sits right after the shown tail, so its place follows from the width of shown
  // and not of the full text.
  uiFillRect(box->target, x + fontTextWidth(font, shown, -1), y + kSaveCursorDy, kSaveCursorW, kSaveCursorH,
             uiGetColor565(COLOR_WHITE));
  vkeyDraw(box->target, VKEY_X, VKEY_Y);
}

void showMissingDisk(const stMSGBOX* box) {
  mqueueAddText(kTextNoUsb, COLOR_RED);
  mqueueDraw(box->target, kQueueX, kQueueY);
  uiUpdateScreen();
}

int runBox(int kind, int param, SDL_Surface* target, int x, int y, const char* title, const char* body,
           const char* unit, float step);

// USB chosen and no disk: asks for one; true when one is present after "Yes".
bool askForDisk(const stMSGBOX* box) {
  if (_errorSound) _errorSound();
  TypingMode typing;
  // Calls runBox and not msgboxDraw, which would set the UI state back to normal while the save
  // box is still running. The USB error kind has its own record, so the save box's texts and
  // position survive.
  const int yes = runBox(MSGBOX_ERROR_USB, 0, box->target, MSGBOX_INPUT_X, MSGBOX_INPUT_Y,
                         errscGetText(kTextUsbError), errscGetText(kTextInsertUsb), "", 0.0f);
  if (yes != 1) return false;
  // Gives a disk that was just plugged in a moment before the test. If none is found the answer is
  // false and the save box stays open.
  SDL_Delay(kUsbRetryMs);
  return usbPresent();
}

int acceptName(stMSGBOX* box) {
  if (_saveName.empty()) return SAVE_GOING;
  const int storage = storageChoice();
  // The conditions run left to right: the disk is looked for only when USB is chosen, and the
  // question is asked only when none is present. Refusing it returns to editing with the name
  // intact.
  if (storage == 1 && !usbPresent() && !askForDisk(box)) return SAVE_GOING;
  box->choice0 = storage;
  box->choice1 = 1;
  _last.storage = storage;
  _last.choice = 1;
  std::snprintf(_last.name, sizeof _last.name, "%s", _saveName.c_str());
  lastMsgBoxSave();
  return SAVE_DONE;
}

// Enter on the keyboard: the key under the cursor.
int pressCursorKey(stMSGBOX* box) {
  int row = 0, col = 0;
  vkeyGetCursor(&row, &col);
  const std::uint8_t code = vkeyCode(row, col);
  switch (code) {
    case VKEY_BACKSPACE: removeLastName(); break;
    case VKEY_ACCEPT: return acceptName(box);
    case VKEY_CASE: {
      stSYSTEM* sys = systemGet();
      // The case is kept in the system settings and so outlasts the box; vkeySetCase gets the same
      // value to keep the drawn keyboard in step.
      sys->keyboardCase = sys->keyboardCase ? 0 : 1;
      vkeySetCase(sys->keyboardCase);
      break;
    }
    case ' ': std::puts("SPACE...\r"); break;
    default: appendName(char(code)); break;
  }
  return SAVE_GOING;
}

// A touch on the keyboard: the keypad appends the character to the entry
// buffer (which the save box keeps empty), so it is moved into the name here.
int touchKeyboard(int x, int y) {
  if (!touchHit(touchRegion(TOUCH_KEYBOARD), x, y)) return KEY_NONE;
  // Emptied before the touch so that what is read back comes from this touch alone, and again
  // afterwards so that nothing is left for the next one.
  keypadBufClear();
  const stTOUCH point{std::int16_t(x), std::int16_t(y)};
  const int result = touchActVrKey(&point, 0);
  if (const char* typed = keypadBufGet())
    for (const char* p = typed; *p; ++p) appendName(*p);
  keypadBufClear();
  int row = 0, col = 0;
  vkeyGetCursor(&row, &col);
  // Backspace is recognised by the key under the cursor once touchActVrKey has run, not by a typed
  // character.
  if (vkeyCode(row, col) == VKEY_BACKSPACE) removeLastName();
  // Accept is handed on as KEY_ENTER, which saveKey passes to pressCursorKey; that acts on the key
  // under the cursor.
  return result == TOUCH_VRKEY_ACCEPT ? KEY_ENTER : KEY_NONE;
}

int saveKey(stMSGBOX* box) {
  const BoxKey k = readBoxKey(kSaveSoftRegions, int(std::size(kSaveSoftRegions)), false);
  if (k.code == EVENT_STOP) return SAVE_CANCELLED;
  int code = k.code;
  // Reached only when the touch hit no listed soft key, since readBoxKey would otherwise have
  // filled in a code.
  if (code == KEY_NONE && k.x >= 0) code = touchKeyboard(k.x, k.y);
  const int soft = softKeyIndex(code);
  if (soft >= 0) menuPressSoftKey(soft, MENU_PRESS_FLASH);
  switch (code) {
    case KEY_ESC:
    case KEY_SOFT5: return SAVE_CANCELLED;
    // Soft key 0 accepts the name wherever the cursor stands, while Enter and soft key 1 press the
    // key under the cursor.
    case KEY_SOFT0: return acceptName(box);
    case KEY_ENTER:
    case KEY_SOFT1: return pressCursorKey(box);
    case KEY_SOFT2: _saveName.clear(); break;
    case KEY_SOFT3: removeLastName(); break;
    case KEY_STEP_UP: vkeyMoveRow(-1); break;
    case KEY_STEP_DOWN: vkeyMoveRow(1); break;
    case DIAL_DOWN: vkeyMoveCol(-1); break;
    case DIAL_UP: vkeyMoveCol(1); break;
    default: break;
  }
  return SAVE_GOING;
}

int runBox(int kind, int param, SDL_Surface* target, int x, int y, const char* title, const char* body,
           const char* unit, float step) {
  stMSGBOX* box = msgboxGet(kind);
  MF_ASSERT(box != nullptr, "pMsgBox", "msgbox");
  MF_ASSERT(target != nullptr, "pTarget", "msgbox");
  box->target = target;
  box->picture.rect.x = Sint16(x);
  box->picture.rect.y = Sint16(y);
  // Null texts become empty strings, because assigning a null pointer to a std::string is
  // undefined.
  box->title = title ? title : "";
  box->body = body ? body : "";
  box->unit = unit ? unit : "";
  box->step = step;
  return box->handler(box, param);
}

// The handlers are public and can be called without runBox, so they check the box and its target
// themselves.
void requireBox(const stMSGBOX* box) {
  MF_ASSERT(box != nullptr, "pMsgBox", "msgbox");
  MF_ASSERT(box->target != nullptr, "pTarget", "msgbox");
}

}  // namespace

// The title faces are Korean-coded; Chinese text needs the Chinese face of slot 0.
std::vector<std::string> msgboxParseLineFeed(const std::string& text) {
  // "a\n\nb" gives "a", "" and "b", and a trailing line feed adds an empty last line. Empty text
  // gives one empty line, so the result always has an entry.
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

int msgboxInit() {
  int (*const handlers[MSGBOX_KINDS])(stMSGBOX*, int) = {msgboxCommon,  msgboxError,  msgboxInput,   msgboxSave,
                                                          msgboxConfirm, msgboxDelete, msgboxErrorUsb};
  for (int kind = 0; kind < MSGBOX_KINDS; ++kind) {
    stMSGBOX& box = _boxes[std::size_t(kind)];
    box.handler = handlers[kind];
    // Stops at the first picture that does not load, which leaves the handlers of the later kinds
    // unset; the boxes may be used only after a result of 1.
    if (uiLoadBitmap(&box.picture, kPictures[kind], 0, 0) != 1) return -1;
  }
  return 1;
}

void msgboxFree() {
  for (stMSGBOX& box : _boxes) uiFreeObject(&box.picture);
}

int msgboxDraw(int kind, int param, SDL_Surface* target, int x, int y, const char* title, const char* body,
               const char* unit, float step) {
  uiSetState(UI_STATE_MSGBOX);
  const int result = runBox(kind, param, target, x, y, title, body, unit, step);
  uiSetState(UI_STATE_NORMAL);
  return result;
}

stMSGBOX* msgboxGet(int kind) {
  if (kind < 0 || kind >= MSGBOX_KINDS) return nullptr;
  return &_boxes[std::size_t(kind)];
}

int msgboxCommon(stMSGBOX* box, int durationMs) {
  requireBox(box);
  blitPicture(box);
  drawTitle(box, msgboxTitleFont(kFontTitle), COLOR_BLACK);
  drawBody(box, box->body, kBodyDy, kWrapNarrow);
  // Reads no key, so the box cannot be closed early. The time is split by integer division: 1005
  // ms gives ten pauses of 100 ms, and anything below 10 ms gives none.
  for (int frame = 0; frame < kCommonFrames; ++frame) present(durationMs / kCommonFrames);
  return 1;
}

int msgboxError(stMSGBOX* box, int) {
  requireBox(box);
  const bool confirmed = askSoftKey(box, errorLook()) == KEY_SOFT0;
  keypadBufSet(confirmed ? kConfirmed : kCancelled);
  return 1;
}

int msgboxErrorUsb(stMSGBOX* box, int) {
  requireBox(box);
  // Answers through the result alone and leaves the entry buffer untouched, which suits
  // askForDisk: the save box expects that buffer to stay empty.
  return askSoftKey(box, errorLook()) == KEY_SOFT0 ? 1 : 0;
}

int msgboxConfirm(stMSGBOX* box, int) {
  requireBox(box);
  if (askSoftKey(box, questionLook(kConfirmBodyDy, kWrapWide)) != KEY_SOFT0) {
    keypadBufSet(kCancelled);
    return -1;
  }
  keypadBufClear();
  keypadBufSet(kConfirmed);
  return 1;
}

int msgboxDelete(stMSGBOX* box, int) {
  requireBox(box);
  const MessageLook look = questionLook(kBodyDy, systemGetLanguage() == LANG_ENGLISH ? kWrapWide : kWrapDeleteOther);
  if (askSoftKey(box, look) != KEY_SOFT0) {
    keypadBufSet(kCancelled);
    return -1;
  }
  // Nothing is deleted here. The notice is drawn once and left on the screen, and the result 1
  // tells the caller to go ahead.
  drawMessage(box, look, errscGetText(kTextDeleting));
  uiUpdateScreen();
  keypadBufClear();
  keypadBufSet(kConfirmed);
  return 1;
}

int msgboxInput(stMSGBOX* box, int param) {
  requireBox(box);
  TypingMode typing;
  MenuSwap menu(kMenuInput);
  // Taken before the box is first drawn. Restoring it on each pass removes the previous value,
  // even a longer one, and the restore after the loop removes the box.
  uiSaveScreen();
  int result = 0;
  while (result == 0) {
    uiRestoreScreen();
    // Runs before drawing, so a surplus decimal typed in the last pass is gone before it can be
    // seen.
    cutDecimals(param);
    drawInput(box);
    uiUpdateScreen();
    const int code = readBoxKey(kMessageSoftRegions, int(std::size(kMessageSoftRegions)), true).code;
    switch (code) {
      case EVENT_STOP:
        result = -1;
        keypadBufClear();
        break;
      case KEY_ESC:
      case KEY_SOFT5:
        // With something typed, the first ESC only clears the entry and the preset shows again;
        // ESC on an empty entry closes the box with -1. A stop request closes it at once.
        if (!keypadBufGet()) result = -1;
        keypadBufClear();
        break;
      case KEY_ENTER:
      case KEY_SOFT0: result = 1; break;
      case DIAL_DOWN:
      case DIAL_UP:
        // The title decides: unless it starts with "LIGHT", the dial does nothing here.
        if (lightBox(box)) stepLight(box, code);
        break;
      default: typeKey(code); break;
    }
    if (result == 0) SDL_Delay(kInputPassMs);
  }
  cutDecimals(param);
  uiRestoreScreen();
  return result;
}

int msgboxSave(stMSGBOX* box, int) {
  requireBox(box);
  // Refreshes the last record only. The name on show is whatever msgboxSetSaveName left in
  // _saveName.
  lastMsgBoxLoad();
  menuscSetCurrentByID(kMenuSave);
  keypadBufClear();
  // Only a notice: the box opens all the same, and acceptName checks for the disk again when the
  // name is accepted.
  if (storageChoice() == 1 && !usbPresent()) showMissingDisk(box);
  int result = SAVE_GOING;
  while (result == SAVE_GOING) {
    drawSave(box);
    result = saveKey(box);
    present(kSavePassMs);
  }
  menuscBack();
  return result;
}

const char* msgboxSaveName() { return _saveName.c_str(); }

void msgboxSetSaveName(const char* name) {
  _saveName.clear();
  // The loop condition covers null, which leaves the name empty.
  for (const char* p = name; p && *p; ++p) appendName(*p);
}

void msgboxSetRemoteService(void (*service)()) { _remoteService = service; }
void msgboxSetErrorSound(void (*sound)()) { _errorSound = sound; }

stLASTMSGBOX* lastMsgBoxLoad() {
  _last = stLASTMSGBOX{};
  std::array<std::uint8_t, LASTMSGBOX_SIZE> image{};
  // The deleter closes the file on both returns and is not called when fopen gave null.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(platform::path(kLastPath).c_str(), "rb"), std::fclose);
  if (!f || std::fread(image.data(), 1, image.size(), f.get()) != image.size()) return &_last;
  _last.storage = bytes::getI32(image.data(), kOfsStorage);
  _last.choice = bytes::getI32(image.data(), kOfsChoice);
  bytes::getText(image.data(), kOfsName, _last.name, sizeof _last.name);
  return &_last;
}

stLASTMSGBOX* lastMsgBoxGet() { return &_last; }

int lastMsgBoxSave() {
  std::array<std::uint8_t, LASTMSGBOX_SIZE> image{};
  bytes::putI32(image.data(), kOfsStorage, _last.storage);
  bytes::putI32(image.data(), kOfsChoice, _last.choice);
  // Callers can write the field through lastMsgBoxGet, so it is terminated here before strlen runs
  // over it.
  _last.name[sizeof _last.name - 1] = '\0';
  bytes::putText(image.data(), kOfsName, _last.name, std::strlen(_last.name));
  return fileWriteFlash(kLastPath, image.data(), image.size());
}
