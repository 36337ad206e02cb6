// Desktop build: /dev/ts is the simulated touch panel of sim/.
#include "../touch.h"
#include "handles.h"
#include "sim/instrument.h"

namespace platform {

int touchOpen() { return kTouchHandle; }

int touchRead(int handle, void* buf, std::size_t count) {
  if (handle != kTouchHandle) return -1;
  return sim::touchPanel().driver().read(buf, count);
}

void touchClose(int) {}

}  // namespace platform
