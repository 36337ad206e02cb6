// Keys for modal dialogs: the next key or touch, waiting for ESC, and
// dropping what is queued.
#pragma once

// Runs the event pump once: false when it returned ESC or the program is to
// end, else waits 10 ms and returns true.
bool keypadWaitEsc();
// The next key of a modal dialog: scancode, dial direction (press → Enter),
// KEY_NONE, or EVENT_STOP when the program is to end (a quit read here is
// recorded for the main loop; the dialog leaves as on its cancel key); x, y
// receive the touch point (-1 when untouched).
int keypadGetKey(int* x, int* y);
// Drops every queued SDL event, releasing the key records among them; a
// quit among them is recorded for the main loop.
void keypadDiscardEvents();
