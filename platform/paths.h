// Seam: instrument paths. The programs name files as the instrument does
// ("/korvale/...", "/mnt/usb", "/proc/..."); this maps them to this machine.
//
// Threads: any thread. Host: the root is chosen once (hostroot.h, else
// MOONFISH_ROOT, else the build's run root) and guarded by a mutex; choose it
// before other threads start using paths. Target: paths are unchanged.
#pragma once

#include <string>

namespace platform {

// The instrument path as this build reaches it.
// Host: the root folder prefixed to an absolute path. Target: unchanged.
// Returns the mapped path; a relative path comes back unchanged. Cannot fail.
std::string path(const std::string& instrumentPath);

// The folder that stands for "/".
// Host: chosen at the first call when no root was set: MOONFISH_ROOT without
// its trailing '/'; one holding characters a shell would read ends the
// process with status 2.
// Returns the folder (target: "").
const std::string& root();

}  // namespace platform
