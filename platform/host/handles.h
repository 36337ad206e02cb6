// Host build only, private to the host seams: the handles they give out for
// simulated parts. Distinct numbers, so a handle passed to the wrong seam is refused.
#pragma once

namespace platform {

constexpr int kDeviceHandle = 3;  // the RF board (device.h)
constexpr int kTouchHandle = 4;   // the touch panel (touch.h)

}  // namespace platform
