/*
 * A background thread polls the port, gathers what arrives in heard_, and has answer() push one
 * framed packet for each complete request found there. setTables() and the thread share the
 * tables, the read position and heard_ under mutex_; served_ and stop_ are atomics, so they are
 * read without it.
 */
#include "fakesensor.h"

#include <poll.h>

#include <algorithm>
#include <cstring>

#include "power/powermeter.h"
#include "power/sensorlink.h"

namespace {

constexpr int kListenMs = 5;
// A packet request and a packet begin alike.
const std::uint8_t kRequest[] = {'[', 'D', ']'};
const std::uint8_t kPacketEnd[] = {'[', 'E', ']'};

}  // namespace

FuzzSensor& FuzzSensor::get() {
  static FuzzSensor sensor;
  return sensor;
}

// thread_ is the last member declared, so all that serve() touches is constructed before it
// starts.
FuzzSensor::FuzzSensor() : port_(PM_SERIAL_PORT), thread_([this] { serve(); }) {}

FuzzSensor::~FuzzSensor() {
  stop_ = true;
  thread_.join();
}

void FuzzSensor::setTables(const std::uint8_t* data, std::size_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  tables_.assign(data, data + size);
  next_ = 0;
  served_ = 0;
  heard_.clear();
  port_.drain();
}

void FuzzSensor::serve() {
  while (!stop_) {
    pollfd in{port_.fd(), POLLIN, 0};
    if (::poll(&in, 1, kListenMs) <= 0) continue;
    // Locked before the port is read, so that setTables() cannot swap the tables between reading a
    // request and answering it.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::vector<std::uint8_t> bytes = port_.drain();
    heard_.insert(heard_.end(), bytes.begin(), bytes.end());
    for (;;) {
      const auto at = std::search(heard_.begin(), heard_.end(), std::begin(kRequest), std::end(kRequest));
      if (at == heard_.end()) break;
      heard_.erase(heard_.begin(), at + long(sizeof kRequest));
      answer();
    }
    // A request may straddle two reads: keep its possible beginning.
    if (heard_.size() >= sizeof kRequest) heard_.erase(heard_.begin(), heard_.end() - long(sizeof kRequest - 1));
  }
}

void FuzzSensor::answer() {
  std::vector<std::uint8_t> packet(std::begin(kRequest), std::end(kRequest));
  // With 100 bytes of tables, the second packet carries 36 bytes and 28 zeros; from then on the
  // clamp makes n 0.
  const std::size_t from = std::min(next_, tables_.size());
  const std::size_t n = std::min(PM_CAL_PACKET, tables_.size() - from);
  packet.insert(packet.end(), tables_.begin() + long(from), tables_.begin() + long(from + n));
  packet.resize(sizeof kRequest + PM_CAL_PACKET, 0);
  packet.insert(packet.end(), std::begin(kPacketEnd), std::end(kPacketEnd));
  next_ += PM_CAL_PACKET;
  ++served_;
  pmRingPush(packet.data(), packet.size());
}
