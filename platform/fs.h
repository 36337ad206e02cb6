// Seam: the size of the file system a path lies on.
//
// Threads: any thread.
// Host: the simulated stick can be given a capacity (sim/usbstick.h); paths
// under /mnt/usb then report it, other paths the host's file system.
// Target: the file system itself.
#pragma once

#include <string>

namespace platform {

// Capacity (blocks x block size) of the file system holding the instrument
// path, from statvfs of the mapped path; 0 when it cannot be examined.
double fsCapacityBytes(const std::string& instrumentPath);

// Free space of that file system, in KiB (free blocks x block
// size / 1024, as statfs gives them); -1 when it cannot be examined.
// Host: a line "INSTRUMENT-PATH KIB" in the root's sim/free_kib sets what a
// path at or under INSTRUMENT-PATH reports (the longest match wins), so tests
// can run the instrument out of room; other paths report the host's.
long long fsFreeKiB(const std::string& instrumentPath);

}  // namespace platform
