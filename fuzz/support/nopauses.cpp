// Pauses that cost nothing on the fuzzing thread. The analyzer's settling,
// drawing and pacing pauses are for hardware and people; the simulated
// instrument needs none, and a fuzz program would spend most of its time
// asleep in them. These definitions take the place of the C library's and
// SDL's (a program's own symbols come before those of its shared libraries).
// Other threads keep their pauses: they are pollers that would spin, unless
// the program marks one (fuzzSkipPausesOnThisThread). Programs whose waits
// count pauses for another thread's answer are built without this file.
#include <atomic>
#include <cerrno>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <SDL.h>

#include "fuzzinput.h"

namespace {
// The main thread's id is the process's, read once: static initialisation
// runs on the main thread, and the sweep's settle asks many times a pass.
const pid_t kMainThread = getpid();
// The thread marked last besides the main one.
std::atomic<pid_t> _marked{0};

bool skips() {
  const pid_t self = gettid();
  return self == kMainThread || self == _marked.load();
}

int pause(const timespec* wanted, timespec* remaining) {
  const int failed = clock_nanosleep(CLOCK_MONOTONIC, 0, wanted, remaining);
  if (failed == 0) return 0;
  errno = failed;
  return -1;
}
}  // namespace

void fuzzSkipPausesOnThisThread() { _marked = gettid(); }

extern "C" int nanosleep(const timespec* wanted, timespec* remaining) {
  if (!skips()) return pause(wanted, remaining);
  if (remaining) *remaining = {};
  sched_yield();
  return 0;
}

extern "C" void SDL_Delay(Uint32 ms) {
  if (skips()) {
    sched_yield();
    return;
  }
  timespec wanted{time_t(ms / 1000), long(ms % 1000) * 1000000L};
  while (pause(&wanted, &wanted) != 0 && errno == EINTR) {
  }
}
