// The buzzer patterns of keys, refusals and queued messages.
#pragma once

// Beep patterns of the board's buzzer.
enum { BEEP_QUEUE = 2, BEEP_REFUSE = 8 };

// Sends buzzer pattern n when key sound is on.
void keypadBeep(int n);
// The last pattern sent and how many were sent (tests, the remote service).
int keypadLastBeep();
unsigned keypadBeepCount();
