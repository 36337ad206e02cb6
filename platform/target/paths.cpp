// The instrument: paths are the real ones.
#include "../paths.h"

namespace platform {

std::string path(const std::string& instrumentPath) { return instrumentPath; }

const std::string& root() {
  static const std::string empty;
  return empty;
}

}  // namespace platform
