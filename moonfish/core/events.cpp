// The event pump hook: set once at start-up, run by modal loops.
#include "core/events.h"

#include <atomic>

namespace {
std::atomic<EventPumpFn> _pump{nullptr};
}  // namespace

void eventSetPump(EventPumpFn pump) { _pump = pump; }

int eventPump() {
  const EventPumpFn pump = _pump;
  return pump ? pump() : 0;
}
