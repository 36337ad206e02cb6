// Headless SDL for tests, whatever the desktop has.
#include "headless.h"

#include <SDL.h>

#include <cstdlib>

#include "analysis/marker.h"
#include "device/device.h"
#include "display/chart.h"
#include "display/ui.h"

void useHeadlessDisplay() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

void releaseAnalyzer() {
  uiRelease();
  chartRelease();
  markerRelease();
  uiFreeSurfaces();
  SDL_Quit();
  devhalClose();
}
