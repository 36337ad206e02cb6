#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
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
// fork, a wait nobody answers): it fails at its step instead of hanging the
// matrix.
constexpr unsigned kChildSeconds = 120;

std::optional<std::string> contentOf(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void quiet() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDOUT_FILENO);
  ::dup2(null, STDERR_FILENO);
}

}  // namespace

Files snapshot(const std::vector<std::string>& instrumentPaths) {
  Files files;
  for (const std::string& p : instrumentPaths) files[p] = contentOf(platform::path(p));
  return files;
}

int inChild(const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(kChildSeconds);
    quiet();
    int status = kChildFailed;
    try {
      status = work();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runCut(long step, const Write& w) {
  return inChild([&] {
    if (w.setup) w.setup();
    platform::powerCutArm(step);
    w.write();
    return 0;
  });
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

}  // namespace

Row sweep(const Write& w) {
  Row row{w.name};
  // The new content: the write run to its end once.
  const std::vector<std::string> watched = w.prepare();
  const Files before = snapshot(watched);
  EXPECT_EQ(runCut(0, w), 0) << w.name << ": the write does not complete";
  const Files done = snapshot(watched);
  EXPECT_NE(before, done) << w.name << ": the write changes nothing";
  std::map<Files, bool> started;
  bool completed = false;
  for (long k = 1; k <= kMaxCutPoints && !completed; ++k) {
    EXPECT_EQ(snapshot(w.prepare()), before) << w.name << ": the old content differs between runs";
    const int status = runCut(k, w);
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
