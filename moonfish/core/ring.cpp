// The byte ring shared by the PC link and the power sensor link.
#include "core/ring.h"

#include <algorithm>

#include "core/assertion.h"

// A size of zero would make the index arithmetic below divide by zero, since positions are taken
// modulo storage_.size().
stRING::stRING(std::size_t size) : storage_(size, 0) { MF_ASSERT(size > 0, "size", "ring"); }

std::uint8_t stRING::push(std::uint8_t byte) { return push(&byte, 1) == 1 ? 0xFF : 0; }

std::size_t stRING::push(const std::uint8_t* bytes, std::size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t stored = std::min(n, storage_.size() - count_);
  // Free space starts count_ places after the oldest byte and wraps: with size 8, head_ 6 and
  // count_ 1, three new bytes land at 7, 0 and 1.
  for (std::size_t i = 0; i < stored; ++i) storage_[(head_ + count_ + i) % storage_.size()] = bytes[i];
  count_ += stored;
  return stored;
}

std::uint8_t stRING::pop() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A stored zero byte gives the same result as an empty ring, so a caller that must tell them
  // apart has to look at count() first.
  if (count_ == 0) return 0;
  const std::uint8_t b = storage_[head_];
  head_ = (head_ + 1) % storage_.size();
  --count_;
  return b;
}

std::uint8_t stRING::peek(std::size_t i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return i < count_ ? storage_[(head_ + i) % storage_.size()] : 0;
}

void stRING::skip(std::size_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without this limit the unsigned count_ would wrap to a huge number when n exceeds it.
  n = std::min(n, count_);
  head_ = (head_ + n) % storage_.size();
  count_ -= n;
}

void stRING::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  count_ = 0;
  std::fill(storage_.begin(), storage_.end(), 0);
}

std::size_t stRING::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

std::vector<std::uint8_t> stRING::snapshot(std::size_t limit) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::uint8_t> out(std::min(limit, count_));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = storage_[(head_ + i) % storage_.size()];
  return out;
}
