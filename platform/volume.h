// Seam: mounting file systems, as the recovery program mounts USB sticks
// under /data.
//
// Threads: any thread.
// Host: the fakes `mount` and `umount` of sim/bin, acting in the root (a
// simulated stick's files appear at the mount point).
// Target: the mount(2) and umount(2) system calls.
#pragma once

#include <string>

namespace platform {

// Mounts `device` (an instrument path) of type fsType at `dir` with
// synchronous writes, so a stick pulled without warning keeps what was written.
// Returns 0, or an errno value (host: EIO when the fake refuses).
int mountVolume(const std::string& device, const std::string& dir, const std::string& fsType);

// Unmounts `dir` (an instrument path). Returns 0 or an errno value.
int unmountVolume(const std::string& dir);

}  // namespace platform
