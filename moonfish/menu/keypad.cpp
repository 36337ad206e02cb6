#include "keypad.h"

#include <cstdio>

#include "core/assertion.h"
#include "core/global.h"

namespace {

int _lastBeep = 0;
unsigned _beeps = 0;

}  // namespace

// The key action table and its handlers plug in here; until they exist a
// record is consumed without an action, as a scancode without an entry is.
int keypadProcess(const stKEY* pKey) {
  MF_ASSERT(pKey != nullptr, "pKey", "keypad");
  return 0;
}

// The board's command set has no buzzer command: the pattern is kept for
// whoever reads it (tests, the remote service) and nothing is sent.
void keypadBeep(int n) {
  if (systemGet()->keySound == 0) return;
  _lastBeep = n;
  ++_beeps;
}

int keypadLastBeep() { return _lastBeep; }

unsigned keypadBeepCount() { return _beeps; }
