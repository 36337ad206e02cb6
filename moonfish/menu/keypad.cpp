#include "keypad.h"

#include "core/assertion.h"

// The key action table and its handlers plug in here; until they exist a
// record is consumed without an action, as a scancode without an entry is.
int keypadProcess(const stKEY* pKey) {
  MF_ASSERT(pKey != nullptr, "pKey", "keypad");
  return 0;
}
