// Decoding of the run-length file code.
#include "core/runlength.h"

#include <algorithm>

namespace {
constexpr std::uint8_t kLongCountBit = 0x80;
constexpr std::uint8_t kShortMarkerRun = 3;  // counts below this are runs of the marker itself
}  // namespace

long runLengthDecode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity) {
  if (size == 0) return -1;
  const std::uint8_t marker = in[0];
  std::size_t n = 0;
  auto emit = [&](std::uint8_t value, std::size_t count) {
    // A run longer than the room left is cut here, which keeps n at or below capacity and so keeps
    // capacity - n from wrapping.
    const std::size_t taken = std::min(count, capacity - n);
    std::fill_n(out + n, taken, value);
    n += taken;
  };
  for (std::size_t i = 1; i < size && n < capacity;) {
    const std::uint8_t b = in[i++];
    if (b != marker) {
      emit(b, 1);
      continue;
    }
    if (i >= size) return -1;
    std::size_t count = in[i++];
    // The marker followed by 0 is one literal marker byte, and by 2 it is three of them; no value
    // byte follows.
    if (count < kShortMarkerRun) {
      emit(marker, count + 1);
      continue;
    }
    if (count & kLongCountBit) {
      if (i >= size) return -1;
      // Seven high bits and a second byte form the long count: 0x81 0x05 is 1 * 256 + 5 = 261, so
      // 262 copies go out.
      count = (count & 0x7F) * 256 + in[i++];
    }
    if (i >= size) return -1;
    emit(in[i++], count + 1);
  }
  return long(n);
}
