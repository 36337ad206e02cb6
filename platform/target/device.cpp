// The instrument: /dev/kdevice is the RF board's kernel driver.
#include <fcntl.h>
#include <unistd.h>

#include "../device.h"

namespace platform {

int deviceOpen(const char* devicePath) { return ::open(devicePath, O_RDWR); }

int deviceRead(int handle, std::uint8_t* buf, std::size_t count, std::size_t) {
  return int(::read(handle, buf, count));
}

int deviceWrite(int handle, const std::uint8_t* buf, std::size_t count, std::size_t) {
  return int(::write(handle, buf, count));
}

void deviceClose(int handle) { ::close(handle); }

}  // namespace platform
