// Desktop build: shell commands and programs run with the fakes of sim/bin
// in front of the system programs that would change this machine (date,
// mount, ifconfig, flash tools, ...), acting only inside the root.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "../paths.h"
#include "../shell.h"

extern char** environ;

namespace platform {

namespace {

std::string searchPath() {
  const char* oldPath = std::getenv("PATH");
  return std::string(MOONFISH_SIM_BIN) + ":" + (oldPath ? oldPath : "/usr/bin:/bin");
}

// This process's environment with PATH and MOONFISH_ROOT replaced.
std::vector<std::string> childEnvironment() {
  std::vector<std::string> env;
  env.push_back("PATH=" + searchPath());
  env.push_back("MOONFISH_ROOT=" + root());
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "PATH=", 5) != 0 && std::strncmp(*e, "MOONFISH_ROOT=", 14) != 0)
      env.push_back(*e);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> p;
  for (auto& s : texts) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The program as the child's PATH finds it; "" when it is nowhere.
std::string locate(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  std::stringstream dirs(searchPath());
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

int spawnAndWait(const std::string& program, std::vector<std::string> argv) {
  std::vector<std::string> env = childEnvironment();
  std::vector<char*> envp = pointers(env);
  std::vector<char*> args = pointers(argv);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace

int shell(const std::string& command) { return spawnAndWait("/bin/sh", {"sh", "-c", command}); }

int run(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  const std::string program = locate(argv[0]);
  if (program.empty()) return -1;
  return spawnAndWait(program, argv);
}

}  // namespace platform
