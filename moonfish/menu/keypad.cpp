#include "keypad.h"

#include <SDL.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/assertion.h"
#include "core/global.h"
#include "core/mainloop.h"
#include "core/timing.h"
#include "device/device.h"
#include "menu/touch.h"

namespace {

constexpr int kWaitEscPauseMs = 10;

int _lastBeep = 0;
unsigned _beeps = 0;

// 1 while the multiple keys run their hard function; the input box clears it
// for the time a value is typed.
std::uint8_t _hardKeys = 1;

struct EntryBuffer {
  std::array<char, 2 * (KEYPAD_BUF_MAX + 1)> text{};
  std::uint8_t length = 0;
};
EntryBuffer _buf;

// Key records own their stKEY on the heap; whatever else is queued is dropped.
void releaseEvent(const SDL_Event& event) {
  if (event.type == SDL_USEREVENT && event.user.code == KEY_EVENT_CODE)
    std::unique_ptr<stKEY> key(static_cast<stKEY*>(event.user.data1));
}

}  // namespace

void keypadDiscardEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) releaseEvent(event);
}

// The key action table and its handlers plug in here; until they exist a
// record is consumed without an action, as a scancode without an entry is.
int keypadProcess(const stKEY* pKey) {
  MF_ASSERT(pKey != nullptr, "pKey", "keypad");
  return 0;
}

void keypadHardKeysOn() { _hardKeys = 1; }
void keypadHardKeysOff() { _hardKeys = 0; }
bool keypadHardKeys() { return _hardKeys != 0; }

int keypadBufAppend(char c) {
  if (_buf.length >= KEYPAD_BUF_MAX) return -1;
  _buf.text[_buf.length++] = c;
  _buf.text[_buf.length] = '\0';
  return 1;
}

void keypadBufSet(const char* text) {
  keypadBufClear();
  if (text == nullptr) return;
  const std::size_t n = strnlen(text, KEYPAD_BUF_MAX);
  std::memcpy(_buf.text.data(), text, n);
  _buf.length = static_cast<std::uint8_t>(n);
}

void keypadBufBackspace() {
  if (_buf.length == 0) return;
  _buf.text[--_buf.length] = '\0';
}

void keypadBufClear() { _buf = EntryBuffer{}; }

const char* keypadBufGet() { return _buf.length == 0 ? nullptr : _buf.text.data(); }

int keypadBufLength() { return _buf.length; }

// The board's command set has no buzzer command: the pattern is kept for
// whoever reads it (tests, the remote service) and nothing is sent.
void keypadBeep(int n) {
  if (systemGet()->keySound == 0) return;
  _lastBeep = n;
  ++_beeps;
}

int keypadLastBeep() { return _lastBeep; }

unsigned keypadBeepCount() { return _beeps; }

bool keypadWaitEsc() {
  if (mainProcessEvent() == KEY_ESC) return false;
  sleepMs(kWaitEscPauseMs);
  return true;
}

namespace {

int keyOfRecord(const stKEY& key) {
  if (key.kind != KEY_KIND_DIAL) return key.scancode;
  return key.dialDirection == DIAL_PRESS ? int{KEY_ENTER} : int{key.dialDirection};
}

void readTouchPoint(int* x, int* y) {
  stTOUCH point{};
  const bool touched = touchRead(&point) == 1;
  if (x) *x = touched ? point.x : -1;
  if (y) *y = touched ? point.y : -1;
}

}  // namespace

int keypadGetKey(int* x, int* y) {
  if (devhalIsOpen()) devhalReadKey();
  readTouchPoint(x, y);
  int result = KEY_NONE;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type != SDL_USEREVENT || event.user.code != KEY_EVENT_CODE) continue;
    std::unique_ptr<stKEY> key(static_cast<stKEY*>(event.user.data1));
    if (!key) continue;
    result = keyOfRecord(*key);
    break;
  }
  keypadDiscardEvents();
  return result;
}
