// Seam: the character device of the RF board ("/dev/kdevice"), spoken in the
// board's command vocabulary (moonfish/device builds the commands).
//
// Threads: any thread, one call at a time. moonfish/device holds its channel
// lock around every call, since the main loop and the DTF worker both measure.
// Host: the simulated board of sim/ (sim::board().driver()); the handle is a
// fixed number, not a file descriptor. Target: the kernel driver, through
// open/read/write/close.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Opens the board's device read-write.
// Host: only "/dev/kdevice" opens, and only while the root holds dev/kdevice
// and the board's deviceMissing fault is off; each open binds the simulated
// board to the root (battery clock, device control file).
// Target: open(path, O_RDWR) of any path given.
// Returns a handle (>= 0), or -1 when the device cannot be opened.
int deviceOpen(const char* path);

// Sends a read-direction command and takes its answer.
// buf[0] is the command, its parameters follow; `count` is the byte count the
// protocol hands to read() for that command and `capacity` the size of buf,
// which the driver may fill past `count` (clock record, key records,
// register blocks). Target: `capacity` is not passed on; read(handle, buf, count).
// Returns the command's result (a value such as the temperature word, or the
// number of bytes placed after the command); -1 for an unknown command, a
// count the command does not take, a short buffer or a handle not open.
int deviceRead(int handle, std::uint8_t* buf, std::size_t count, std::size_t capacity);

// Sends a write-direction command: buf[0] the command, its parameters after it.
// `count` is the byte count the protocol hands to write(); for some commands
// the driver takes more bytes than that (switch and setup: three), which is
// why `capacity` tells how many the buffer holds.
// Target: `capacity` is not passed on; write(handle, buf, count).
// Returns `count` when the board took the command; 0 when it refused it
// (unknown command, wrong count, short buffer); -1 for a handle not open
// (target: write()'s -1 on any driver error).
int deviceWrite(int handle, const std::uint8_t* buf, std::size_t count, std::size_t capacity);

// Closes the handle. Never fails visibly; the host board keeps its state
// (a later open finds the registers as they were, as the real board does).
void deviceClose(int handle);

}  // namespace platform
