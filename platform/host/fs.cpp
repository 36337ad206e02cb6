// Desktop build: the stick is a folder of the root, so its size is the
// simulator's when one was set, else the host file system's.
#include <sys/statvfs.h>

#include <fstream>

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

namespace {

// The simulated free space set for the path, or -1 when none is.
long long simulatedFreeKiB(const std::string& instrumentPath) {
  std::ifstream in(root() + "/sim/free_kib");
  std::string prefix;
  long long kib = 0, found = -1;
  std::size_t best = 0;
  while (in >> prefix >> kib) {
    const bool under = instrumentPath.compare(0, prefix.size(), prefix) == 0 &&
                       (instrumentPath.size() == prefix.size() || instrumentPath[prefix.size()] == '/');
    if (under && prefix.size() >= best) {
      best = prefix.size();
      found = kib;
    }
  }
  return found;
}

}  // namespace

long long fsFreeKiB(const std::string& instrumentPath) {
  const long long simulated = simulatedFreeKiB(instrumentPath);
  if (simulated >= 0) return simulated;
  struct statvfs fs {};
  if (::statvfs(path(instrumentPath).c_str(), &fs) != 0) return -1;
  return static_cast<long long>(fs.f_bfree) * static_cast<long long>(fs.f_frsize / 1024);
}

}  // namespace platform
