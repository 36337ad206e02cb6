// The resistive touch panel "/dev/ts": reading and calibrating samples, and
// hit-testing the touch regions of the screen.
#pragma once

#include <cstdint>

struct stTOUCH {
  std::int16_t x;
  std::int16_t y;
};

// A rectangle of the screen with its action; borders do not hit.
struct stTOUCHREGION {
  std::int32_t param;
  std::int16_t x, y;
  std::uint16_t w, h;
  int (*action)(const stTOUCH* point, int param);
  void (*pre)();
};

constexpr int TOUCH_REGIONS = 25;
enum {
  TOUCH_SOFTKEY0 = 0,       // 0-5: soft keys
  TOUCH_MODE0 = 6,          // 6-9: mode keys (never hit)
  TOUCH_MARKER = 10,
  TOUCH_KEYBOARD = 11,
  TOUCH_MSGBOX0 = 12,       // 12-17: message box buttons
  TOUCH_SOFTKEY_CODE0 = 18, // 18-23: soft keys as scancodes
  TOUCH_LISTBOX = 24,
};
// Result of an on-screen keyboard touch on the accept key.
constexpr int TOUCH_VRKEY_ACCEPT = 0x211;

int touchInit();
void touchClose();
// 1 touched (point stored), -1 nothing.
int touchRead(stTOUCH* pTouch);
// Calibrated screen point of a raw sample.
stTOUCH touchConvert(std::int16_t rawX, std::int16_t rawY);
bool touchHit(const stTOUCHREGION& region, int px, int py);
const stTOUCHREGION& touchRegion(int index);
// Main loop: result of the hit action or 0.
int touchProcess(int* x, int* y);
// Scancode of the hit message-box button, 0 when none.
int touchProcessMsgBox(int x, int y);
// Scancode of a hit soft key (regions 18-23 by index list), 0 when none.
int touchProcessSoftKeys(int x, int y, const int* regions, int count);
int touchActMarkerMove(const stTOUCH* point, int param);
int touchActListBox(const stTOUCH* point, int param);
int touchActVrKey(const stTOUCH* point, int param);
// The calibration screen; 1 saved, 0 abandoned or refused.
int touchCalibrate();
