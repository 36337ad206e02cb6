// The analyzer program booted headless on the simulated instrument: its
// console, a clean stop through its quit path, and the restart after a
// failed start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/testroot.h"
#include "support/emulator.h"

// Each test prepares a file tree under TestRoot, starts the real program against it as a child
// process and judges it from outside, by console text, exit status and the files it leaves.
// Analyzer spawns the child in its constructor and sends both output streams to one file inside
// that tree, which console() rereads whole on each call. Where a test stops the program itself, it
// first waits for a line printed late in the start, then signals, then collects the status with
// waitExit(), and only then checks the order of the lines.
extern char** environ;

namespace {

using namespace std::chrono_literals;

class Analyzer {
 public:
  explicit Analyzer(const TestRoot& root) : console_(root.at("/tmp/console.txt")) {
    // The child gets this list as its whole environment, so a display, audio or root setting of
    // the calling shell cannot leak in.
    std::vector<std::string> env = {"MOONFISH_ROOT=" + root.folder(), "SDL_VIDEODRIVER=dummy",
                                    "SDL_AUDIODRIVER=dummy", "PATH=/usr/bin:/bin"};
    // The LAN server's port that TestRoot found free: parallel runs never share one.
    if (const char* port = std::getenv("MOONFISH_LAN_PORT")) env.push_back(std::string("MOONFISH_LAN_PORT=") + port);
    // These pointers refer into the strings of env, so env must not change from here until the
    // spawn; the null entry ends the list.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, console_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptor 2 is duplicated from 1 after 1 is opened, so both share one file offset and their
    // lines interleave instead of overwriting each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> words = emulatorWords();
    words.push_back(MOONFISH_BINARY);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Analyzer() {
    // A pid of -1 must not reach kill(), where it addresses every process the user may signal. A
    // child already collected is skipped too, as its number may have been reused.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string console() const {
    std::ifstream in(console_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Searches the whole console so far, so text printed before the call also counts. A child that
  // ends early is not noticed; the call then runs to its limit.
  bool waitFor(const std::string& text, std::chrono::milliseconds limit) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (console().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Exit status, or -1 when it did not end in time.
  int waitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // Death by signal maps to 128 plus its number, so an unhandled SIGTERM gives 143 and
        // cannot pass for a clean exit of 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }
  pid_t pid() const { return pid_; }

 private:
  std::string console_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

// Lines appear in this order in the console.
void expectInOrder(const std::string& console, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const auto& line : lines) {
    const std::size_t found = console.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << console;
    // Searching resumes behind the match, so a line listed twice must also be printed twice.
    at = found + line.size();
  }
}

TEST(Boot, StartsRunsAndStopsCleanlyOnEachStopSignal) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    TestRoot root;
    // Declared after root and so destroyed first: the child is gone before its file tree is.
    Analyzer analyzer(root);
    ASSERT_GT(analyzer.pid(), 0);
    // The first pass switches the LCD to display mode 4 (code 2).
    ASSERT_TRUE(analyzer.waitFor("devhalSetLCDNew, LCD : 0x2\n", 15s)) << analyzer.console();
    kill(analyzer.pid(), sig);
    EXPECT_EQ(analyzer.waitExit(15s), 0);
    expectInOrder(analyzer.console(),
                  {"openLcdInfo,LCD INFO : MOONFISHLCD_CLAA070\n", "light = 8\n\r", "time date -u ",
                   "devhal init ok!\r\n", "sizeof(stSYSTEM) = 1716\n\r", "Abnormal System File...\n\r",
                   "ui init ok!\r\n", "system return= ", "devhalSetLCDNew, LCD : 0x2\n", "terminated!\r\n"});
    EXPECT_FALSE(root.exists("/sim/restarts.log")) << "a stop from the desktop starts no new instance";
  }
}

TEST(Boot, FailedStartupPrintsItsLineTearsDownAndRestarts) {
  TestRoot root;
  // Without this device file the start fails early, yet the exit status expected below is still 0.
  std::remove(root.at("/dev/kdevice").c_str());
  Analyzer analyzer(root);
  EXPECT_EQ(analyzer.waitExit(15s), 0);
  const std::string console = analyzer.console();
  expectInOrder(console, {"/dev/kdevice Open Error!\r\n", "Couldn't init device!\r\n"});
  EXPECT_EQ(console.find("ui init ok!"), std::string::npos);
  // The exact text also proves that just one restart was requested.
  EXPECT_EQ(root.readText("/sim/restarts.log"), "restart\n");
}

TEST(Boot, SettingsWrittenByOneRunAreReadByTheNext) {
  TestRoot root;
  std::vector<unsigned char> image(1716, 0);
  image[1] = 64;                 // backlight
  image[1484] = 1;               // model
  image[1676] = 0;               // touch calibration that passes the check
  // Low byte first: 0x84, 0x03 is 0x0384 = 900, and 0x90, 0x01 is 0x0190 = 400.
  image[1680] = 0x84, image[1681] = 0x03;  // x1 = 900
  image[1682] = 0x90, image[1683] = 0x01;  // y1 = 400
  root.writeFile("/korvale/system_opt.dat", image);
  Analyzer analyzer(root);
  ASSERT_TRUE(analyzer.waitFor("devhalSetLCDNew, LCD : 0x2\n", 15s)) << analyzer.console();
  kill(analyzer.pid(), SIGTERM);
  EXPECT_EQ(analyzer.waitExit(15s), 0);
  // Backlight 64 is code 14 on the first pass.
  expectInOrder(analyzer.console(), {"Normal System File...\n\r", "_sysParam.model = 1,initGetOEM = 0",
                                     "devhalSetLCDNew, LCD : 0x2\n", "light = 14\n\r"});
}

}  // namespace
