// The power sensor's side of its serial port for the fuzz programs: every
// calibration packet request ("[D]") the analyzer sends is answered with the
// next 64 bytes of the tables it was given, framed as the sensor frames
// them, and pushed into the receive ring as the reader thread does. Past the
// end of the tables it answers with zeros, so a download always ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "fuzzinput.h"

class FuzzSensor {
 public:
  // Started on the first call (the analyzer must be booted).
  static FuzzSensor& get();
  ~FuzzSensor();
  // The tables of the next download; requests served so far are forgotten.
  void setTables(const std::uint8_t* data, std::size_t size);
  // Calibration packets served since setTables.
  std::size_t served() const { return served_; }

 private:
  FuzzSensor();
  void serve();
  void answer();
  FuzzPortEnd port_;
  std::mutex mutex_;
  std::vector<std::uint8_t> tables_;
  std::size_t next_ = 0;
  std::atomic<std::size_t> served_{0};
  std::vector<std::uint8_t> heard_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
