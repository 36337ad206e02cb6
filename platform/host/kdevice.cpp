// Desktop build: the recovery board of sim/ stands behind /dev/kdevice and
// the keypad's input device.
#include "../kdevice.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../paths.h"
#include "sim/recoveryboard.h"

namespace platform {

namespace {

// Answers the recovery program's driver and keypad calls from one simulated board. An open
// succeeds when the name is the expected one, its node exists under the root and the board's fault
// switches do not hide it; otherwise errno is ENOENT, as for a missing device. Later calls accept
// only the handle of their own device.
constexpr int kKdeviceHandle = 77;
constexpr int kKeypadHandle = 78;

bool present(const char* want, const char* given) {
  return std::strcmp(want, given) == 0 && ::access(path(given).c_str(), F_OK) == 0;
}

}  // namespace

int kdeviceOpen(const char* devicePath) {
  if (!present("/dev/kdevice", devicePath) || sim::recoveryBoard().faults().deviceMissing) {
    errno = ENOENT;
    return -1;
  }
  return kKdeviceHandle;
}

int kdeviceRead(int handle, std::uint8_t* buf, std::size_t count) {
  if (handle != kKdeviceHandle) return -1;
  return sim::recoveryBoard().driver().read(buf, count);
}

int kdeviceWrite(int handle, const std::uint8_t* buf, std::size_t count) {
  if (handle != kKdeviceHandle) return -1;
  return sim::recoveryBoard().driver().write(buf, count);
}

void kdeviceClose(int) {}

int keypadOpen(const char* devicePath) {
  if (!present("/dev/input/event1", devicePath) || sim::recoveryBoard().faults().keypadMissing) {
    errno = ENOENT;
    return -1;
  }
  return kKeypadHandle;
}

bool keypadSetKeycode(int handle, unsigned scancode, unsigned keycode) {
  // The handle is tested first, so a wrong one never reaches the board; a refusal by the board
  // gives the same EINVAL.
  if (handle != kKeypadHandle || !sim::recoveryBoard().setKeycode(scancode, keycode)) {
    errno = EINVAL;
    return false;
  }
  return true;
}

void keypadClose(int) {}

}  // namespace platform
