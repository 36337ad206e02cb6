// Colour packing: RGB565 pixels and the packed 0x00BBGGRR colours.
#include "display/colour.h"

// Packs 8-bit channels into RGB565 pixels, dropping low bits, or into words with red lowest, which
// uiPixel565 takes apart and repacks.
std::uint16_t uiMapRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

std::uint32_t uiPackRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}

// 0x00FF0000 is pure blue and becomes 0x001F.
std::uint16_t uiPixel565(std::uint32_t packed) {
  return uiMapRGB(std::uint8_t(packed), std::uint8_t(packed >> 8), std::uint8_t(packed >> 16));
}
