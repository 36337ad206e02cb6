// Seam: the touch panel "/dev/ts" (8-byte samples: int16 pressed flag, raw x,
// raw y, padding).
//
// Threads: the main loop only (moonfish/menu/touch polls it each pass).
// Host: the simulated panel of sim/ (sim::touchPanel().driver()), which the
// left mouse button presses; the handle is a fixed number.
// Target: the panel's driver, opened non-blocking.
#pragma once

#include <cstddef>

namespace platform {

// Opens the panel.
// Host: always succeeds. Target: open("/dev/ts", O_RDWR | O_NONBLOCK).
// Returns a handle (>= 0), or -1 when the panel cannot be opened.
int touchOpen();

// Takes the next sample, without waiting.
// Returns the bytes read (8 while the panel is pressed); -1 when nothing is
// pending, `count` is below a sample or the handle is not open (target:
// read()'s -1 with EAGAIN when nothing is pending).
int touchRead(int handle, void* buf, std::size_t count);

// Closes the panel. Never fails visibly.
void touchClose(int handle);

}  // namespace platform
