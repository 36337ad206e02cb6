// The simulated touch panel: presses and queued taps, read out as samples.
#include "touchpanel.h"

#include <cstring>

namespace sim {

void TouchPanel::press(int rawX, int rawY) {
  std::lock_guard<std::mutex> lock(mutex_);
  pressed_ = true;
  // A negative count switches off the countdown in read(), so a press holds however many reads a
  // tap before it still had left.
  remaining_ = -1;
  x_ = std::int16_t(rawX);
  y_ = std::int16_t(rawY);
}

void TouchPanel::tap(int rawX, int rawY, int reads) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Zero or negative `reads` leaves the panel released at once.
  pressed_ = reads > 0;
  remaining_ = reads;
  x_ = std::int16_t(rawX);
  y_ = std::int16_t(rawY);
}

void TouchPanel::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  pressed_ = false;
}

void TouchPanel::queueTap(int rawX, int rawY, int reads, int gap) {
  std::lock_guard<std::mutex> lock(mutex_);
  taps_.push_back(Tap{std::int16_t(rawX), std::int16_t(rawY), reads, gap});
}

std::size_t TouchPanel::pendingTaps() {
  std::lock_guard<std::mutex> lock(mutex_);
  return taps_.size();
}

int TouchPanelDriver::read(void* buf, std::size_t count) {
  constexpr std::size_t kSample = 8;
  TouchPanel& p = panel_;
  std::lock_guard<std::mutex> lock(p.mutex_);
  if (count < kSample) return -1;
  // Queued taps wait while a direct press or tap holds the panel.
  if (!p.pressed_ && !p.taps_.empty()) {
    TouchPanel::Tap& tap = p.taps_.front();
    if (tap.reads > 0) {
      --tap.reads;
      const std::int16_t sample[4] = {1, tap.x, tap.y, 0};
      std::memcpy(buf, sample, kSample);
      return int(kSample);
    }
    // The first read after the last sample already counts towards the gap: with 2 reads and gap 3
    // the results are 8, 8, -1, -1, -1. Gap 0 still costs one -1.
    if (--tap.gap <= 0) p.taps_.pop_front();
    return -1;
  }
  if (!p.pressed_) return -1;
  const std::int16_t sample[4] = {1, p.x_, p.y_, 0};
  std::memcpy(buf, sample, kSample);
  // The last counted sample is still delivered; the release shows from the next read.
  if (p.remaining_ > 0 && --p.remaining_ == 0) p.pressed_ = false;
  return int(kSample);
}

}  // namespace sim
