#include "touch.h"

#include <cmath>
#include <cstring>

#include "core/global.h"
#include "platform/touch.h"

namespace {

constexpr int kSampleBytes = 8;
constexpr int kSamplesPerRead = 5;
constexpr int kSampleSettleRounds = 400;
// Screen span between the two calibration targets and the offset of the first.
constexpr double kScreenSpanX = 770, kScreenSpanY = 450, kTargetOffset = 15;

int _hTouch = -1;
stTOUCH _touch{};

struct Sample {
  bool pressed;
  std::int16_t x, y;
};

std::int16_t le16(const unsigned char* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

// The panel delivers samples faster than the finger moves: the last of a
// short burst is the settled one.
bool readSample(Sample* out) {
  unsigned char raw[kSampleBytes];
  bool got = false;
  for (int i = 0; i < kSamplesPerRead; ++i) {
    if (platform::touchRead(_hTouch, raw, sizeof raw) == kSampleBytes) {
      *out = Sample{le16(raw) == 1, le16(raw + 2), le16(raw + 4)};
      got = true;
    }
    for (volatile int spin = 0; spin < kSampleSettleRounds; ++spin) {
    }
  }
  return got;
}

// One axis of the calibration; a degenerate span maps to the first target.
int convertAxis(int raw, int c0, int c1, double span) {
  if (c1 == c0) return static_cast<int>(kTargetOffset);
  return static_cast<int>(std::lround((raw - c0) * span / (c1 - c0) + kTargetOffset));
}

}  // namespace

int touchInit() {
  _hTouch = platform::touchOpen();
  return _hTouch >= 0 ? 1 : -1;
}

void touchClose() {
  if (_hTouch >= 0) platform::touchClose(_hTouch);
  _hTouch = -1;
}

stTOUCH touchConvert(std::int16_t rawX, std::int16_t rawY) {
  const std::int16_t* cal = systemGet()->touchCal;
  return stTOUCH{static_cast<std::int16_t>(convertAxis(rawX, cal[0], cal[2], kScreenSpanX)),
                 static_cast<std::int16_t>(convertAxis(rawY, cal[1], cal[3], kScreenSpanY))};
}

int touchRead(stTOUCH* pTouch) {
  if (_hTouch < 0) return -1;
  Sample s{};
  if (!readSample(&s) || !s.pressed) return -1;
  _touch = touchConvert(s.x, s.y);
  if (pTouch) *pTouch = _touch;
  return 1;
}
