// Headless SDL for tests, whatever the desktop has.
#include "headless.h"

#include "power/powermeter.h"
#include "power/rfsource.h"
#include "power/sensorlink.h"

#include <SDL.h>

#include <cstdlib>

#include "device/device.h"
#include "display/chart.h"
#include "display/ui.h"

void useHeadlessDisplay() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
}

void releaseAnalyzer() {
  pmLinkStop();
  pmRelease();
  rfsourceFreePictures();
  uiRelease();
  chartRelease();
  uiFreeSurfaces();
  SDL_Quit();
  devhalClose();
}
