// Seam: shell commands. Commands are built from fixed texts and mapped paths.
//
// Threads: the main thread (every caller today). The host's is safe from any
// thread; the target's system() is not required to be.
// Host: the fakes of sim/bin stand in front of the system programs that would
// change this machine, and MOONFISH_ROOT names the root for them.
// Target: the instrument's own programs.
#pragma once

#include <string>

namespace platform {

// Runs the command with /bin/sh -c and waits for it.
// Host: PATH starts with sim/bin, MOONFISH_ROOT is set to the root; other
// variables are passed on. Target: system(command).
// Returns the wait status, as system() does (WEXITSTATUS gives the exit code);
// -1 when the shell could not be started or waited for.
int shell(const std::string& command);

}  // namespace platform
