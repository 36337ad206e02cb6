// The one simulated instrument of the process, and its binding to a root.
#include "instrument.h"

#include "powersensor.h"

namespace sim {

Board& board() {
  static Board instance;
  return instance;
}

TouchPanel& touchPanel() {
  static TouchPanel instance;
  return instance;
}

void attachRoot(const std::string& root) {
  board().setRtcStateFile(root + "/sim/rtc_offset");
  board().setControlFile(root + kDutFile);
  powerSensor().attach(root);
}

}  // namespace sim
