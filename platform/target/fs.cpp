// The instrument: statvfs of the path itself.
#include <sys/statvfs.h>

#include "../fs.h"

namespace platform {

double fsCapacityBytes(const std::string& instrumentPath) {
  struct statvfs fs {};
  if (::statvfs(instrumentPath.c_str(), &fs) != 0) return 0;
  return double(fs.f_blocks) * double(fs.f_frsize);
}

}  // namespace platform
