// The engine's waits (settling after FPGA programming, before closing the
// progress dialog). Tests skip them; the program always waits.
#pragma once

void recoveryPause(unsigned milliseconds);
// Whether waits are skipped; false at start.
void recoverySkipPauses(bool skip);
