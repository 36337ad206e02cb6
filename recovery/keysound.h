// The key sound of the recovery program's buttons and messages.
#pragma once

// Plays "/korvale/sound/sound_key.wav" without waiting for it; silent where
// the program was built without Qt's multimedia module or has no audio device.
void playKeySound();
