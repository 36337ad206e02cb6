// The instrument: the recovery generation's kernel driver and the keypad's
// input device.
#include "../kdevice.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

// O_NONBLOCK makes a read() with nothing pending return -1 with EAGAIN instead of stalling the
// caller, where the driver honours it.
int kdeviceOpen(const char* path) { return ::open(path, O_RDWR | O_NONBLOCK); }

int kdeviceRead(int handle, std::uint8_t* buf, std::size_t count) {
  return int(::read(handle, buf, count));
}

int kdeviceWrite(int handle, const std::uint8_t* buf, std::size_t count) {
  return int(::write(handle, buf, count));
}

void kdeviceClose(int handle) { ::close(handle); }

int keypadOpen(const char* path) { return ::open(path, O_RDONLY | O_NONBLOCK); }

bool keypadSetKeycode(int handle, unsigned scancode, unsigned keycode) {
  // The request passes one pointer to two unsigned ints: the scancode must come first and the key
  // code second, or the wrong key is mapped.
  unsigned int codes[2] = {scancode, keycode};
  return ::ioctl(handle, EVIOCSKEYCODE, codes) == 0;
}

void keypadClose(int handle) { ::close(handle); }

}  // namespace platform
