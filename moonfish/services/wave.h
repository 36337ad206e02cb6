// WAV sounds through SDL audio: the key click, the error sound, the
// start-up sound and the limit alarm, loaded once and played from memory.
#pragma once

#include <cstdint>

constexpr int WAVE_SLOTS = 15;
enum { WAVE_KEY = 0, WAVE_ERROR = 1, WAVE_LOGO = 2, WAVE_LIMIT = 3 };
enum { WAVE_SYNC = 0, WAVE_ASYNC = 1 };

// Loads the four sounds into slots 0-3; 1, or -1 at the first file that
// cannot be loaded ("Couldn't load %s: %s\n").
int waveInit();
// Loads any WAV file into a slot below WAVE_SLOTS; 1 / -1.
int waveLoad(int slot, const char* instrumentPath);
// Plays a loaded slot when key sound is on. A sound still playing stops and
// the new one starts from its beginning. Synchronous plays return when the
// sound has ended. 1 (also with key sound off or an empty slot), -1 when
// the audio device cannot be opened ("Couldn't open audio: %s\n").
int wavePlay(int slot, int async);
// Waits for a running sound to end and closes the device (teardown, tests).
void waveWait();
// Stops any sound, closes the device and frees every slot.
void waveFree();

// What the player has done since start (tests, diagnostics): the slot
// played last (-1 none) and the number of plays that reached the device.
int waveLastPlayed();
unsigned wavePlayCount();
