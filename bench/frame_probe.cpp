// Boots the analyzer headless, sets up one screen, lets its sweeps settle,
// then composes frames through benchComposeFrame, the function
// scripts/bench.sh counts instructions in (callgrind, the simulator's device
// reads and writes left out).
//   frame_probe SCREEN FRAMES [PNG-NAME]
// SCREEN: reflection (six markers and a limit line), smith, dtf, msgbox.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "analysis/limit.h"
#include "analysis/marker.h"
#include "core/global.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/frame.h"
#include "menu/msgbox.h"
#include "support/scenario.h"

namespace {

constexpr int kSettlePasses = 12;
constexpr int kMarkers = 6;
bool _withBox = false;

void sixMarkersAndLimit() {
  const double start = double(vswrGet()->start) / 1e6, stop = double(vswrGet()->stop) / 1e6;
  for (int n = 0; n < kMarkers; ++n) {
    markerSelect(n);
    markerOn(1);
    markerSetFreq(float(start + (stop - start) * (n + 1) / (kMarkers + 1)));
  }
  vswrSetUpperLimit(1.5);
  vswrSetLimitOn(true);
}

bool setUp(const std::string& screen) {
  if (screen == "reflection") sixMarkersAndLimit();
  else if (screen == "smith") statusGet()->smithView = 1;
  else if (screen == "dtf") uiSetObject(OBJECT_DTF);
  else if (screen == "msgbox") _withBox = true;
  else return false;
  return true;
}

}  // namespace

extern "C" __attribute__((noinline)) void benchComposeFrame() {
  uiDrawAllObject();
  if (_withBox)
    msgboxDraw(MSGBOX_COMMON, 0, uiGetBuffer(), 250, 160, "Information", "Sweeping, please wait.", "", 0);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: frame_probe SCREEN FRAMES [PNG-NAME]\n");
    return 2;
  }
  Scenario s;
  if (!s.booted()) {
    std::fprintf(stderr, "start-up failed\n%s", s.console().c_str());
    return 1;
  }
  if (!setUp(argv[1])) {
    std::fprintf(stderr, "unknown screen %s\n", argv[1]);
    return 2;
  }
  s.passes(kSettlePasses);
  const int frames = std::atoi(argv[2]);
  for (int i = 0; i < frames; ++i) benchComposeFrame();
  if (argc > 3) std::printf("%s\n", s.png(argv[3]).c_str());
  return 0;
}
