// Seam: the TCP port of the PC link server.
#pragma once

#include <cstdint>

namespace platform {

std::uint16_t lanPort();

}  // namespace platform
