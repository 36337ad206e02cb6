// Desktop build: mounts go to the fakes of sim/bin, which act in the root:
// a simulated stick's files appear at the mount point, and /proc/mounts
// records it. Nothing is mounted on this machine.
#include <sys/wait.h>

#include <cerrno>

#include "../paths.h"
#include "../shell.h"
#include "../volume.h"

namespace platform {
namespace {

int outcome(int status) { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : EIO; }

}  // namespace

int mountVolume(const std::string& device, const std::string& dir, const std::string& fsType) {
  return outcome(run({"mount", "-t", fsType, "-o", "sync,dirsync", path(device), path(dir)}));
}

int unmountVolume(const std::string& dir) { return outcome(run({"umount", path(dir)})); }

}  // namespace platform
