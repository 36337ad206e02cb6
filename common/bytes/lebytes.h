// Little-endian access to file images at fixed byte offsets, independent of
// how the compiler lays out the records they stand for. Shared by the analyzer
// and the PC companion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bytes {

inline std::uint16_t getU16(const std::uint8_t* p, std::size_t o) {
  return std::uint16_t(p[o] | p[o + 1] << 8);
}
inline std::uint32_t getU32(const std::uint8_t* p, std::size_t o) {
  return std::uint32_t(p[o]) | std::uint32_t(p[o + 1]) << 8 | std::uint32_t(p[o + 2]) << 16 |
         std::uint32_t(p[o + 3]) << 24;
}
inline std::int16_t getI16(const std::uint8_t* p, std::size_t o) { return std::int16_t(getU16(p, o)); }
inline std::int32_t getI32(const std::uint8_t* p, std::size_t o) { return std::int32_t(getU32(p, o)); }
inline float getF32(const std::uint8_t* p, std::size_t o) {
  const std::uint32_t u = getU32(p, o);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

inline void putU16(std::uint8_t* p, std::size_t o, std::uint16_t v) {
  p[o] = std::uint8_t(v);
  p[o + 1] = std::uint8_t(v >> 8);
}
inline void putU32(std::uint8_t* p, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[o + i] = std::uint8_t(v >> (8 * i));
}
inline void putI16(std::uint8_t* p, std::size_t o, std::int16_t v) { putU16(p, o, std::uint16_t(v)); }
inline void putI32(std::uint8_t* p, std::size_t o, std::int32_t v) { putU32(p, o, std::uint32_t(v)); }
inline void putF32(std::uint8_t* p, std::size_t o, float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  putU32(p, o, u);
}

// Fixed text field: copies n bytes; the field always ends in NUL when read back.
inline void getText(const std::uint8_t* p, std::size_t o, char* dst, std::size_t n) {
  std::memcpy(dst, p + o, n);
  dst[n - 1] = '\0';
}
inline void putText(std::uint8_t* p, std::size_t o, const char* src, std::size_t n) {
  std::memcpy(p + o, src, n);
}

}  // namespace bytes
