// Both builds: stop signals only raise a flag the main loop polls.
#include <atomic>
#include <csignal>

#include "process.h"

namespace platform {
namespace {
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "flag set from a signal handler");

void onStopSignal(int sig) { g_stopSignal.store(sig); }
}  // namespace

void watchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool stopSignalled() { return g_stopSignal.load() != 0; }

}  // namespace platform
