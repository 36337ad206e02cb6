// Seam: power cuts at the writes of persistent files. Every write, sync,
// rename, truncation or removal of a file that outlives a power-off is one
// step; the desktop build can end the process at a chosen step, as a flat
// battery would.
//
// Threads: any thread.
// Host: MOONFISH_POWER_CUT=K arms a cut at the K-th step of the process (or
// powerCutArm). MOONFISH_POWER_CUT_LOG=FILE appends "N WHAT" for every step
// taken, unbuffered, so a run that ends either way leaves its count.
// Target: no step is counted and nothing ever ends the process.
#pragma once

namespace platform {

// The exit status of a process ended by the armed cut.
constexpr int kPowerCutExitStatus = 86;

// Called just before a step. At the armed step the process ends at once
// (_exit(kPowerCutExitStatus)): the step and everything after it never reach
// the file system, and no buffer is flushed.
void writeStep(const char* what);

// Arms a cut at the step-th step from now; 0 disarms. Resets the count.
void powerCutArm(long step);

// Steps taken since the process started or powerCutArm was last called.
long powerCutSteps();

}  // namespace platform
