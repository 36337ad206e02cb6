// stRING: the byte ring that a receiver thread fills and the main thread
// drains (the PC link's ring and the power sensor's ring).
//
// Threads: every operation takes the ring's own lock, so one thread may push
// while another pops, peeks or clears.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class stRING {
 public:
  explicit stRING(std::size_t size);
  stRING(const stRING&) = delete;
  stRING& operator=(const stRING&) = delete;

  // Appends one byte: 0xFF, or 0 without storing when the ring is full.
  std::uint8_t push(std::uint8_t byte);
  // Appends bytes in order; the number stored (the rest did not fit).
  std::size_t push(const std::uint8_t* bytes, std::size_t n);
  // Removes and returns the oldest byte; 0 when empty.
  std::uint8_t pop();
  // The byte i places after the oldest, without removing it (0 beyond count).
  std::uint8_t peek(std::size_t i) const;
  // Removes n bytes (all when n is not below count).
  void skip(std::size_t n);
  // Empties the ring and zeroes its storage.
  void clear();
  std::size_t count() const;
  std::size_t size() const { return storage_.size(); }
  // The held bytes, oldest first (at most `limit`), copied under one lock.
  std::vector<std::uint8_t> snapshot(std::size_t limit = SIZE_MAX) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> storage_;
  std::size_t count_ = 0;
  std::size_t head_ = 0;
};
