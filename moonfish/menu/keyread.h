// Keys for modal dialogs: the next key or touch, waiting for ESC, and
// dropping what is queued.
#pragma once

// Runs the event pump once: false when it returned ESC, else waits 10 ms and returns true.
bool keypadWaitEsc();
// The next key of a modal dialog: scancode, dial direction (press → Enter) or
// KEY_NONE; x, y receive the touch point (-1 when untouched).
int keypadGetKey(int* x, int* y);
// Drops every queued SDL event, releasing the key records among them.
void keypadDiscardEvents();
