// Seam: the USB device port, the instrument seen as a USB device by a PC.
//
// Threads: any thread; the host guards its listening endpoint with a mutex.
// Host: the node is a local packet socket published at the port's mapped path;
// one PC side at a time connects to it (socket(AF_UNIX, SOCK_SEQPACKET) and
// connect), and every write of the instrument reaches it as one whole packet,
// as a gadget node delivers whole transfers.
// Target: the gadget node itself.
#pragma once

namespace platform {

// Opens the port named by its instrument path ("/dev/ZUR-Korvale-Gadget").
// Host: publishes the endpoint on the first call, then takes a waiting PC
// side without blocking. Target: open(instrumentPath, O_RDWR).
// Returns a descriptor for read/write, or -1 when no PC side is there (host)
// or the node cannot be opened (target).
int gadgetOpen(const char* instrumentPath);

// Closes a descriptor from gadgetOpen. Never fails visibly.
void gadgetClose(int fd);

// Host: withdraws the published endpoint (the next gadgetOpen publishes it
// again). Target: nothing.
void gadgetRelease();

}  // namespace platform
