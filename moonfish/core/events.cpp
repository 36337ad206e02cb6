// The event pump hook: set once at start-up, run by modal loops; and the
// request to end the program that they hand back to the main loop.
#include "core/events.h"

#include <atomic>

#include "platform/process.h"

namespace {
std::atomic<EventPumpFn> _pump{nullptr};
std::atomic<bool> _stop{false};
// A stop signal stays raised for the life of the process; it is taken as a
// request once, so that a new instance in the same process can run.
std::atomic<bool> _signalTaken{false};
}  // namespace

void eventSetPump(EventPumpFn pump) { _pump = pump; }

int eventPump() {
  if (eventStopRequested()) return EVENT_STOP;
  const EventPumpFn pump = _pump;
  const int result = pump ? pump() : 0;
  if (result == EVENT_STOP) eventRequestStop();
  return result;
}

void eventRequestStop() { _stop = true; }

bool eventStopRequested() {
  if (platform::stopSignalled() && !_signalTaken.exchange(true)) _stop = true;
  return _stop;
}

void eventClearStop() { _stop = false; }
