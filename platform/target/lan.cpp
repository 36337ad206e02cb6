// The instrument: the PC link listens on its fixed port.
#include "../lan.h"

namespace platform {

std::uint16_t lanPort() { return kPcLinkPort; }

}  // namespace platform
