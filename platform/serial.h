// Seam: serial ports (PC link, power sensor, USB device port).
//
// Threads: any thread; the host guards its table of open ports with a mutex.
// Host: each port is a pseudo-terminal whose far end is published at the
// port's path in the root, for any serial terminal program.
// Target: the real tty devices.
#pragma once

namespace platform {

// Opens the port named by its instrument path ("/dev/ttyS2", ...).
// Host: makes a new pseudo-terminal, keeps its far end open (so this end never
// reads a hang-up) and publishes it as a symbolic link at the mapped path,
// replacing what was there; of `flags` only O_NONBLOCK is honoured.
// Target: open(instrumentPath, flags).
// Returns a file descriptor for read/write/termios, or -1 when no
// pseudo-terminal could be made or published (target: open() failed).
int serialOpen(const char* instrumentPath, int flags);

// Closes a port from serialOpen (host: and the far end it held; the link
// stays). Never fails visibly.
void serialClose(int fd);

}  // namespace platform
