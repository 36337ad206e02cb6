// The main loop's event pump for modal code below the app layer: a dialog or
// a calibration that waits keeps the program's events flowing through it.
// The app connects its pump at start-up. A request to end the program that
// the pump meets is recorded here, so that every modal loop on the way back
// to the main loop leaves at once and the main loop ends through its quit
// path; nothing is released while modal code still runs.
#pragma once

// What the pump returns when the program is to end.
constexpr int EVENT_STOP = -1;

using EventPumpFn = int (*)();
void eventSetPump(EventPumpFn pump);
// Runs the connected pump once: what the pump returns (a key's scancode, a
// dial direction, EVENT_STOP when the program is to end); 0 when none is
// connected. While a stop is requested it returns EVENT_STOP at once,
// without running the pump.
int eventPump();

// The stop request: recorded by the pump (the desktop's quit, a keyboard on
// the board) or by a dialog that read the quit event; a stop signal counts
// as one from the moment it is raised.
void eventRequestStop();
bool eventStopRequested();
// A new instance of the program starts without one.
void eventClearStop();
