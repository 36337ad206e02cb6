// Desktop build: the cut point counter behind the power-cut harness.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../powercut.h"

namespace platform {

namespace {

// Numbers the write steps and ends the process at a chosen one, so a run can be cut at a
// repeatable point. The cut point comes from the environment at the first step, or from
// powerCutArm().
constexpr const char* kCutVariable = "MOONFISH_POWER_CUT";
constexpr const char* kLogVariable = "MOONFISH_POWER_CUT_LOG";

std::atomic<long> g_steps{0};
// 0 means no cut: steps count from 1 and so never match it.
std::atomic<long> g_cutAt{0};
std::once_flag g_fromEnvironment;

void readEnvironment() {
  const char* text = std::getenv(kCutVariable);
  if (!text || !*text) return;
  char* end = nullptr;
  const long step = std::strtol(text, &end, 10);
  if (*end == '\0' && step > 0) g_cutAt = step;
}

// One line per step, written by a single unbuffered call so a cut cannot split it.
void logStep(long step, const char* what) {
  const char* file = std::getenv(kLogVariable);
  if (!file || !*file) return;
  const int fd = ::open(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[256];
  const int n = std::snprintf(line, sizeof line, "%ld %s\n", step, what);
  if (n > 0) (void)!::write(fd, line, std::size_t(n) < sizeof line ? std::size_t(n) : sizeof line - 1);
  ::close(fd);
}

}  // namespace

void writeStep(const char* what) {
  std::call_once(g_fromEnvironment, readEnvironment);
  const long step = ++g_steps;
  logStep(step, what);
  // The step is logged before this, so the log includes the one cut. _exit skips exit handlers and
  // stdio flushing, so buffered data is lost.
  if (step == g_cutAt.load()) ::_exit(kPowerCutExitStatus);
}

void powerCutArm(long step) {
  // Uses up the once flag, so a later writeStep() cannot replace the armed value with the
  // environment's.
  std::call_once(g_fromEnvironment, [] {});
  g_steps = 0;
  g_cutAt = step > 0 ? step : 0;
}

long powerCutSteps() { return g_steps.load(); }

}  // namespace platform
