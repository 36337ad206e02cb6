// The instrument: commands run on its own shell and programs.
#include <cstdlib>

#include "../shell.h"

namespace platform {

int shell(const std::string& command) { return std::system(command.c_str()); }

}  // namespace platform
