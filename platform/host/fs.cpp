// Desktop build: the stick is a folder of the root, so its size is the
// simulator's when one was set, else the host file system's.
#include <sys/statvfs.h>

#include "../fs.h"
#include "../paths.h"
#include "sim/usbstick.h"

namespace platform {

double fsCapacityBytes(const std::string& instrumentPath) {
  const std::string stick = "/mnt/usb";
  const bool onStick = instrumentPath.compare(0, stick.size(), stick) == 0 &&
                       (instrumentPath.size() == stick.size() || instrumentPath[stick.size()] == '/');
  const double simulated = onStick ? sim::usbCapacity(root()) : 0;
  if (simulated > 0) return simulated;
  struct statvfs fs {};
  if (::statvfs(path(instrumentPath).c_str(), &fs) != 0) return 0;
  return double(fs.f_blocks) * double(fs.f_frsize);
}

}  // namespace platform
