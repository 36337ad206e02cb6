// Seam: how the program's 800 x 600 video mode reaches a screen.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace platform {

// Called before SDL is initialised (the desktop picks headless drivers when it has no display).
void displayPrepare();
// SDL_SetVideoMode flags: full-screen hardware surface on the instrument, a window on a desktop.
std::uint32_t displayVideoFlags();
// The instrument hides the cursor; a desktop keeps it for clicking the touch panel.
bool displayShowCursor();
// Called once the video mode is set: the desktop takes its keyboard and mouse
// as the instrument's keys, dial and touch panel from here on.
void displayStarted();

// Called with the back surface each time a frame reaches the screen (the
// desktop writes a PNG of it when one was asked for).
void displayFrameShown(SDL_Surface* back);
// Writes a surface as a PNG file; false on failure.
bool displaySavePng(SDL_Surface* surface, const char* file);

}  // namespace platform
