// The key actions: the action table of every scancode, the mode, ESC,
// calibration, system, backlight and soft keys, and the dial. (The entry
// buffer, the dialogs' key reading and the beep live in their own modules.)
#pragma once

#include <cstdint>

#include "device/device.h"
#include "device/keycodes.h"
#include "menu/keybuf.h"
#include "menu/keyread.h"
#include "services/sound.h"

// Mode-key params.
enum { MODE_KEY_VSWR = 0, MODE_KEY_DTF = 1, MODE_KEY_CABLE = 0x20, MODE_KEY_POWER = 0x21 };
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
