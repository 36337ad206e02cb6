// Seam: how the process is stopped and restarted.
//
// Host: a stop signal is the user ending the simulated instrument, so no new
// instance follows it. Target: the instrument always starts a new instance.
#pragma once

namespace platform {

// Makes SIGINT and SIGTERM only raise a flag, which the main loop turns into
// its quit event. Threads: the main thread, at start-up. Same on both builds.
// Cannot fail.
void watchStopSignals();

// Whether SIGINT or SIGTERM arrived since watchStopSignals().
// Threads: any thread (an atomic flag). Same on both builds.
bool stopSignalled();

// Whether the teardown starts a new instance of the program.
// Threads: the main thread, in the teardown.
// Host: true unless a stop signal arrived. Target: always true.
bool restartAfterTeardown();

}  // namespace platform
