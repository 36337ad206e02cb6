// The instrument: the full-screen frame buffer, without cursor or screenshots.
#include <SDL.h>

#include "../display.h"

namespace platform {

void displayPrepare() {}
std::uint32_t displayVideoFlags() { return SDL_FULLSCREEN | SDL_DOUBLEBUF | SDL_HWSURFACE; }
bool displayShowCursor() { return false; }
void displayStarted() {}
void displayFrameShown(SDL_Surface*) {}
bool displaySavePng(SDL_Surface*, const char*) { return false; }

}  // namespace platform
