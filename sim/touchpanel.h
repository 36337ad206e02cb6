// Simulated resistive touch panel behind /dev/ts.
//
// Try it: `bash scripts/run.sh` and press the left mouse button on the
// window; or `ctest -R 'Input|TouchTaps'` in the build.
//
// Two faces, as every simulated part (see board.h): the driver face hands
// out 8-byte samples (int16 pressed flag, raw x, raw y, padding) while the
// panel is pressed; the control face presses, taps and releases it.
// All calls may come from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace sim {

class TouchPanel;

// Driver face: what /dev/ts hands the programs.
class TouchPanelDriver {
 public:
  TouchPanelDriver(const TouchPanelDriver&) = delete;
  TouchPanelDriver& operator=(const TouchPanelDriver&) = delete;

  // Takes the next sample.
  // Returns the bytes given (8), or -1 when the panel is not touched or
  // `count` is below a sample.
  int read(void* buf, std::size_t count);

 private:
  friend class TouchPanel;
  explicit TouchPanelDriver(TouchPanel& panel) : panel_(panel) {}
  TouchPanel& panel_;
};

// The panel itself; its public calls are the control face. Raw coordinates
// are the panel's own units, before the analyzer's calibration.
class TouchPanel {
 public:
  TouchPanel() = default;
  TouchPanel(const TouchPanel&) = delete;
  TouchPanel& operator=(const TouchPanel&) = delete;

  // The face the host touch seam hands the programs' reads to.
  TouchPanelDriver& driver() { return driver_; }

  // Pressed at a point until release().
  void press(int rawX, int rawY);
  // Pressed for the next `reads` samples, then released by itself.
  void tap(int rawX, int rawY, int reads);
  void release();
  // Taps one after another: each pressed for `reads` samples, then lifted for
  // `gap` samples before the next one begins.
  void queueTap(int rawX, int rawY, int reads, int gap);
  std::size_t pendingTaps();

 private:
  friend class TouchPanelDriver;

  std::mutex mutex_;
  TouchPanelDriver driver_{*this};
  bool pressed_ = false;
  int remaining_ = -1;  // -1: until released
  std::int16_t x_ = 0, y_ = 0;
  struct Tap {
    std::int16_t x, y;
    int reads, gap;
  };
  std::deque<Tap> taps_;
};

}  // namespace sim
