// Seam: shell commands. Commands are built from fixed texts and mapped paths.
//
// Threads: the main thread (every caller today). The host's is safe from any
// thread; the target's system() is not required to be.
// Host: the fakes of sim/bin stand in front of the system programs that would
// change this machine, and MOONFISH_ROOT names the root for them.
// Target: the instrument's own programs.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Runs the command with /bin/sh -c and waits for it.
// Host: PATH starts with sim/bin, MOONFISH_ROOT is set to the root; other
// variables are passed on. Target: system(command).
// Returns the wait status, as system() does (WEXITSTATUS gives the exit code);
// -1 when the shell could not be started or waited for.
int shell(const std::string& command);

// Runs a program with this argument list and waits for it; no shell reads
// the arguments, so a file name reaches the program as one argument whatever
// it holds. argv[0] is looked up in PATH (host: sim/bin first, MOONFISH_ROOT
// set, as for shell()).
// Returns the wait status as shell() does; -1 when argv is empty or the
// program could not be started or waited for.
int run(const std::vector<std::string>& argv);

}  // namespace platform
