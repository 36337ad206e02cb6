// Seam: the touch panel "/dev/ts" (8-byte samples).
#pragma once

#include <cstddef>

namespace platform {

int touchOpen();  // handle, or -1
int touchRead(int handle, void* buf, std::size_t count);  // bytes, or -1 when nothing is pending
void touchClose(int handle);

}  // namespace platform
