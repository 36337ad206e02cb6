#include "../display.h"

#include <SDL.h>

#include <cstdlib>

namespace platform {

void displayPrepare() {
  // Without a display (tests, CI) SDL runs on its dummy drivers.
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
}

std::uint32_t displayVideoFlags() { return SDL_SWSURFACE; }
bool displayShowCursor() { return true; }

}  // namespace platform
