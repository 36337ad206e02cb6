// The instrument: serial ports are its tty devices.
#include <fcntl.h>
#include <unistd.h>

#include "../serial.h"

namespace platform {

int serialOpen(const char* instrumentPath, int flags) { return ::open(instrumentPath, flags); }

void serialClose(int fd) { ::close(fd); }

}  // namespace platform
