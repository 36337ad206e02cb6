// The instrument: statvfs of the path itself.
#include <sys/statvfs.h>

#include "../fs.h"

namespace platform {

// Gives 0 when statvfs fails, whereas fsFreeKiB gives -1, so its callers can tell a failure from a
// full disk.
double fsCapacityBytes(const std::string& instrumentPath) {
  struct statvfs fs {};
  if (::statvfs(instrumentPath.c_str(), &fs) != 0) return 0;
  return double(fs.f_blocks) * double(fs.f_frsize);
}

long long fsFreeKiB(const std::string& instrumentPath) {
  struct statvfs fs {};
  if (::statvfs(instrumentPath.c_str(), &fs) != 0) return -1;
  // With 4096-byte fragments, 1000 free blocks give 1000 * 4 = 4000 KiB.
  return static_cast<long long>(fs.f_bfree) * static_cast<long long>(fs.f_frsize / 1024);
}

}  // namespace platform
