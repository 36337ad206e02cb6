// Seam: instrument paths. The programs name files as the instrument does
// ("/korvale/...", "/mnt/usb", "/proc/..."); this maps them to this machine.
#pragma once

#include <string>

namespace platform {

// The instrument path as this build reaches it (unchanged on the instrument).
std::string path(const std::string& instrumentPath);
// The folder that stands for "/" ("" on the instrument).
const std::string& root();

}  // namespace platform
