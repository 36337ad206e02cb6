// Seam: how the program's 800 x 600 video mode reaches a screen.
//
// Threads: the main thread only (it owns SDL's video). Host: a window, or
// SDL's dummy drivers without a display; the desktop's keyboard and mouse
// stand in for the keys, dial and touch panel; screenshots on request.
// Target: the full-screen frame buffer, no cursor, no screenshots here.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform {

// ---- Starting the video ----

// Prepares SDL's environment; called before SDL is initialised.
// Host: without DISPLAY, picks SDL's dummy video and audio drivers (an
// explicit SDL_VIDEODRIVER or SDL_AUDIODRIVER is kept). Target: nothing.
// Cannot fail.
void displayPrepare();

// The flags for SDL_SetVideoMode.
// Host: SDL_SWSURFACE (a window). Target: full-screen, double-buffered hardware surface.
// Returns the flags; cannot fail.
std::uint32_t displayVideoFlags();

// Whether the mouse cursor stays visible.
// Host: true, for clicking the touch panel. Target: false.
bool displayShowCursor();

// Called once the video mode is set.
// Host: installs the event filter that turns the desktop's keys and mouse into
// the board's key records, dial steps and touches, and prints the key map
// (once per process). Target: nothing. Cannot fail.
void displayStarted();

// ---- Frames and screenshots ----

// Called with the back surface each time a frame reaches the screen.
// Host: writes a PNG under the root's sim/ folder when one was asked for
// (SIGUSR1, or a sim/screenshot.request file); a PNG that cannot be written
// is skipped silently. Target: nothing.
void displayFrameShown(SDL_Surface* back);

// Writes a surface as a PNG file (RGB, 8 bits a channel).
// Target: not available.
// Returns true when the file was written whole; false for a null surface or
// name, a file that cannot be created or a write error (target: always false).
bool displaySavePng(SDL_Surface* surface, const char* file);

}  // namespace platform
