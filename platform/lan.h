// Seam: the TCP port of the PC link server.
//
// Threads: any thread (it only reads the environment).
#pragma once

#include <cstdint>

namespace platform {

// The port the instrument's PC link server listens on.
constexpr std::uint16_t kPcLinkPort = 66;

// The TCP port of the PC link server.
// Host: MOONFISH_LAN_PORT when it holds a port number (1 .. 65535), since 66
// needs root on a desktop; kPcLinkPort when it is unset or not a port.
// Target: always kPcLinkPort.
// Returns the port; cannot fail.
std::uint16_t lanPort();

}  // namespace platform
