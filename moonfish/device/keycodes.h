// Scancodes of the board's key records: the keypad, the soft keys and the dial press.
#pragma once

#include <cstdint>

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
