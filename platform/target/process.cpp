// The instrument: every teardown starts the next instance.
#include "../process.h"

namespace platform {

bool restartAfterTeardown() { return true; }

}  // namespace platform
