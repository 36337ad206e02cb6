// The matrix itself: it must see a file rewritten in place, and a start that
// fails, or its zeros mean nothing.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <vector>
#include <string>

#include "harness.h"
#include "platform/paths.h"
#include "platform/powercut.h"
#include "analysis/state.h"
#include "support/emulator.h"
#include "support/testroot.h"

namespace {

constexpr const char* kFile = "/korvale/inplace.dat";
std::unique_ptr<TestRoot> g_root;

std::vector<std::string> oldFile() {
  g_root.reset();
  g_root = std::make_unique<TestRoot>();
  g_root->writeText(kFile, "old content");
  return {kFile};
}

// The fault the harness exists for: truncate, then write in two parts.
void rewriteInPlace() {
  const std::string file = platform::path(kFile);
  platform::writeStep("truncate");
  const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
  for (const char* part : {"new ", "content"}) {
    platform::writeStep("write");
    if (::write(fd, part, std::strlen(part)) < 0) break;
  }
  ::close(fd);
}

// The file left by a cut decides whether the next start works.
bool startsOnlyOnWholeFiles() { return g_root->readText(kFile) != ""; }

TEST(PowerCutHarness, SeesAFileRewrittenInPlaceAndTheStartItBreaks) {
  testing::TestPartResultArray failures;
  powercut::Row row;
  {
    testing::ScopedFakeTestPartResultReporter collect(&failures);
    row = powercut::sweep({"in place", oldFile, {}, rewriteInPlace, startsOnlyOnWholeFiles});
  }
  EXPECT_EQ(row.cuts, 3);
  EXPECT_EQ(row.damaged, 2) << "empty after the truncation, half written after the first part";
  EXPECT_EQ(row.failedBoots, 1) << "the empty file";
  ASSERT_EQ(failures.size(), 3);
  for (int i = 0; i < failures.size(); ++i) EXPECT_TRUE(failures.GetTestPartResult(i).nonfatally_failed());
}

// A write that sticks in the runs numbered in `stuck` (a mark outside the
// root counts the runs), else rewrites in place.
struct Sticking {
  std::string marks = (std::filesystem::temp_directory_path() / ("sticking-" + std::to_string(::getpid()))).string();
  std::set<std::uintmax_t> stuck;
  explicit Sticking(std::set<std::uintmax_t> runs) : stuck(std::move(runs)) { std::filesystem::remove(marks); }
  ~Sticking() { std::filesystem::remove(marks); }
  void write() const {
    std::ofstream(marks, std::ios::app) << "x";
    if (stuck.count(std::filesystem::file_size(marks))) {
      std::printf("waiting for a sensor that never answers\n");
      ::pause();
    }
    rewriteInPlace();
  }
};

// Sticking once costs nothing but the note: the in-place rewrite's three
// failures stay all there is. Sticking twice is a failure that shows the
// child's last output.
TEST(PowerCutHarness, AStuckRunIsShownAndRunOnceMore) {
  const powercut::WatchdogForTest watchdog(1);
  struct Case {
    std::set<std::uintmax_t> stuckRuns;  // run 1 goes to the end, run 2 is cut at step 1, ...
    const char* note;
    bool countsAsStuck;
  };
  const Case cases[] = {
      {{1}, "sticking: the run to the end was stuck for 1 s; once more. Its last output:\n", false},
      {{2}, "sticking: the run cut at step 1 was stuck for 1 s; once more. Its last output:\n", false},
      {{1, 2}, "sticking: the run to the end was stuck for 1 s; once more. Its last output:\n", true},
  };
  for (const Case& c : cases) {
    const Sticking sticking(c.stuckRuns);
    testing::TestPartResultArray failures;
    testing::internal::CaptureStdout();
    {
      testing::ScopedFakeTestPartResultReporter collect(&failures);
      powercut::sweep({"sticking", oldFile, {}, [&] { sticking.write(); }, startsOnlyOnWholeFiles});
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(std::string(c.note) + "waiting for a sensor that never answers\n"), std::string::npos) << out;
    if (!c.countsAsStuck) {
      EXPECT_EQ(failures.size(), 3) << c.note;
    } else {
      ASSERT_GT(failures.size(), 3);
      const std::string stuck = failures.GetTestPartResult(0).message();
      EXPECT_NE(stuck.find("a child was stuck for 1 s; its last output:\nwaiting for a sensor"), std::string::npos)
          << stuck;
    }
  }
}

TEST(PowerCutHarness, CutEndsTheProcessAtTheArmedStepOnly) {
  const auto runTwoSteps = [](long armed) {
    return powercut::inChild([armed] {
      platform::powerCutArm(armed);
      for (int i = 0; i < 2; ++i) platform::writeStep("step");
      return int(platform::powerCutSteps());
    });
  };
  EXPECT_EQ(runTwoSteps(1), platform::kPowerCutExitStatus);
  EXPECT_EQ(runTwoSteps(2), platform::kPowerCutExitStatus);
  EXPECT_EQ(runTwoSteps(3), 2) << "two steps taken, the cut never reached";
  EXPECT_EQ(runTwoSteps(0), 2) << "0 disarms";
}

// The real program armed from its environment: a stop request ends it
// through its teardown, whose save of the last state is cut at its second
// step; the log names the steps it took and the old state stays.
TEST(PowerCutHarness, TheProgramIsArmedByItsEnvironment) {
  TestRoot root;
  root.writeText(STATE_LAST_FILE, "old state");
  const std::string console = root.at("/tmp/console.txt"), log = root.at("/tmp/steps.log");
  std::vector<std::string> env = {"MOONFISH_ROOT=" + root.folder(), "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                  "PATH=/usr/bin:/bin", "MOONFISH_POWER_CUT=2", "MOONFISH_POWER_CUT_LOG=" + log};
  if (const char* port = std::getenv("MOONFISH_LAN_PORT")) env.push_back(std::string("MOONFISH_LAN_PORT=") + port);
  std::vector<std::string> words = emulatorWords();
  words.push_back(MOONFISH_BINARY);
  std::vector<char*> envp, argv;
  for (auto& e : env) envp.push_back(e.data());
  for (auto& w : words) argv.push_back(w.data());
  envp.push_back(nullptr);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);

  // Started once its first pass set the display mode; then asked to stop.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (root.readText("/tmp/console.txt").find("devhalSetLCDNew, LCD : 0x2\n") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ::kill(pid, SIGTERM);
  int status = 0;
  for (int tries = 0; tries < 1500 && ::waitpid(pid, &status, WNOHANG) != pid; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status)) << root.readText("/tmp/console.txt");
  EXPECT_EQ(WEXITSTATUS(status), platform::kPowerCutExitStatus);
  EXPECT_EQ(root.readText("/tmp/steps.log"), "1 create copy\n2 write\n");
  EXPECT_EQ(root.readText(STATE_LAST_FILE), "old state");
}

}  // namespace
