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

}  // namespace platform
