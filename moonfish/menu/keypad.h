// Keypad, dial and touch input: the key action table, the hard-key mode, the
// numeric entry buffer, the mode/ESC/calibration/system keys and the dial.
#pragma once

#include <cstdint>

#include "device/device.h"

// Scancodes of the keypad.
enum : std::uint8_t {
  KEY_MODE_VSWR = 0x00,
  KEY_MODE_DTF = 0x01,
  KEY_MODE_CABLE = 0x02,
  KEY_MODE_POWER = 0x03,
  KEY_SYSTEM = 0x04,
  KEY_CAL = 0x10,
  KEY_7 = 0x11,
  KEY_8 = 0x12,
  KEY_9 = 0x13,
  KEY_0 = 0x14,
  KEY_MINUS = 0x20,
  KEY_4 = 0x21,
  KEY_5 = 0x22,
  KEY_6 = 0x23,
  KEY_DOT = 0x24,
  KEY_ENTER = 0x30,
  KEY_1 = 0x31,
  KEY_2 = 0x32,
  KEY_3 = 0x33,
  KEY_ESC = 0x34,
  KEY_STEP_DOWN = 0x40,
  KEY_STEP_UP = 0x41,
  KEY_SOFT5 = 0x42,
  KEY_SOFT4 = 0x43,
  KEY_SOFT3 = 0x44,
  KEY_SOFT2 = 0x50,
  KEY_SOFT1 = 0x51,
  KEY_SOFT0 = 0x52,
};
// The dial's press code; modal dialogs take it as Enter.
constexpr std::uint8_t DIAL_PRESS = 0x0D;
// keypadGetKey with nothing queued.
constexpr int KEY_NONE = 1;
// Mode-key params.
enum { MODE_KEY_VSWR = 0, MODE_KEY_DTF = 1, MODE_KEY_CABLE = 0x20, MODE_KEY_POWER = 0x21 };
// Entry buffer: characters it holds besides the terminator.
constexpr int KEYPAD_BUF_MAX = 15;
// Beep patterns of the board's buzzer.
enum { BEEP_QUEUE = 2, BEEP_REFUSE = 8 };
// The error-script text queued when a key is refused.
constexpr int TEXT_KEY_REFUSED = 329;

struct stKEYACTION {
  std::int32_t multiple;
  std::int32_t param;
  int (*Exec)(const stKEY* key, int param);
  int (*ExecMultiple)(const stKEY* key, int param);
  void (*pre)();
};

int keypadInit();
// Handles one key or dial record from the board; returns the action's result.
int keypadProcess(const stKEY* pKey);
int keypadPushKey(const stKEY* pKey);
int keypadMoveDial(const stKEY* pKey);
const stKEYACTION& keypadAction(std::uint8_t scancode);

int keypadActSoftKey(const stKEY* key, int index);
int keypadActMode(const stKEY* key, int mode);
int keypadActEsc(const stKEY* key, int param);
int keypadActLight(const stKEY* key, int param);
int keypadActCal(const stKEY* key, int param);
int keypadActSystem(const stKEY* key, int param);

void keypadHardKeysOn();
void keypadHardKeysOff();
bool keypadHardKeys();

// Entry buffer: appends return 1, or -1 when the buffer is full.
int keypadBufAppend(char c);
void keypadBufSet(const char* text);
void keypadBufBackspace();
void keypadBufClear();
// The typed text; nullptr when empty.
const char* keypadBufGet();
int keypadBufLength();

// Sends buzzer pattern n when key sound is on.
void keypadBeep(int n);
// The last pattern sent and how many were sent (tests, the remote service).
int keypadLastBeep();
unsigned keypadBeepCount();
// Runs the event pump once: false when it returned ESC, else waits 10 ms and returns true.
bool keypadWaitEsc();
// The next key of a modal dialog: scancode, dial direction (press → Enter) or
// KEY_NONE; x, y receive the touch point (-1 when untouched).
int keypadGetKey(int* x, int* y);
// Drops every queued SDL event, releasing the key records among them.
void keypadDiscardEvents();
