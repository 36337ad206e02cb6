// Tests that bring the analyzer's screen up in-process run it headless.
#pragma once

// SDL's dummy video and audio drivers, whatever the desktop has.
void useHeadlessDisplay();
// What the teardown of the program releases: bitmaps, surfaces, SDL, the device.
void releaseAnalyzer();
