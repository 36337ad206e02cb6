// Seam: the character device of the RF board ("/dev/kdevice").
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Returns a handle (>= 0), or -1 when the device cannot be opened.
int deviceOpen(const char* path);
// read()/write() with the byte count of the protocol; `capacity` is the size of
// the buffer, which the driver may fill past `count` for some commands.
int deviceRead(int handle, std::uint8_t* buf, std::size_t count, std::size_t capacity);
int deviceWrite(int handle, const std::uint8_t* buf, std::size_t count, std::size_t capacity);
void deviceClose(int handle);

}  // namespace platform
