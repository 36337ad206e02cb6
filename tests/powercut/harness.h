// The power-cut matrix: a write run again and again in a child process with
// the cut armed at step 1, 2, ... until a run completes before its cut; after
// every cut the files are checked and the instrument is started again.
#pragma once

#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace powercut {

// Content of files by instrument path; nullopt for a file that does not exist.
using Files = std::map<std::string, std::optional<std::string>>;

// The files as they are under the current root (platform::path).
Files snapshot(const std::vector<std::string>& instrumentPaths);

// The status of a child the watchdog ended: it was stuck.
constexpr int kStuckStatus = 128 + SIGALRM;

// The harness's own tests shorten the watchdog while they live.
class WatchdogForTest {
 public:
  explicit WatchdogForTest(unsigned seconds);
  ~WatchdogForTest();
  WatchdogForTest(const WatchdogForTest&) = delete;
  WatchdogForTest& operator=(const WatchdogForTest&) = delete;

 private:
  unsigned saved_;
};

// Runs work in a child process whose console is kept aside (the matrix
// stays readable; the status tells what happened); its exit status (128 +
// signal when it was killed). A stuck child's last output goes to
// `stuckConsole` when given, else it is a test failure that shows it.
int inChild(const std::function<int()>& work, std::string* stuckConsole = nullptr);

struct Write {
  std::string name;
  // In this process: lays a fresh root with the old content; returns the
  // files (instrument paths) the write may change.
  std::function<std::vector<std::string>()> prepare;
  // In the child before the cut is armed: what the program does before it
  // writes (start-up, a stick); its own writes are not cut.
  std::function<void()> setup;
  // In the child, cut at the armed step.
  std::function<void()> write;
  // Whether the instrument starts on the root as the cut left it.
  std::function<bool()> boots;
  // Whole contents a file passes through on purpose between old and new
  // (a progress mark), by instrument path.
  std::map<std::string, std::vector<std::string>> stages = {};
};

// The child's exit status: platform::kPowerCutExitStatus when it was cut,
// 0 when the write completed first, anything else when it failed.
int runCut(long step, const Write& w, std::string* stuckConsole = nullptr);

// The files of `after` that are neither as in `before` nor as in `done`, nor
// one of their stages.
std::vector<std::string> damagedFiles(const Files& before, const Files& done, const Files& after,
                                      const std::map<std::string, std::vector<std::string>>& stages = {});

struct Row {
  std::string name;
  long cuts = 0;
  int damaged = 0;
  int failedBoots = 0;
  int startedStates = 0;  // distinct states the cuts left, each started once
};

// Cuts the write at every step; damaged files and failed starts are test
// failures as well as figures of the row.
Row sweep(const Write& w);

// The matrix as a table on stdout.
void print(const std::vector<Row>& rows);

}  // namespace powercut
