// The simulated instrument of one host process: its parts, one instance
// each, that the host implementation of the platform seams talks to.
//
// Each part shows a driver face (driver(): what a seam hands the programs'
// bytes to) and a control face (the part's own calls: for tests, tools and
// the device control file). See board.h for the pattern.
#pragma once

#include <string>

#include "board.h"
#include "touchpanel.h"

namespace sim {

// The RF board behind /dev/kdevice.
Board& board();
// The touch panel behind /dev/ts.
TouchPanel& touchPanel();

// Binds the simulated instrument's own state (battery-backed clock, the
// device control file) to a root.
void attachRoot(const std::string& root);

}  // namespace sim
