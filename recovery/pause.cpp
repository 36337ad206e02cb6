/*
 * Sleeps the calling thread for the given time unless a process-wide atomic flag says to skip.
 */
#include "pause.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<bool> skipPauses{false};
}

void recoveryPause(unsigned milliseconds) {
  if (!skipPauses) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void recoverySkipPauses(bool skip) { skipPauses = skip; }
