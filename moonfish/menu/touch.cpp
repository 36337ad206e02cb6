// The touch panel: calibrated readings, the screen regions and their
// actions, the keyboard and soft-key hits, and the calibration screen.
#include "touch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "analysis/marker.h"
#include "core/bytes.h"
#include "core/global.h"
#include "core/events.h"
#include "core/timing.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/keypad.h"
#include "menu/menu.h"
#include "menu/vkeyboard.h"
#include "services/msgqueue.h"
#include "platform/draw.h"
#include "platform/touch.h"

namespace {

// A sample: pressed flag, raw x, raw y (int16 each), padding.
constexpr int kSampleBytes = 8;
constexpr std::size_t kOfsPressed = 0, kOfsX = 2, kOfsY = 4;
constexpr int kSamplesPerRead = 5;
constexpr int kSampleSettleRounds = 400;
// Screen span between the two calibration targets and the offset of the first.
constexpr double kScreenSpanX = 770, kScreenSpanY = 450, kTargetOffset = 15;

int _hTouch = -1;
stTOUCH _touch{};

struct Sample {
  bool pressed;
  std::int16_t x, y;
};

// The panel delivers samples faster than the finger moves: the last of a
// short burst is the settled one.
bool readSample(Sample* out) {
  std::uint8_t raw[kSampleBytes];
  bool got = false;
  for (int i = 0; i < kSamplesPerRead; ++i) {
    if (platform::touchRead(_hTouch, raw, sizeof raw) == kSampleBytes) {
      *out = Sample{bytes::getI16(raw, kOfsPressed) == 1, bytes::getI16(raw, kOfsX), bytes::getI16(raw, kOfsY)};
      got = true;
    }
    for (volatile int spin = 0; spin < kSampleSettleRounds; ++spin) {
    }
  }
  return got;
}

// One axis of the calibration; a degenerate span maps to the first target.
// Points off the panel stay just off it, so they hit no region.
std::int16_t convertAxis(int raw, int c0, int c1, double span, int screen) {
  if (c1 == c0) return static_cast<std::int16_t>(kTargetOffset);
  const long v = std::lround((raw - c0) * span / (c1 - c0) + kTargetOffset);
  return static_cast<std::int16_t>(std::clamp(v, -1L, long(screen)));
}

}  // namespace

int touchInit() {
  _hTouch = platform::touchOpen();
  return _hTouch >= 0 ? 1 : -1;
}

void touchClose() {
  if (_hTouch >= 0) platform::touchClose(_hTouch);
  _hTouch = -1;
}

stTOUCH touchConvert(std::int16_t rawX, std::int16_t rawY) {
  const std::int16_t* cal = systemGet()->touchCal;
  return stTOUCH{convertAxis(rawX, cal[0], cal[2], kScreenSpanX, UI_SCREEN_W),
                 convertAxis(rawY, cal[1], cal[3], kScreenSpanY, UI_SCREEN_H)};
}


namespace {

constexpr int kSoftKeyX = 650, kSoftKeyY = 32, kSoftKeyW = 150, kSoftKeyH = 73;
constexpr int kMarkerX = 137, kMarkerY = 65, kMarkerW = 500, kMarkerH = 330;
constexpr int kListX = 50, kListY = 109, kListW = 550, kListH = 206;
constexpr int kListRows = 10;
constexpr int kListRowTop = 110, kListRowH = 20;
constexpr int kPlotLeft = 140;  // the chart column of band-marker pixel 0
constexpr int kPressPauseMs = 150;
constexpr std::uint8_t kSoftKeyCodes[6] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4, KEY_SOFT5};
constexpr std::uint8_t kMsgBoxCodes[6] = {KEY_SOFT0, KEY_SOFT0, KEY_SOFT1, KEY_SOFT1, KEY_ENTER, KEY_ESC};
struct Rect {
  std::int16_t x, y;
  std::uint16_t w, h;
};
constexpr Rect kMsgBoxButtons[6] = {{383, 189, 69, 25}, {468, 188, 32, 26}, {356, 209, 38, 26},
                                    {408, 211, 60, 24}, {342, 245, 66, 13}, {420, 245, 82, 13}};

int actSoftKey(const stTOUCH*, int param) { return keypadActSoftKey(nullptr, param); }

std::array<stTOUCHREGION, TOUCH_REGIONS> makeRegions() {
  std::array<stTOUCHREGION, TOUCH_REGIONS> r{};
  for (int k = 0; k < 6; ++k) {
    const auto y = std::int16_t(kSoftKeyY + kSoftKeyH * k);
    r[TOUCH_SOFTKEY0 + k] = {10 + k, kSoftKeyX, y, kSoftKeyW, kSoftKeyH, actSoftKey, nullptr};
    r[TOUCH_SOFTKEY_CODE0 + k] = {k, kSoftKeyX, y, kSoftKeyW, kSoftKeyH, nullptr, nullptr};
    const Rect& b = kMsgBoxButtons[k];
    r[TOUCH_MSGBOX0 + k] = {0, b.x, b.y, b.w, b.h, nullptr, nullptr};
  }
  for (int k = 0; k < 4; ++k) r[TOUCH_MODE0 + k] = {k, 0, 0, 0, 0, nullptr, nullptr};
  r[TOUCH_MARKER] = {0, kMarkerX, kMarkerY, kMarkerW, kMarkerH, touchActMarkerMove, nullptr};
  r[TOUCH_KEYBOARD] = {0, VKEY_X, VKEY_Y, VKEY_COLS * VKEY_CELL_W, VKEY_ROWS * VKEY_CELL_H, touchActVrKey, nullptr};
  r[TOUCH_LISTBOX] = {0, kListX, kListY, kListW, kListH, touchActListBox, nullptr};
  return r;
}

const std::array<stTOUCHREGION, TOUCH_REGIONS> _region = makeRegions();

// While a soft-key area is touched its pressed picture flashes on screen.
void showPressedSoftKey(const stTOUCH& p) {
  const int state = uiGetState();
  if (state != UI_STATE_NORMAL && state != UI_STATE_ACTION && state != UI_STATE_MSGBOX) return;
  for (int k = 0; k < 6; ++k) {
    if (!touchHit(_region[TOUCH_SOFTKEY0 + k], p.x, p.y)) continue;
    menuPressSoftKey(k, MENU_PRESS_HOLD);
    uiRestoreScreen();
    return;
  }
}

void waitForLift() {
  sleepMs(kPressPauseMs);
  while (touchRead(nullptr) == 1) {
  }
}

void pressRegion(const stTOUCHREGION& r) {
  if (r.pre) r.pre();
  waitForLift();
}

}  // namespace

int touchRead(stTOUCH* pTouch) {
  // Switched off in the settings (item 2041): the panel is left unread.
  if (_hTouch < 0 || systemGet()->setting2041 == 1) return -1;
  Sample s{};
  if (!readSample(&s) || !s.pressed) return -1;
  _touch = touchConvert(s.x, s.y);
  if (vswrGetDiagnosticLogging()) {
    char line[MQUEUE_TEXT + 1];
    std::snprintf(line, sizeof line, "Touch Info x: %.2f , y %.2f\r\n", double(_touch.x), double(_touch.y));
    mqueueAddSlot(line, COLOR_BLACK);
  }
  showPressedSoftKey(_touch);
  if (pTouch) *pTouch = _touch;
  return 1;
}

bool touchHit(const stTOUCHREGION& r, int px, int py) {
  return r.x < px && px < r.x + r.w && r.y < py && py < r.y + r.h;
}

const stTOUCHREGION& touchRegion(int index) {
  return _region[std::size_t(std::clamp(index, 0, TOUCH_REGIONS - 1))];
}

int touchProcess(int* x, int* y) {
  stTOUCH p{};
  if (touchRead(&p) != 1) return 0;
  if (x) *x = p.x;
  if (y) *y = p.y;
  for (int i = TOUCH_SOFTKEY0; i <= TOUCH_MARKER; ++i) {
    const stTOUCHREGION& r = _region[std::size_t(i)];
    if (!touchHit(r, p.x, p.y)) continue;
    pressRegion(r);
    std::printf("touch index = %d\n\r", i);
    return r.action ? r.action(&p, r.param) : 0;
  }
  return 0;
}

int touchProcessMsgBox(int x, int y) {
  for (int k = 0; k < 6; ++k) {
    std::printf("touchProcessMsgBox %d\r\n", TOUCH_MSGBOX0 + k);
    const stTOUCHREGION& r = _region[std::size_t(TOUCH_MSGBOX0 + k)];
    if (!touchHit(r, x, y)) continue;
    pressRegion(r);
    return kMsgBoxCodes[k];
  }
  return 0;
}

int touchProcessSoftKeys(int x, int y, const int* regions, int count) {
  for (int i = 0; i < count; ++i) {
    const int index = regions[i];
    if (index < TOUCH_SOFTKEY_CODE0 || index >= TOUCH_SOFTKEY_CODE0 + 6) continue;
    const stTOUCHREGION& r = _region[std::size_t(index)];
    if (touchHit(r, x, y)) return kSoftKeyCodes[r.param];
  }
  return 0;
}

int touchActMarkerMove(const stTOUCH* point, int) {
  // With band markers in hand the touch places the edge being edited.
  if (bandmarkerActive()) {
    bandmarkerSetEdge(bandmarkerGetSelected(), point->x - kPlotLeft);
    return 1;
  }
  markerSetByPosition(point->x - kMarkerX, markerGetCurrent());
  return markerGetPoint(markerGetCurrent());
}

int touchActListBox(const stTOUCH* point, int) {
  // The region reaches a little below the tenth row; a touch there is the tenth row.
  const int row = std::clamp((point->y - kListRowTop) / kListRowH, 0, kListRows - 1);
  std::printf("list pos %d\r\n", row);
  return row;
}

int touchActVrKey(const stTOUCH* point, int) {
  const int col = std::clamp((point->x - VKEY_X) / VKEY_CELL_W, 0, VKEY_COLS - 1);
  const int row = std::clamp((point->y - VKEY_Y) / VKEY_CELL_H, 0, VKEY_ROWS - 1);
  vkeySetCursor(row, col);
  vkeyDraw(uiGetBuffer(), VKEY_X, VKEY_Y);
  uiUpdateScreen();
  const std::uint8_t code = vkeyCode(row, col);
  switch (code) {
    case VKEY_BACKSPACE:
      keypadBufBackspace();
      return 0;
    case VKEY_ACCEPT:
      return TOUCH_VRKEY_ACCEPT;
    case ' ':
      return 0;
    case VKEY_CASE: {
      stSYSTEM* s = systemGet();
      s->keyboardCase = s->keyboardCase ? 0 : 1;
      vkeySetCase(s->keyboardCase);
      return 0;
    }
    default:
      keypadBufAppend(char(code));
      std::printf("t debug %d\r\n", code);
      return code;
  }
}

// ---- calibration screen

namespace {

constexpr int kTargetArm = 5, kTargetOuter = 15, kTargetInner = 14;
constexpr int kFirstTarget = 15, kSecondTargetX = 785, kSecondTargetY = 465;
constexpr int kReopenPauseMs = 300, kSavedPauseMs = 1000, kPollPauseMs = 10;

void drawTarget(int cx, int cy) {
  SDL_Surface* s = uiGetBuffer();
  uiFillRect(s, 0, 0, UI_SCREEN_W, UI_SCREEN_H, uiGetColor565(COLOR_WHITE));
  const std::uint32_t black = uiGetColor565(COLOR_BLACK), red = uiGetColor565(COLOR_RED);
  SDL_drawLine_TG(s, cx - kTargetArm, cy, cx + kTargetArm, cy, black, 0, 0);
  SDL_drawLine_TG(s, cx, cy - kTargetArm, cx, cy + kTargetArm, black, 0, 0);
  SDL_drawCircle_TG(s, cx, cy, kTargetOuter, red, 0, 4);
  SDL_drawCircle_TG(s, cx, cy, kTargetInner, red, 0, 4);
  uiUpdateScreen();
}

// The raw point of the next press; false when ESC or a stop request abandons.
bool waitRawPress(Sample* out) {
  for (;;) {
    if (readSample(out) && out->pressed) return true;
    const int key = eventPump();
    if (key == KEY_ESC || key == EVENT_STOP) return false;
    sleepMs(kPollPauseMs);
  }
}

}  // namespace

int touchCalibrate() {
  const int state = uiGetState();
  // Keys reach only the ESC test while the targets are shown.
  uiSetState(UI_STATE_CAL);
  Sample first{}, second{};
  drawTarget(kFirstTarget, kFirstTarget);
  bool ok = waitRawPress(&first);
  if (ok) {
    std::printf("Left Top touchAvg = %d, %d\n\r", first.x, first.y);
    touchClose();
    touchInit();
    drawTarget(kSecondTargetX, kSecondTargetY);
    sleepMs(kReopenPauseMs);
    ok = waitRawPress(&second);
  }
  uiSetState(state);
  if (!ok) return 0;
  std::printf("Rigth Bottom touchAvg = %d, %d\n\r", second.x, second.y);
  // Two presses too close together would make every later reading divide by
  // (almost) nothing: keep the calibration in use.
  if (!touchCalibrationPlausible(first.x, first.y, second.x, second.y)) {
    std::printf("touch calibration refused\n\r");
    return 0;
  }
  std::int16_t* cal = systemGet()->touchCal;
  cal[0] = first.x;
  cal[1] = first.y;
  cal[2] = second.x;
  cal[3] = second.y;
  systemSave();
  sleepMs(kSavedPauseMs);
  return 1;
}
