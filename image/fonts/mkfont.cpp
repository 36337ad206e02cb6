// mkfont: renders a free font with FreeType into the instrument's .fnt file.
//
//   mkfont OUT PIXELS CHARSET direct|code FACE[#family] [FACE[#family] ...]
//
// CHARSET is an iconv name. A code-indexed font holds every character of the
// charset that one of the faces has: its single-byte codes and its
// double-byte codes (lead byte x 256 + trail byte), sorted by code. A
// direct-index font holds 256 glyphs, glyph i for byte i of the charset.
// Faces are tried in order for each character; the first face sets the cell
// height (its ascender and descender at that size), so mixed faces share one
// baseline. Glyphs are rendered monochrome (the analyzer draws every set
// pixel in the full text colour, so grey levels would only thicken strokes).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace {

struct Glyph {
  std::uint16_t code = 0;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;  // width x height, 0 or 3
};

struct FaceDeleter {
  void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

struct Library {
  FT_Library lib = nullptr;
  Library() {
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  ~Library() {
    if (lib) FT_Done_FreeType(lib);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// "path#Family Name" picks the face of that family inside a collection.
FacePtr openFace(FT_Library lib, const std::string& source, int pixels) {
  const auto hash = source.find('#');
  const std::string path = source.substr(0, hash);
  const std::string family = hash == std::string::npos ? "" : source.substr(hash + 1);
  FT_Face probe = nullptr;
  if (FT_New_Face(lib, path.c_str(), -1, &probe) != 0) return nullptr;
  const long count = probe->num_faces;
  FT_Done_Face(probe);
  for (long i = 0; i < count; ++i) {
    FT_Face f = nullptr;
    if (FT_New_Face(lib, path.c_str(), i, &f) != 0) continue;
    FacePtr face(f);
    if (!family.empty() && (!f->family_name || family != f->family_name)) continue;
    if (FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixels)) != 0) return nullptr;
    return face;
  }
  return nullptr;
}

class Decoder {
 public:
  explicit Decoder(const std::string& charset) : cd_(iconv_open("UTF-32LE", charset.c_str())) {}
  ~Decoder() {
    if (ok()) iconv_close(cd_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The one Unicode character the bytes stand for, or 0 when they are not a
  // single character of the charset.
  std::uint32_t decode(const std::vector<char>& in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::vector<char> src(in);
    char out[16];
    char* ip = src.data();
    char* op = out;
    std::size_t il = src.size(), ol = sizeof out;
    if (iconv(cd_, &ip, &il, &op, &ol) == std::size_t(-1) || il != 0) return 0;
    if (sizeof out - ol != 4) return 0;
    return bytes::getU32(reinterpret_cast<const std::uint8_t*>(out), 0);
  }

 private:
  iconv_t cd_;
};

class Renderer {
 public:
  Renderer(std::vector<FacePtr> faces) : faces_(std::move(faces)) {
    const FT_Size_Metrics& m = faces_.front()->size->metrics;
    ascent_ = int((m.ascender + 63) >> 6);
    height_ = ascent_ + int((-m.descender + 63) >> 6);
  }
  int height() const { return height_; }

  // False when no face has the character.
  bool render(std::uint32_t ch, Glyph* g) {
    for (auto& face : faces_) {
      FT_Face f = face.get();
      if (FT_Get_Char_Index(f, ch) == 0) continue;
      if (FT_Load_Char(f, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        continue;
      place(f->glyph, g);
      return true;
    }
    return false;
  }

 private:
  // The glyph cell is its advance wide and the font's height tall; ink that
  // starts left of the pen moves right instead of being cut off.
  void place(FT_GlyphSlot slot, Glyph* g) const {
    const FT_Bitmap& bm = slot->bitmap;
    const int left = std::max(0, int(slot->bitmap_left));
    const int advance = int((slot->advance.x + 32) >> 6);
    g->width = std::min(255, std::max(advance, left + int(bm.width)));
    g->height = height_;
    g->pixels.assign(std::size_t(g->width) * std::size_t(g->height), 0);
    const int top = ascent_ - slot->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const int y = top + int(r);
      if (y < 0 || y >= g->height) continue;
      const unsigned char* row = bm.buffer + std::ptrdiff_t(r) * bm.pitch;
      for (unsigned c = 0; c < bm.width; ++c) {
        const int x = left + int(c);
        if (x >= g->width) continue;
        if (row[c >> 3] & (0x80 >> (c & 7))) g->pixels[std::size_t(y) * std::size_t(g->width) + std::size_t(x)] = 3;
      }
    }
  }

  std::vector<FacePtr> faces_;
  int ascent_ = 0;
  int height_ = 0;
};

// Double-byte code ranges of the charsets (lead bytes, trail bytes).
struct Ranges {
  int leadLo, leadHi, trailLo, trailHi;
  bool skipTrail7F;
};

bool isShiftJis(const std::string& cs) { return cs == "SHIFT_JIS" || cs == "SJIS"; }

std::vector<Ranges> doubleByteRanges(const std::string& cs) {
  if (cs == "EUC-KR") return {{0xA1, 0xFE, 0xA1, 0xFE, false}};
  if (cs == "GB2312" || cs == "EUC-CN") return {{0xA1, 0xF7, 0xA1, 0xFE, false}};
  if (isShiftJis(cs)) return {{0x81, 0x9F, 0x40, 0xFC, true}, {0xE0, 0xEF, 0x40, 0xFC, true}};
  return {};
}

void addGlyph(Renderer& r, Decoder& d, std::uint16_t code, const std::vector<char>& b,
              std::vector<Glyph>* out) {
  const std::uint32_t ch = d.decode(b);
  if (ch == 0) return;
  Glyph g;
  g.code = code;
  if (r.render(ch, &g)) out->push_back(std::move(g));
}

std::vector<Glyph> codeIndexed(Renderer& r, Decoder& d, const std::string& cs) {
  std::vector<Glyph> glyphs;
  for (int b = 0x20; b < 0x7F; ++b) addGlyph(r, d, std::uint16_t(b), {char(b)}, &glyphs);
  if (isShiftJis(cs))  // half-width katakana
    for (int b = 0xA1; b <= 0xDF; ++b) addGlyph(r, d, std::uint16_t(b), {char(b)}, &glyphs);
  for (const Ranges& rg : doubleByteRanges(cs))
    for (int lead = rg.leadLo; lead <= rg.leadHi; ++lead)
      for (int trail = rg.trailLo; trail <= rg.trailHi; ++trail) {
        if (rg.skipTrail7F && trail == 0x7F) continue;
        addGlyph(r, d, std::uint16_t(lead << 8 | trail), {char(lead), char(trail)}, &glyphs);
      }
  std::sort(glyphs.begin(), glyphs.end(), [](const Glyph& a, const Glyph& b) { return a.code < b.code; });
  return glyphs;
}

// Glyph i is byte i; codes without a printable character are empty and zero wide.
std::vector<Glyph> directIndexed(Renderer& r, Decoder& d) {
  std::vector<Glyph> glyphs;
  for (int b = 0; b < 256; ++b) {
    Glyph g;
    g.code = std::uint16_t(b);
    g.height = r.height();
    const std::uint32_t ch = (b < 0x20 || (b >= 0x7F && b < 0xA0)) ? 0 : d.decode({char(b)});
    if (ch == 0 || !r.render(ch, &g)) {
      g.width = 0;
      g.pixels.clear();
    }
    glyphs.push_back(std::move(g));
  }
  return glyphs;
}

// Two bits per pixel, first pixel in the low bits, one stream over all rows.
std::vector<std::uint8_t> pack(const Glyph& g) {
  const std::size_t n = g.pixels.size();
  std::vector<std::uint8_t> out((n + 3) / 4, 0);
  for (std::size_t i = 0; i < n; ++i) out[i / 4] |= std::uint8_t((g.pixels[i] & 3) << (2 * (i % 4)));
  return out;
}

bool writeFont(const std::string& path, const std::vector<Glyph>& glyphs) {
  std::vector<std::uint8_t> body;
  std::uint32_t total = 0;
  for (const Glyph& g : glyphs) {
    const std::vector<std::uint8_t> bits = pack(g);
    std::uint8_t head[4];
    bytes::putU16(head, 0, g.code);
    head[2] = std::uint8_t(g.width);
    head[3] = std::uint8_t(g.height);
    body.insert(body.end(), head, head + 4);
    body.insert(body.end(), bits.begin(), bits.end());
    total += std::uint32_t(bits.size());
  }
  std::uint8_t header[6];
  bytes::putU16(header, 0, std::uint16_t(glyphs.size()));
  bytes::putU32(header, 2, total);
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out.write(reinterpret_cast<const char*>(body.data()), std::streamsize(body.size()));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: mkfont OUT PIXELS CHARSET direct|code FACE[#family]...\n");
    return 2;
  }
  const std::string out = argv[1];
  const int pixels = std::atoi(argv[2]);
  const std::string charset = argv[3];
  const bool direct = std::strcmp(argv[4], "direct") == 0;
  if (pixels < 4 || pixels > 64) {
    std::fprintf(stderr, "mkfont: pixel size %s out of range\n", argv[2]);
    return 2;
  }
  Library lib;
  if (!lib.lib) return 1;
  std::vector<FacePtr> faces;
  for (int i = 5; i < argc; ++i) {
    FacePtr f = openFace(lib.lib, argv[i], pixels);
    if (!f) {
      std::fprintf(stderr, "mkfont: cannot open face %s\n", argv[i]);
      return 1;
    }
    faces.push_back(std::move(f));
  }
  Decoder decoder(charset);
  if (!decoder.ok()) {
    std::fprintf(stderr, "mkfont: unknown charset %s\n", charset.c_str());
    return 1;
  }
  Renderer renderer(std::move(faces));
  const std::vector<Glyph> glyphs =
      direct ? directIndexed(renderer, decoder) : codeIndexed(renderer, decoder, charset);
  if (glyphs.empty() || glyphs.size() > 0xFFFF || !writeFont(out, glyphs)) {
    std::fprintf(stderr, "mkfont: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
