// Desktop build: a stop signal is the user ending the simulated instrument.
#include "../process.h"

namespace platform {

bool restartAfterTeardown() { return !stopSignalled(); }

}  // namespace platform
