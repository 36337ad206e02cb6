#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/paths.h"
#include "platform/powercut.h"
#include "platform/replacefile.h"

namespace powercut {

namespace {

// A write that has not finished after this many cut points never will.
constexpr long kMaxCutPoints = 2000;
constexpr int kChildFailed = 3;
// A child still running after this long is stuck (a lock held across the
// fork, a wait nobody answers): the watchdog ends it instead of letting it
// hang the matrix, and the sweep runs it once more before it fails.
constexpr unsigned kChildSeconds = 120;
unsigned g_childSeconds = kChildSeconds;

std::optional<std::string> contentOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lines of a stuck child's console shown with its failure.
constexpr std::size_t kTailLines = 40;

// The child's console goes to a file of its own, read back only when the
// watchdog had to end the child: its last words say where it stuck.
class Console {
 public:
  Console() {
    std::string name = (std::filesystem::temp_directory_path() / "powercut-console-XXXXXX").string();
    // Close-on-exec: only the child's own console (dup2 clears the flag)
    // reaches the programs it starts.
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) name_ = name;
  }
  ~Console() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // In the child.
  void capture() const {
    const int out = fd_ >= 0 ? fd_ : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (out < 0) return;
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    // Unbuffered: a child that is killed keeps what it printed.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
  }

  std::string tail() const {
    const std::string text = name_.empty() ? std::string() : contentOf(name_).value_or("");
    // Back from the end to just after the newline that ends the line before them.
    std::size_t from = text.size();
    for (std::size_t lines = 0; from > 0; --from)
      if (text[from - 1] == '\n' && ++lines > kTailLines) break;
    return text.substr(from);
  }

 private:
  int fd_ = -1;
  std::string name_;
};

}  // namespace

WatchdogForTest::WatchdogForTest(unsigned seconds) : saved_(g_childSeconds) { g_childSeconds = seconds; }
WatchdogForTest::~WatchdogForTest() { g_childSeconds = saved_; }

Files snapshot(const std::vector<std::string>& instrumentPaths) {
  Files files;
  for (const std::string& p : instrumentPaths) files[p] = contentOf(platform::path(p));
  return files;
}

int inChild(const std::function<int()>& work, std::string* stuckConsole) {
  std::fflush(nullptr);
  const Console console;
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(g_childSeconds);
    console.capture();
    int status = kChildFailed;
    try {
      status = work();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  const int result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (result == kStuckStatus) {
    if (stuckConsole) *stuckConsole = console.tail();
    else ADD_FAILURE() << "a child was stuck for " << g_childSeconds << " s; its last output:\n" << console.tail();
  }
  return result;
}

int runCut(long step, const Write& w, std::string* stuckConsole) {
  return inChild(
      [&] {
        if (w.setup) w.setup();
        platform::powerCutArm(step);
        w.write();
        return 0;
      },
      stuckConsole);
}

std::vector<std::string> damagedFiles(const Files& before, const Files& done, const Files& after,
                                      const std::map<std::string, std::vector<std::string>>& stages) {
  std::vector<std::string> damaged;
  for (const auto& [file, content] : after) {
    const auto old = before.find(file), fresh = done.find(file);
    const auto stage = stages.find(file);
    const bool asOld = old != before.end() && old->second == content;
    const bool asNew = fresh != done.end() && fresh->second == content;
    const bool asStage = stage != stages.end() && content &&
                         std::find(stage->second.begin(), stage->second.end(), *content) != stage->second.end();
    if (!asOld && !asNew && !asStage) damaged.push_back(file);
  }
  return damaged;
}

namespace {

// What a start sees of the write: the files and the copies beside them that
// a cut may leave. Starts are deterministic, so each such state is started once.
Files startState(const std::vector<std::string>& watched) {
  std::vector<std::string> withCopies = watched;
  for (const std::string& f : watched) withCopies.push_back(f + platform::kReplaceSuffix);
  return snapshot(withCopies);
}

// The matrix is about the files, not about whether a run can stick (the
// programs' own tests are): a stuck run is shown and run once more on a
// fresh old content before it counts.
int runOnceMoreIfStuck(long step, const Write& w) {
  std::string console;
  const int status = runCut(step, w, &console);
  if (status != kStuckStatus) return status;
  const std::string run = step == 0 ? "the run to the end" : "the run cut at step " + std::to_string(step);
  std::printf("%s: %s was stuck for %u s; once more. Its last output:\n%s\n", w.name.c_str(), run.c_str(),
              g_childSeconds, console.c_str());
  w.prepare();
  return runCut(step, w);
}

}  // namespace

Row sweep(const Write& w) {
  Row row{w.name};
  const std::vector<std::string> watched = w.prepare();
  const Files before = snapshot(watched);
  // The new content: the write run to its end once.
  EXPECT_EQ(runOnceMoreIfStuck(0, w), 0) << w.name << ": the write does not complete";
  const Files done = snapshot(watched);
  EXPECT_NE(before, done) << w.name << ": the write changes nothing";
  std::map<Files, bool> started;
  bool completed = false;
  for (long k = 1; k <= kMaxCutPoints && !completed; ++k) {
    EXPECT_EQ(snapshot(w.prepare()), before) << w.name << ": the old content differs between runs";
    const int status = runOnceMoreIfStuck(k, w);
    completed = status == 0;
    if (completed) {
      EXPECT_EQ(snapshot(watched), done) << w.name;
      break;
    }
    ++row.cuts;
    EXPECT_EQ(status, platform::kPowerCutExitStatus) << w.name << " at step " << k;
    for (const std::string& f : damagedFiles(before, done, snapshot(watched), w.stages)) {
      ADD_FAILURE() << w.name << ", cut at step " << k << ": " << f << " damaged";
      ++row.damaged;
    }
    const Files state = startState(watched);
    if (started.find(state) == started.end()) started[state] = w.boots();
    const bool boots = started[state];
    if (!boots) {
      ADD_FAILURE() << w.name << ", cut at step " << k << ": the next start failed";
      ++row.failedBoots;
    }
  }
  row.startedStates = int(started.size());
  EXPECT_TRUE(completed) << w.name << " never completed";
  EXPECT_GT(row.cuts, 0) << w.name << " took no counted step";
  return row;
}

void print(const std::vector<Row>& rows) {
  std::printf("\n%-36s %10s %8s %13s %15s\n", "write", "cut points", "damaged", "failed boots", "states started");
  for (const Row& r : rows)
    std::printf("%-36s %10ld %8d %13d %15d\n", r.name.c_str(), r.cuts, r.damaged, r.failedBoots, r.startedStates);
  std::fflush(stdout);
}

}  // namespace powercut
