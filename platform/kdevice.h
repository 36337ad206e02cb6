// Seam: the recovery program's "/dev/kdevice" (the newer board generation,
// whose command set differs from the analyzer's, see platform/device.h) and
// the keypad input device whose key map it sets.
//
// Threads: any thread; the recovery program serialises device calls itself.
// Host: the simulated recovery board of sim/recoveryboard.h; handles are
// fixed numbers, not file descriptors. Target: open/read/write/ioctl.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Opens the device read-write, non-blocking.
// Host: only "/dev/kdevice" opens, while the root holds dev/kdevice and the
// board's deviceMissing fault is off. Returns a handle >= 0, or -1 with errno set.
int kdeviceOpen(const char* path);
// One read() of `count` bytes; buf[0] is the command, the request follows.
// Returns the driver's result (-1 on error).
int kdeviceRead(int handle, std::uint8_t* buf, std::size_t count);
// One write() of `count` bytes. Returns the driver's result (-1 on error).
int kdeviceWrite(int handle, const std::uint8_t* buf, std::size_t count);
void kdeviceClose(int handle);

// Opens the keypad input device read-only, non-blocking.
// Host: "/dev/input/event1" while the root holds it and the board's
// keypadMissing fault is off. Returns a handle >= 0, or -1 with errno set.
int keypadOpen(const char* path);
// EVIOCSKEYCODE: maps a scancode to a Linux key code.
// Returns false with errno set when the driver refuses.
bool keypadSetKeycode(int handle, unsigned scancode, unsigned keycode);
void keypadClose(int handle);

}  // namespace platform
