// Desktop build: the video mode is a window, or SDL's dummy drivers without a display.
#include "../display.h"

#include <SDL.h>

#include <cstdlib>

namespace platform {

void displayPrepare() {
  // Tests and CI have no display.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
}

std::uint32_t displayVideoFlags() { return SDL_SWSURFACE; }
bool displayShowCursor() { return true; }

}  // namespace platform
