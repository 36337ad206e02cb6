// Colour packing shared by everything that draws.
#pragma once

#include <cstdint>

std::uint16_t uiMapRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::uint32_t uiPackRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The RGB565 pixel of a packed colour.
std::uint16_t uiPixel565(std::uint32_t packed);
