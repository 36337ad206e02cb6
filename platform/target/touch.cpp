// The instrument: /dev/ts is the touch panel's driver.
#include <fcntl.h>
#include <unistd.h>

#include "../touch.h"

namespace platform {

int touchOpen() { return ::open("/dev/ts", O_RDWR | O_NONBLOCK); }

int touchRead(int handle, void* buf, std::size_t count) { return int(::read(handle, buf, count)); }

void touchClose(int handle) { ::close(handle); }

}  // namespace platform
