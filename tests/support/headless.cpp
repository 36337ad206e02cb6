// Headless SDL for tests, whatever the desktop has.
#include "headless.h"

#include "power/powermeter.h"
#include "power/rfsource.h"
#include "power/sensorlink.h"
#include "remote/link.h"

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "analysis/marker.h"
#include "dtf/dtf.h"
#include "device/device.h"
#include "display/chart.h"
#include "display/ui.h"
#include "services/wave.h"

namespace {
std::string _diskAudioFile;
// Milliseconds the disk driver waits per buffer: short, so tests need not
// wait out each sound, and long enough that an idle device writes little.
constexpr const char* kDiskAudioDelayMs = "5";
}  // namespace

void useDiskAudio(const std::string& file) { _diskAudioFile = file; }

void useHeadlessDisplay() {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (_diskAudioFile.empty()) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return;
  }
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", _diskAudioFile.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", kDiskAudioDelayMs, 1);
}

void releaseAnalyzer() {
  dtfStop();  // the DTF worker measures until stopped
  waveFree();
  linkStop();
  pmLinkStop();
  pmRelease();
  rfsourceFreePictures();
  uiRelease();
  chartRelease();
  markerRelease();
  uiFreeSurfaces();
  SDL_Quit();
  devhalClose();
}
