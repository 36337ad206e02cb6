// The entry buffer and the hard-key switch.
#include "menu/keybuf.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// 1 while the multiple keys run their hard function; the input box clears it
// for the time a value is typed.
std::uint8_t _hardKeys = 1;

struct EntryBuffer {
  std::array<char, KEYPAD_BUF_MAX + 1> text{};
  std::uint8_t length = 0;
};
EntryBuffer _buf;

}  // namespace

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
