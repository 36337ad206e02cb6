// The main loop's event pump for modal code below the app layer: a dialog or
// a calibration that waits keeps the program's events flowing through it.
// The app connects its pump at start-up.
#pragma once

using EventPumpFn = int (*)();
void eventSetPump(EventPumpFn pump);
// Runs the connected pump once: what the pump returns (a key's scancode, a
// dial direction, -1 when the program is to end); 0 when none is connected.
int eventPump();
