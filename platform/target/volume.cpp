// Instrument build: the mount system calls themselves; no mount program and
// no shell sees the label-derived folder name.
#include <sys/mount.h>

#include <cerrno>

#include "../volume.h"

namespace platform {

int mountVolume(const std::string& device, const std::string& dir, const std::string& fsType) {
  return ::mount(device.c_str(), dir.c_str(), fsType.c_str(), MS_SYNCHRONOUS | MS_DIRSYNC, nullptr) == 0 ? 0 : errno;
}

int unmountVolume(const std::string& dir) { return ::umount(dir.c_str()) == 0 ? 0 : errno; }

}  // namespace platform
