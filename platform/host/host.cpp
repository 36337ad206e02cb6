// Desktop build: the seams lead to the simulated instrument of sim/ and to an
// instrument root folder that stands for "/".
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "../device.h"
#include "../lan.h"
#include "../paths.h"
#include "../process.h"
#include "../serial.h"
#include "../shell.h"
#include "../touch.h"
#include "hostroot.h"
#include "sim/instrument.h"

// Desktop bodies for the platform calls: instrument paths move under a root folder, device and
// touch calls go to simulated parts, shell commands run in a child with an adjusted environment,
// and serial ports become pseudo-terminals. The root is the shared piece. It is settled on first
// use unless hostSetRoot() came earlier, and path(), deviceOpen() and shell() build on it.
// deviceOpen() attaches the simulation to that root before it gives out a handle, so it belongs
// before reads and writes. A second mutex guards the table that pairs a serial master with its
// slave.
extern char** environ;

namespace platform {
namespace {

constexpr int kDeviceHandle = 3;
constexpr int kTouchHandle = 4;
constexpr std::uint16_t kDefaultLanPort = 66;

std::mutex g_rootMutex;
std::string g_root;
bool g_rootChosen = false;

std::string rootFromEnvironment() {
  const char* env = std::getenv("MOONFISH_ROOT");
  // Unset and empty both mean the built-in default. Trailing slashes go because path() appends
  // text that begins with one: "/tmp/r//" becomes "/tmp/r", while a lone "/" stays.
  std::string folder = (env && *env) ? env : MOONFISH_DEFAULT_ROOT;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!hostRootNameSafe(folder)) {
    std::fprintf(stderr, "MOONFISH_ROOT \"%s\" holds characters that are not allowed\n",
                 folder.c_str());
    std::exit(2);
  }
  return folder;
}

// Serial ports: the program keeps the master of a pseudo-terminal, the slave
// end is published at the port's mapped path for clients; the platform holds
// the slave open too, so the master never reads a hang-up.
std::mutex g_serialMutex;
// Keyed by the master descriptor that serialOpen() returned; the value is the slave to close with
// it.
std::map<int, int> g_serialSlaves;

}  // namespace

bool hostRootNameSafe(const std::string& folder) {
  if (folder.empty() || folder[0] != '/') return false;
  for (char c : folder) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '-' || c == '+';
    if (!ok) return false;
  }
  return true;
}

bool hostSetRoot(const std::string& folder) {
  if (!hostRootNameSafe(folder)) return false;
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_root = folder;
  g_rootChosen = true;
  return true;
}

const std::string& root() {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  if (!g_rootChosen) {
    g_root = rootFromEnvironment();
    g_rootChosen = true;
  }
  return g_root;
}

std::string path(const std::string& instrumentPath) {
  // Relative and empty names pass through unchanged. With root "/tmp/r", "/dev/x" becomes
  // "/tmp/r/dev/x".
  if (instrumentPath.empty() || instrumentPath[0] != '/') return instrumentPath;
  return root() + instrumentPath;
}

int deviceOpen(const char* devicePath) {
  // The root's device node stands for the driver being there.
  if (std::strcmp(devicePath, "/dev/kdevice") != 0) return -1;
  if (::access(path(devicePath).c_str(), F_OK) != 0) return -1;
  sim::attachRoot(root());
  return kDeviceHandle;
}

int deviceRead(int handle, std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  if (handle != kDeviceHandle) return -1;
  return sim::board().read(buf, count, capacity);
}

int deviceWrite(int handle, const std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  if (handle != kDeviceHandle) return -1;
  return sim::board().write(buf, count, capacity);
}

void deviceClose(int) {}

int shell(const std::string& command) {
  // The fakes of sim/bin stand in front of the system programs that would
  // change this machine (date, mount, ifconfig, flash tools, ...).
  std::vector<std::string> env;
  const char* oldPath = std::getenv("PATH");
  env.push_back(std::string("PATH=") + MOONFISH_SIM_BIN + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
  env.push_back("MOONFISH_ROOT=" + root());
  for (char** e = environ; *e; ++e) {
    // The lengths 5 and 14 include the "=", so a variable such as PATHEXT is still passed on. The
    // old values are left out so that the child finds one entry for each name.
    if (std::strncmp(*e, "PATH=", 5) != 0 && std::strncmp(*e, "MOONFISH_ROOT=", 14) != 0)
      env.push_back(*e);
  }
  // These pointers lead into the strings of env, so env must stay unchanged until posix_spawn has
  // returned.
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string arg0 = "sh", arg1 = "-c", arg2 = command;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  // A signal may interrupt the wait, hence the retry on EINTR. Callers get the raw wait status,
  // not the exit code: they need WIFEXITED and WEXITSTATUS to read it.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

int serialOpen(const char* instrumentPath, int flags) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    ::close(master);
    return -1;
  }
  char slaveName[128];
  if (ptsname_r(master, slaveName, sizeof slaveName) != 0) {
    ::close(master);
    return -1;
  }
  const int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
  // symlink fails on a name that exists, so a link left by an earlier run has to go first.
  const std::string published = path(instrumentPath);
  ::unlink(published.c_str());
  if (slave < 0 || ::symlink(slaveName, published.c_str()) != 0) {
    if (slave >= 0) ::close(slave);
    ::close(master);
    return -1;
  }
  // O_NONBLOCK is the one caller flag that takes effect; it is added to the flags the master
  // already has.
  if (flags & O_NONBLOCK) ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  std::lock_guard<std::mutex> lock(g_serialMutex);
  g_serialSlaves[master] = slave;
  return master;
}

void serialClose(int fd) {
  std::lock_guard<std::mutex> lock(g_serialMutex);
  auto it = g_serialSlaves.find(fd);
  if (it != g_serialSlaves.end()) {
    ::close(it->second);
    g_serialSlaves.erase(it);
  }
  ::close(fd);
}

int touchOpen() { return kTouchHandle; }
int touchRead(int handle, void* buf, std::size_t count) {
  if (handle != kTouchHandle) return -1;
  return sim::touchPanel().read(buf, count);
}
void touchClose(int) {}

std::uint16_t lanPort() {
  const char* env = std::getenv("MOONFISH_LAN_PORT");
  if (!env || !*env) return kDefaultLanPort;
  char* end = nullptr;
  const long port = std::strtol(env, &end, 10);
  // strtol stops at the first character it cannot use, so "8080x" leaves end on the "x" and gives
  // the default port, as does "70000" by range.
  if (*end != '\0' || port < 1 || port > 65535) return kDefaultLanPort;
  return std::uint16_t(port);
}

bool restartAfterTeardown() { return !stopSignalled(); }

}  // namespace platform
