// Desktop build: the PC link port can be moved off 66, which needs root here.
#include <cstdlib>

#include "../lan.h"

namespace platform {

std::uint16_t lanPort() {
  const char* env = std::getenv("MOONFISH_LAN_PORT");
  if (!env || !*env) return kPcLinkPort;
  char* end = nullptr;
  const long port = std::strtol(env, &end, 10);
  if (*end != '\0' || port < 1 || port > 65535) return kPcLinkPort;
  return std::uint16_t(port);
}

}  // namespace platform
