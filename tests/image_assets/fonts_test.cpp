// The built .fnt files, read with a reader of their own and checked against
// FreeType's rendering and iconv's encodings.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <functional>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fnt_reader.h"

namespace {

// Compares the built fonts with two independent sources: iconv tells which code a character has in
// a font's charset, and FreeType tells how it should look. A typical check reads a font, encodes a
// text to bytes, turns these into glyph codes and looks the glyphs up. Shapes are compared as
// trimmed ink, so the position within the cell does not matter there; baseline and cell width have
// checks of their own.
const std::string kFonts = std::string(IMAGE_DIR) + "/korvale/";

// Bytes of one character in a charset, through iconv.
std::string encode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  // An unknown charset gives "", the same result as a character that the charset lacks.
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string src = utf8;
  std::string out(src.size() * 4 + 8, '\0');
  // iconv moves these pointers and counts the sizes down as it works, so it gets copies and the
  // buffers keep their start.
  char* ip = src.data();
  char* op = out.data();
  std::size_t il = src.size(), ol = out.size();
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == std::size_t(-1)) return "";
  // ol is the space left over, so the difference is the number of bytes written.
  out.resize(out.size() - ol);
  return out;
}

// The analyzer's decoding: in a code-indexed font a byte >= 0x80 starts a double-byte code.
std::vector<std::uint16_t> codesOf(const std::string& text, bool direct) {
  std::vector<std::uint16_t> codes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Through unsigned char, because a plain char may be negative for bytes from 0x80 up.
    const unsigned b = static_cast<unsigned char>(text[i]);
    // In EUC-KR "한" is the bytes C7 D1 and becomes the one code 0xC7D1. A lead byte at the very
    // end has no partner and is kept as a single code.
    if (!direct && b >= 0x80 && i + 1 < text.size()) {
      codes.push_back(std::uint16_t(b << 8 | static_cast<unsigned char>(text[++i])));
    } else {
      codes.push_back(std::uint16_t(b));
    }
  }
  return codes;
}

bool hasInk(const FntGlyph& g) {
  return std::any_of(g.px.begin(), g.px.end(), [](int v) { return v != 0; });
}

// Ink rows and columns of a bitmap, trimmed to its bounding box.
struct Ink {
  int top = 0, left = 0;
  std::vector<std::string> rows;
};

Ink trim(int w, int h, const std::function<bool(int, int)>& on) {
  // The limits start inside out, so a bitmap without ink gives no rows at all, with top and left
  // at the full height and width.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (on(x, y)) {
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
      }
  Ink ink;
  ink.top = y0;
  ink.left = x0;
  for (int y = y0; y <= y1; ++y) {
    std::string row;
    for (int x = x0; x <= x1; ++x) row += on(x, y) ? '#' : '.';
    ink.rows.push_back(row);
  }
  return ink;
}

// Ties the library handle to an object's lifetime, so it is released without an explicit call.
struct FreeType {
  FT_Library lib = nullptr;
  FreeType() { FT_Init_FreeType(&lib); }
  ~FreeType() { FT_Done_FreeType(lib); }
};

struct Rendered {
  Ink ink;
  int advance = 0;
  int bitmapTop = 0;
};

// FreeType's own monochrome rendering of one character.
Rendered renderFreeType(const std::string& file, const std::string& family, int px, std::uint32_t ch) {
  // One library serves all calls; it is set up on the first and released at program exit.
  static FreeType ft;
  Rendered r;
  FT_Face face = nullptr;
  // A .ttc collection holds several faces, so up to 16 are tried for the wanted family. An empty
  // family takes the first face.
  for (long i = 0; i < 16; ++i) {
    if (FT_New_Face(ft.lib, file.c_str(), i, &face) != 0) break;
    if (family.empty() || family == face->family_name) break;
    FT_Done_Face(face);
    // Reset, so that a search without a match ends with a null face and an empty result, not with
    // a face already released.
    face = nullptr;
  }
  if (!face) return r;
  // A width of 0 means the same as the height.
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(px));
  if (FT_Load_Char(face, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
    const FT_Bitmap& bm = face->glyph->bitmap;
    r.ink = trim(int(bm.width), int(bm.rows), [&](int x, int y) {
      // One bit per pixel, highest bit first: for x = 10 it is byte 1 and mask 0x80 >> 2. Rows are
      // pitch bytes apart, which can be more than the width needs.
      return (bm.buffer[y * bm.pitch + (x >> 3)] & (0x80 >> (x & 7))) != 0;
    });
    // The advance is in 64ths of a pixel and is rounded to the nearest: 608 is 9.5 pixels, and
    // (608 + 32) >> 6 gives 10.
    r.advance = int((face->glyph->advance.x + 32) >> 6);
    r.bitmapTop = face->glyph->bitmap_top;
  }
  FT_Done_Face(face);
  return r;
}

// Any level above 0 counts as ink, which makes the 2-bit glyphs comparable with FreeType's 1-bit
// rendering.
Ink inkOf(const FntGlyph& g) {
  return trim(g.width, g.height, [&](int x, int y) { return g.px[std::size_t(y * g.width + x)] != 0; });
}

const std::string kDejaVu = DEJAVU_DIR;
const std::string kNotoR = std::string(NOTO_CJK_DIR) + "/NotoSansCJK-Regular.ttc";
const std::string kNotoB = std::string(NOTO_CJK_DIR) + "/NotoSansCJK-Bold.ttc";

// direct marks a font looked up by single byte; in the others a byte from 0x80 up starts a
// two-byte code.
struct FontCase {
  const char* file;
  bool direct;
};

const FontCase kAllFonts[] = {
    {"default_eng.fnt", false},        {"small_eng.fnt", false},          {"msgbox32.fnt", false},
    {"msgbox_title.fnt", false},       {"default_china.fnt", false},      {"default_korea.fnt", false},
    {"default_14.fnt", false},         {"default_10.fnt", false},         {"default_22.fnt", false},
    {"power30.fnt", false},            {"power20.fnt", false},            {"default_eng_add.fnt", false},
    {"i8859_1_Tahoma16B.fnt", true},   {"i8859_5_Tahoma16B.fnt", true},   {"i8859_7_Tahoma16B.fnt", true},
    {"i8859_15_Tahoma16B.fnt", true},  {"i8859_1_Tahoma18B.fnt", true},   {"i8859_5_Tahoma18B.fnt", true},
    {"i8859_7_Tahoma18B.fnt", true},   {"i8859_15_Tahoma18B.fnt", true},  {"default_jp.fnt", false},
    {"default_jpB.fnt", false},
};

TEST(Fonts, EveryFileFollowsTheFormat) {
  for (const FontCase& c : kAllFonts) {
    SCOPED_TRACE(c.file);
    const FntFile f = readFnt(kFonts + c.file);
    ASSERT_TRUE(f.ok) << f.error;
    if (c.direct) {
      // A direct font has one record for each byte value, in order, so that a byte is also its
      // record's index.
      ASSERT_EQ(f.codes.size(), 256u);
      for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(f.codes[i], i);
    } else {
      // Sorted and without equal neighbours means strictly rising codes.
      EXPECT_TRUE(std::is_sorted(f.codes.begin(), f.codes.end()));
      EXPECT_EQ(std::adjacent_find(f.codes.begin(), f.codes.end()), f.codes.end()) << "duplicate code";
    }
    // One cell height per font, so lines of mixed scripts share a baseline.
    int height = 0;
    for (const FntGlyph& g : f.byIndex) {
      // Glyphs of width 0 have no cell, so their height is not compared.
      if (g.width == 0) continue;
      if (height == 0) height = g.height;
      EXPECT_EQ(g.height, height);
    }
    // Fails for a font in which no glyph has a width, where the loop above would have checked
    // nothing.
    EXPECT_GT(height, 0);
  }
}

TEST(Fonts, TheTwoBitStreamRunsAcrossRows) {
  // An odd-width glyph: its second row must start inside the first row's last byte.
  const FntFile f = readFnt(kFonts + "default_10.fnt");
  ASSERT_TRUE(f.ok);
  const FntGlyph& g = f.glyphs.at('W');
  // If width times height is not a multiple of 4, the width is not either, so the second row
  // starts in the middle of a byte.
  ASSERT_NE(g.width * g.height % 4, 0) << "pick a glyph whose size is not a multiple of 4";
  const Rendered r = renderFreeType(kDejaVu + "/DejaVuSans.ttf", "", 10, 'W');
  // A file with rows padded to whole bytes would come out sheared here.
  EXPECT_EQ(inkOf(g).rows, r.ink.rows);
}

// Names the character twice: as UTF-8 text, from which iconv finds the font's code, and as a code
// point for FreeType.
struct GlyphCase {
  const char* file;
  const char* charset;  // of the font, to find the code
  bool direct;
  std::string face, family;
  int px;
  const char* utf8;
  std::uint32_t ch;
};

TEST(Fonts, GlyphsAreFreeTypesRendering) {
  const std::string sansB = kDejaVu + "/DejaVuSans-Bold.ttf", sans = kDejaVu + "/DejaVuSans.ttf",
                    cond = kDejaVu + "/DejaVuSansCondensed-Bold.ttf";
  const GlyphCase cases[] = {
      {"default_eng.fnt", "EUC-KR", false, cond, "", 15, "A", 'A'},
      {"default_eng.fnt", "EUC-KR", false, cond, "", 15, "g", 'g'},
      {"default_eng.fnt", "EUC-KR", false, kNotoR, "Noto Sans CJK KR", 15, "한", 0xD55C},
      {"default_korea.fnt", "EUC-KR", false, kNotoR, "Noto Sans CJK KR", 16, "측", 0xCE21},
      {"msgbox32.fnt", "EUC-KR", false, sansB, "", 27, "5", '5'},
      {"power30.fnt", "EUC-KR", false, sansB, "", 30, "8", '8'},
      {"default_22.fnt", "EUC-KR", false, kNotoB, "Noto Sans CJK KR", 22, "정", 0xC815},
      {"default_china.fnt", "GB2312", false, kNotoR, "Noto Sans CJK SC", 16, "频", 0x9891},
      {"default_jp.fnt", "SHIFT_JIS", false, kNotoR, "Noto Sans CJK JP", 16, "波", 0x6CE2},
      {"default_jpB.fnt", "SHIFT_JIS", false, kNotoB, "Noto Sans CJK JP", 18, "テ", 0x30C6},
      {"i8859_5_Tahoma16B.fnt", "ISO-8859-5", true, cond, "", 16, "Ж", 0x0416},
      {"i8859_7_Tahoma18B.fnt", "ISO-8859-7", true, cond, "", 18, "Ω", 0x03A9},
      {"i8859_15_Tahoma16B.fnt", "ISO-8859-15", true, cond, "", 16, "€", 0x20AC},
      {"i8859_1_Tahoma18B.fnt", "ISO-8859-1", true, cond, "", 18, "é", 0x00E9},
  };
  for (const GlyphCase& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.utf8);
    const FntFile f = readFnt(kFonts + c.file);
    ASSERT_TRUE(f.ok);
    const std::vector<std::uint16_t> codes = codesOf(encode(c.utf8, c.charset), c.direct);
    // One character must give exactly one code, be it one byte or two.
    ASSERT_EQ(codes.size(), 1u);
    ASSERT_TRUE(f.glyphs.count(codes[0]));
    const FntGlyph& g = f.glyphs.at(codes[0]);
    const Rendered r = renderFreeType(c.face, c.family, c.px, c.ch);
    // An empty rendering means that the face or character was not found; it must not pass as equal
    // to an empty glyph.
    ASSERT_FALSE(r.ink.rows.empty());
    EXPECT_EQ(inkOf(g).rows, r.ink.rows);
    // The cell is as wide as the advance, or wider if the ink reaches past it: advance 9 with 9
    // columns of ink from column 1 needs 10.
    EXPECT_EQ(g.width, std::max(r.advance, inkOf(g).left + int(r.ink.rows[0].size())));
  }
}

TEST(Fonts, LatinAndHangulShareTheBaseline) {
  // Rows of the cell where the ink starts differ as FreeType's bitmap tops do.
  const FntFile f = readFnt(kFonts + "default_eng.fnt");
  ASSERT_TRUE(f.ok);
  const std::string han = encode("한", "EUC-KR");
  const std::uint16_t hanCode = codesOf(han, false).at(0);
  const Rendered a = renderFreeType(kDejaVu + "/DejaVuSansCondensed-Bold.ttf", "", 15, 'A');
  const Rendered h = renderFreeType(kNotoR, "Noto Sans CJK KR", 15, 0xD55C);
  // The operands are swapped because cell rows count down and FreeType's tops count up from the
  // baseline. With tops of 11 for "A" and 13 for the syllable, its ink starts 2 rows higher, so
  // both sides are -2.
  EXPECT_EQ(inkOf(f.glyphs.at(hanCode)).top - inkOf(f.glyphs.at('A')).top, a.bitmapTop - h.bitmapTop);
}

struct TextCase {
  const char* file;
  const char* charset;
  bool direct;
  const char* utf8;
};

TEST(Fonts, EveryLanguagesTextHasItsGlyphs) {
  const TextCase cases[] = {
      {"default_eng.fnt", "EUC-KR", false, "Return Loss 반사 손실 측정 주파수 설정 교정 완료"},
      {"default_korea.fnt", "EUC-KR", false, "케이블 손실 거리 오류 저장 파일"},
      {"msgbox_title.fnt", "EUC-KR", false, "경고 확인 취소"},
      {"default_china.fnt", "GB2312", false, "频率 测量 设置 校准 电缆 损耗 距离 保存"},
      {"default_jp.fnt", "SHIFT_JIS", false, "周波数 測定 校正 設定 ケーブル損失 距離 保存"},
      {"default_jpB.fnt", "SHIFT_JIS", false, "警告 確認 取消"},
      {"i8859_1_Tahoma16B.fnt", "ISO-8859-1", true, "Étalonnage réussi à côté Größe Übertragungsmaß Calibración señal não"},
      {"i8859_15_Tahoma18B.fnt", "ISO-8859-15", true, "Œuvre € Ÿ"},
      {"i8859_5_Tahoma16B.fnt", "ISO-8859-5", true, "Калибровка завершена"},
      {"i8859_7_Tahoma18B.fnt", "ISO-8859-7", true, "Βαθμονόμηση ολοκληρώθηκε"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.file);
    const FntFile f = readFnt(kFonts + c.file);
    ASSERT_TRUE(f.ok);
    const std::string text = encode(c.utf8, c.charset);
    // encode returns "" if one character is not in the charset, and the loop below would then
    // check nothing.
    ASSERT_FALSE(text.empty());
    for (std::uint16_t code : codesOf(text, c.direct)) {
      // A space rightly has no ink.
      if (code == ' ') continue;
      // Fatal, because at() in the next line throws for a code without a glyph.
      ASSERT_TRUE(f.glyphs.count(code)) << std::hex << code;
      EXPECT_TRUE(hasInk(f.glyphs.at(code))) << std::hex << code;
    }
  }
}

// Every character of a block of the encoding (as iconv knows it) has a glyph.
void expectBlock(const std::string& file, const char* charset, int leadLo, int leadHi, int trailLo,
                 int trailHi, std::size_t expected) {
  SCOPED_TRACE(file);
  const FntFile f = readFnt(kFonts + file);
  ASSERT_TRUE(f.ok);
  std::size_t valid = 0;
  for (int lead = leadLo; lead <= leadHi; ++lead)
    for (int trail = trailLo; trail <= trailHi; ++trail) {
      const std::string two = {char(lead), char(trail)};
      // Opened anew for each pair, so that an invalid pair leaves no state for the next.
      iconv_t cd = iconv_open("UTF-32LE", charset);
      std::string src = two, out(8, '\0');
      char* ip = src.data();
      char* op = out.data();
      std::size_t il = 2, ol = 8;
      // A pair is valid if it gives exactly one character: UTF-32 takes 4 bytes for it, so 4 of
      // the 8 remain.
      const bool ok = iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1) && ol == 4;
      iconv_close(cd);
      if (!ok) continue;
      ++valid;
      EXPECT_TRUE(f.glyphs.count(std::uint16_t(lead << 8 | trail))) << std::hex << (lead << 8 | trail);
    }
  // Guards the loop itself: if iconv accepted no pair, no glyph would have been looked up and the
  // test would pass empty.
  EXPECT_EQ(valid, expected);
}

// The Hangul range is full: 25 lead bytes times 94 trail bytes are 2350. The Chinese range has 40
// times 94, or 3760, places, of which 5 are unassigned.
TEST(Fonts, WholeScriptBlocksAreCovered) {
  // The 2350 Hangul syllables of KS X 1001, the 3755 characters of GB 2312
  // level 1 and the 2965 kanji of JIS X 0208 level 1.
  expectBlock("default_eng.fnt", "EUC-KR", 0xB0, 0xC8, 0xA1, 0xFE, 2350);
  expectBlock("default_korea.fnt", "EUC-KR", 0xB0, 0xC8, 0xA1, 0xFE, 2350);
  expectBlock("default_china.fnt", "GB2312", 0xB0, 0xD7, 0xA1, 0xFE, 3755);
  // Lead byte 0x98 covers the end of level 1 and also the first 94 kanji of level 2, hence the
  // addition.
  expectBlock("default_jp.fnt", "SHIFT_JIS", 0x88, 0x98, 0x40, 0xFC, 2965 + 94);
  expectBlock("default_jpB.fnt", "SHIFT_JIS", 0x88, 0x98, 0x40, 0xFC, 2965 + 94);
}

}  // namespace
