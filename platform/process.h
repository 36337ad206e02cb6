// Seam: how the process is stopped and restarted.
#pragma once

namespace platform {

// SIGINT and SIGTERM only raise a flag; the main loop turns it into its quit event.
void watchStopSignals();
bool stopSignalled();
// Whether the teardown starts a new instance. On a desktop a stop signal is
// the user ending the simulated instrument, so no new instance follows it.
bool restartAfterTeardown();

}  // namespace platform
