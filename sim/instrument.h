// The simulated instrument of one host process: the RF board and the touch
// panel that the host implementation of the platform seams talks to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "board.h"

namespace sim {

// Resistive panel: while pressed every read gives one 8-byte sample
// (int16 pressed flag, raw x, raw y, padding); released, reads find nothing.
class TouchPanel {
 public:
  void press(int rawX, int rawY);
  // Pressed for the next `reads` samples, then released by itself.
  void tap(int rawX, int rawY, int reads);
  void release();
  // Taps one after another: each pressed for `reads` samples, then lifted for
  // `gap` samples before the next one begins.
  void queueTap(int rawX, int rawY, int reads, int gap);
  std::size_t pendingTaps();
  // Returns the bytes given (8), or -1 when the panel is not touched.
  int read(void* buf, std::size_t count);

 private:
  std::mutex mutex_;
  bool pressed_ = false;
  int remaining_ = -1;  // -1: until released
  std::int16_t x_ = 0, y_ = 0;
  struct Tap {
    std::int16_t x, y;
    int reads, gap;
  };
  std::deque<Tap> taps_;
};

Board& board();
TouchPanel& touchPanel();

// Binds the simulated instrument's own state (battery-backed clock, the
// device control file) to a root.
void attachRoot(const std::string& root);

}  // namespace sim
