// Seam: shell commands. Commands are built from fixed texts and mapped paths.
#pragma once

#include <string>

namespace platform {

// Runs the command with /bin/sh -c and returns the wait status, as system() does.
int shell(const std::string& command);

}  // namespace platform
