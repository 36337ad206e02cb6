// Both builds: the parts of the hot-plug listener that do not depend on
// where its messages come from.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "hotplug.h"

namespace platform {

HotplugSocket::~HotplugSocket() { close(); }

void HotplugSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int HotplugSocket::waitReadable(int timeoutMs) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  pollfd waiting{fd_, POLLIN, 0};
  const int ready = ::poll(&waiting, 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  return ready > 0 ? 1 : 0;
}

}  // namespace platform
