// The instrument: commands run on its own shell and programs.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>

#include "../shell.h"

extern char** environ;

namespace platform {

int shell(const std::string& command) { return std::system(command.c_str()); }

int run(const std::vector<std::string>& argv) {
  if (argv.empty()) return -1;
  // posix_spawnp wants writable char pointers, so they point into this copy, which must stay
  // unchanged and alive until the spawn returns.
  std::vector<std::string> texts = argv;
  std::vector<char*> args;
  for (auto& s : texts) args.push_back(s.data());
  // The null pointer marks the end of the argument list.
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait; retrying on EINTR keeps the child from being left unreaped.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

}  // namespace platform
