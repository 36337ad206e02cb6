// Desktop build: shell commands run with the fakes of sim/bin in front of the
// system programs that would change this machine (date, mount, ifconfig,
// flash tools, ...), acting only inside the root.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../paths.h"
#include "../shell.h"

extern char** environ;

namespace platform {

int shell(const std::string& command) {
  std::vector<std::string> env;
  const char* oldPath = std::getenv("PATH");
  env.push_back(std::string("PATH=") + MOONFISH_SIM_BIN + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
  env.push_back("MOONFISH_ROOT=" + root());
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "PATH=", 5) != 0 && std::strncmp(*e, "MOONFISH_ROOT=", 14) != 0)
      env.push_back(*e);
  }
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string arg0 = "sh", arg1 = "-c", arg2 = command;
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace platform
