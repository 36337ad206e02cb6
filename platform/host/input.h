// Host build only: the desktop's keyboard and mouse stand in for the
// instrument's keys, dial and touch panel.
#pragma once

#include <SDL.h>

namespace platform {

// The SDL event filter the desktop installs once the video mode is set:
// key presses become the board's key records, the mouse wheel dial steps and
// the left button the touch panel. Returns 0 for the events it consumed.
int hostInputFilter(const SDL_Event* event);

// The key map as printed at start.
const char* hostKeyMap();

}  // namespace platform
