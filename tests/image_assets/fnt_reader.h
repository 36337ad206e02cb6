// An independent reader of the .fnt files for the tests: glyph records with
// their 2-bit pixels, checked for the format's own consistency.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Reads a whole .fnt file into memory and walks its records, each a little-endian code, a width, a
// height and packed pixels. Any inconsistency ends in ok being false with a reason in error, so
// callers check ok before they use the glyphs.
struct FntGlyph {
  int width = 0, height = 0;
  std::vector<int> px;  // 2-bit levels, row by row
};

struct FntFile {
  bool ok = false;
  std::string error;
  std::vector<std::uint16_t> codes;  // in file order
  // A repeated code keeps only its last glyph here, while codes and byIndex keep every record.
  std::map<std::uint16_t, FntGlyph> glyphs;
  std::vector<FntGlyph> byIndex;
};

inline FntFile readFnt(const std::string& path) {
  FntFile f;
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), {});
  if (d.size() < 6) {
    f.error = "short file";
    return f;
  }
  const unsigned n = d[0] | d[1] << 8;
  // The top byte is widened first, since shifting it by 24 as an int could overflow.
  const std::uint32_t total = d[2] | d[3] << 8 | d[4] << 16 | std::uint32_t(d[5]) << 24;
  std::size_t o = 6;
  std::uint32_t sum = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (o + 4 > d.size()) {
      f.error = "truncated record";
      return f;
    }
    FntGlyph g;
    const std::uint16_t code = std::uint16_t(d[o] | d[o + 1] << 8);
    g.width = d[o + 2];
    g.height = d[o + 3];
    o += 4;
    // Rounds up to whole bytes for the glyph, not for each row: 5 by 3 pixels are 15, and (15 + 3)
    // / 4 gives 4 bytes.
    const std::size_t bytes = std::size_t(g.width * g.height + 3) / 4;
    if (o + bytes > d.size()) {
      f.error = "truncated bitmap";
      return f;
    }
    // The first pixel sits in the lowest two bits. Pixel 5 is in byte 1, shifted right by 2.
    for (int k = 0; k < g.width * g.height; ++k) g.px.push_back(d[o + std::size_t(k) / 4] >> (2 * (k % 4)) & 3);
    o += bytes;
    sum += std::uint32_t(bytes);
    f.codes.push_back(code);
    f.glyphs[code] = g;
    f.byIndex.push_back(g);
  }
  if (o != d.size()) f.error = "trailing bytes";
  else if (sum != total) f.error = "bitmap total differs";
  else f.ok = true;
  return f;
}

