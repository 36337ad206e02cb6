// Both builds: stop signals only raise a flag the main loop polls.
#include <csignal>

#include "process.h"

namespace platform {
namespace {
// sig_atomic_t, not an atomic: on the ARMv5 core atomics are library calls,
// which a signal handler must not make.
volatile std::sig_atomic_t g_stopSignal = 0;

void onStopSignal(int sig) { g_stopSignal = sig; }
}  // namespace

void watchStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

bool stopSignalled() { return g_stopSignal != 0; }

}  // namespace platform
