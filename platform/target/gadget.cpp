// The instrument: the USB device port is the gadget driver's node.
#include <fcntl.h>
#include <unistd.h>

#include "../gadget.h"

namespace platform {

int gadgetOpen(const char* instrumentPath) { return ::open(instrumentPath, O_RDWR | O_CLOEXEC); }

void gadgetClose(int fd) {
  if (fd >= 0) ::close(fd);
}

void gadgetRelease() {}

}  // namespace platform
