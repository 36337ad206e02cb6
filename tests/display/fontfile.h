// Writes small font files in the instrument's format, byte by byte, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TestGlyph {
  std::uint16_t code;
  int width, height;
  std::vector<int> pixels;  // row by row, 0-3 each
};

// The file image: count, total bitmap bytes, then the records with their
// 2-bit pixels packed into one continuous stream per glyph.
inline std::vector<unsigned char> fontImage(const std::vector<TestGlyph>& glyphs) {
  std::vector<unsigned char> out(6, 0);
  std::uint32_t total = 0;
  for (const TestGlyph& g : glyphs) {
    out.push_back(static_cast<unsigned char>(g.code));
    out.push_back(static_cast<unsigned char>(g.code >> 8));
    out.push_back(static_cast<unsigned char>(g.width));
    out.push_back(static_cast<unsigned char>(g.height));
    const std::size_t bytes = std::size_t(g.width * g.height + 3) / 4;
    std::vector<unsigned char> bits(bytes, 0);
    for (std::size_t n = 0; n < g.pixels.size(); ++n) bits[n / 4] |= static_cast<unsigned char>((g.pixels[n] & 3) << (2 * (n % 4)));
    out.insert(out.end(), bits.begin(), bits.end());
    total += std::uint32_t(bytes);
  }
  out[0] = static_cast<unsigned char>(glyphs.size());
  out[1] = static_cast<unsigned char>(glyphs.size() >> 8);
  for (int i = 0; i < 4; ++i) out[2 + i] = static_cast<unsigned char>(total >> (8 * i));
  return out;
}

// A solid glyph of a given size.
inline TestGlyph solid(std::uint16_t code, int w, int h) {
  return TestGlyph{code, w, h, std::vector<int>(std::size_t(w * h), 3)};
}
