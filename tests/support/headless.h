// Tests that bring the analyzer's screen up in-process run it headless.
#pragma once

#include <string>

// SDL's dummy video and audio drivers, whatever the desktop has; the audio
// goes to a file instead (SDL's disk driver) after useDiskAudio(file), until
// useDiskAudio("").
void useHeadlessDisplay();
void useDiskAudio(const std::string& file);
// What the teardown of the program releases: bitmaps, surfaces, SDL, the device.
void releaseAnalyzer();
