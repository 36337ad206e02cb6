// Desktop build: /dev/kdevice is the simulated RF board of sim/.
#include <unistd.h>

#include <cstring>

#include "../device.h"
#include "../paths.h"
#include "handles.h"
#include "sim/instrument.h"

namespace platform {

int deviceOpen(const char* devicePath) {
  // The root's device node stands for the driver being there.
  if (std::strcmp(devicePath, "/dev/kdevice") != 0) return -1;
  if (::access(path(devicePath).c_str(), F_OK) != 0) return -1;
  if (sim::board().faults().deviceMissing) return -1;
  sim::attachRoot(root());
  return kDeviceHandle;
}

int deviceRead(int handle, std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  if (handle != kDeviceHandle) return -1;
  return sim::board().driver().read(buf, count, capacity);
}

int deviceWrite(int handle, const std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  if (handle != kDeviceHandle) return -1;
  return sim::board().driver().write(buf, count, capacity);
}

void deviceClose(int) {}

}  // namespace platform
