// Buzzer patterns: kept for whoever reads them until the sound module plays them.
#include "services/sound.h"

#include "core/global.h"

namespace {
int _lastBeep = 0;
unsigned _beeps = 0;
}  // namespace

// The board's command set has no buzzer command: the pattern is kept for
// whoever reads it (tests, the remote service) and nothing is sent.
void keypadBeep(int n) {
  if (systemGet()->keySound == 0) return;
  _lastBeep = n;
  ++_beeps;
}

int keypadLastBeep() { return _lastBeep; }

unsigned keypadBeepCount() { return _beeps; }
