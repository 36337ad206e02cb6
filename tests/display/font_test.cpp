// Font files and text: the glyph bit stream, lookup of missing codes,
// single and double-byte decoding, effects, wrapping and text conversion.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/global.h"
#include "display/font.h"
#include "display/ui.h"
#include "fontfile.h"
#include "support/testroot.h"

namespace {

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 32, 16, 0xF800, 0x07E0, 0x001F, 0);
    fontReset();
    systemGet()->language = 0;
    systemGet()->oem = 0;
  }
  void TearDown() override { SDL_FreeSurface(surface); }

  int load(const std::vector<TestGlyph>& glyphs) {
    root.writeFile("/korvale/test.fnt", fontImage(glyphs));
    return fontLoad("/korvale/test.fnt");
  }
  bool lit(int x, int y) const { return uiGetPixel(surface, x, y) != 0; }
  int litCount() const {
    int n = 0;
    for (int y = 0; y < surface->h; ++y)
      for (int x = 0; x < surface->w; ++x) n += lit(x, y);
    return n;
  }
  void clear() { SDL_FillRect(surface, nullptr, 0); }

  TestRoot root;
  SDL_Surface* surface = nullptr;
  const std::uint32_t red = 0x0000FF;
};

TEST_F(Text, GlyphRowsRunOnInOneBitStream) {
  // 3 x 3: nine pixels in 3 bytes; the second row starts in the top two bits of byte 0.
  TestGlyph g{'A', 3, 3, {0, 0, 0, 1, 0, 0, 0, 0, 2}};
  ASSERT_EQ(load({g, solid('B', 5, 1)}), 2);
  fontDrawText(surface, 0, 10, 5, "A", red, TEXT_PLAIN);
  EXPECT_TRUE(lit(10, 6));
  EXPECT_TRUE(lit(12, 7));
  EXPECT_EQ(litCount(), 2);
  clear();
  fontDrawText(surface, 0, 0, 0, "B", red, TEXT_PLAIN);  // 5 x 1 takes 2 bytes
  EXPECT_EQ(litCount(), 5);
  EXPECT_EQ(fontTextWidth(0, "AB", -1), 8);
  EXPECT_EQ(fontTextWidth(0, "AB", 1), 3);
}

TEST_F(Text, MissingCodeDrawsTheNextLargerGlyph) {
  ASSERT_EQ(load({solid('A', 1, 1), solid('C', 2, 1), solid('E', 3, 1)}), 3);
  EXPECT_EQ(fontCharWidth(0, 'B'), 2);  // C
  EXPECT_EQ(fontCharWidth(0, 'E'), 3);
  EXPECT_EQ(fontCharWidth(0, 'Z'), 3);  // above every code: the last glyph
  EXPECT_EQ(fontCharWidth(0, 0x20), 1);
}

TEST_F(Text, DoubleByteCodesInCodeIndexedFontsOnly) {
  std::vector<TestGlyph> glyphs = {solid(0xA1, 3, 2), solid(0xB0, 2, 2), solid(0xB0A1, 7, 2)};
  ASSERT_EQ(load(glyphs), 3);
  EXPECT_EQ(fontTextWidth(0, "\xB0\xA1", -1), 7);  // one double-byte character
  // A lead byte at the end of a cut text stands alone and the terminator stays.
  EXPECT_EQ(fontTextWidth(0, "\xB0", -1), 2);
  char cut[3] = {'\xB0', '\0', '\xA1'};  // what follows the terminator is never read
  EXPECT_EQ(fontTextWidth(0, cut, -1), 2);
}

TEST_F(Text, DirectIndexFontsTakeEveryByteAsAGlyph) {
  systemGet()->language = 2;  // Portuguese: fonts 13-20 are indexed by position
  fontReset();
  std::vector<TestGlyph> glyphs;
  for (int i = 0; i < 256; ++i) glyphs.push_back(solid(std::uint16_t(i), 1 + (i % 5), 2));
  root.writeFile("/korvale/test.fnt", fontImage(glyphs));
  for (int slot = 0; slot < 14; ++slot) ASSERT_EQ(fontLoad("/korvale/test.fnt"), 256);  // font 13 is direct
  const int twoGlyphs = fontCharWidth(13, 0xB0) + fontCharWidth(13, 0xA1);
  EXPECT_EQ(fontTextWidth(13, "\xB0\xA1", -1), twoGlyphs);
  EXPECT_EQ(fontCharWidth(13, 0xE9), 1 + (0xE9 % 5));
  // A language chosen in the settings waits for the next start: the loaded
  // fonts keep their indexing.
  ASSERT_EQ(systemSetLanguage(0), 1);
  EXPECT_EQ(fontTextWidth(13, "\xB0\xA1", -1), twoGlyphs);
  EXPECT_EQ(fontTextWidth(0, "\xB0\xA1", -1), fontCharWidth(0, 0xB0A1));  // font 0 stays code-indexed
}

// The other way round: fonts loaded for English stay code-indexed after
// Spanish is chosen, so a double-byte pair stays one character.
TEST_F(Text, CodeIndexedFontsStayCodeIndexedAfterALanguageChange) {
  std::vector<TestGlyph> glyphs = {solid(0x41, 2, 2), solid(0xB0, 3, 2), solid(0xB0A1, 7, 2)};
  root.writeFile("/korvale/test.fnt", fontImage(glyphs));
  for (int slot = 0; slot < 14; ++slot) ASSERT_EQ(fontLoad("/korvale/test.fnt"), 3);
  ASSERT_EQ(systemSetLanguage(5), 1);
  EXPECT_EQ(fontTextWidth(13, "\xB0\xA1", -1), 7);
  EXPECT_EQ(fontCharWidth(13, 0x41), 2);  // by code, not glyph 65 (there is none)
}

// A file without glyphs leaves its slot to the next font.
TEST_F(Text, AFontWithoutGlyphsKeepsTheSlotFree) {
  root.writeFile("/korvale/empty.fnt", fontImage({}));
  EXPECT_EQ(fontLoad("/korvale/empty.fnt"), 0);
  ASSERT_EQ(load({solid('A', 4, 2)}), 1);
  EXPECT_EQ(fontCharWidth(0, 'A'), 4);  // the font landed in slot 0
  EXPECT_FALSE(fontLoaded(1));
}

TEST_F(Text, EffectsDrawTheirCopies) {
  ASSERT_EQ(load({solid('A', 1, 1)}), 1);
  fontDrawText(surface, 0, 10, 10, "A", red, TEXT_OUTLINE);
  const std::uint32_t white = uiGetPixel(surface, 9, 9);
  EXPECT_EQ(white, 0xFFFFu);
  for (auto [x, y] : {std::pair{11, 9}, {9, 11}, {11, 11}}) EXPECT_EQ(uiGetPixel(surface, x, y), 0xFFFFu);
  EXPECT_EQ(uiGetPixel(surface, 10, 10), 0xF800u);
  EXPECT_EQ(litCount(), 5);
  clear();
  fontDrawText(surface, 0, 10, 10, "A", red, TEXT_SHADOW);
  EXPECT_TRUE(lit(11, 11));
  EXPECT_EQ(litCount(), 2);
  clear();
  fontDrawText(surface, 0, 10, 10, "A", red, TEXT_HEAVY);
  EXPECT_EQ(litCount(), 4);
  clear();
  fontDrawChar(surface, 0, 10, 10, 'A', red, TEXT_DOUBLE);
  EXPECT_EQ(litCount(), 4);  // one pixel as a 2 x 2 block
}

// The pixels a drawing left on the surface, each with its colour.
std::map<std::pair<int, int>, std::uint32_t> inked(SDL_Surface* s) {
  std::map<std::pair<int, int>, std::uint32_t> out;
  for (int y = 0; y < s->h; ++y)
    for (int x = 0; x < s->w; ++x)
      if (std::uint32_t p = uiGetPixel(s, x, y)) out[{x, y}] = p;
  return out;
}

// One glyph drawn with each effect: where its copies fall and in which colour
// (the single-glyph routine differs from strings in effects 2 and 3).
TEST_F(Text, CharacterEffectsDrawTheirCopies) {
  ASSERT_EQ(load({solid('A', 1, 1)}), 1);
  constexpr std::uint32_t R = 0xF800, W = 0xFFFF;
  struct Case {
    int effect;
    std::map<std::pair<int, int>, std::uint32_t> pixels;
  } const cases[] = {
      {TEXT_PLAIN, {{{10, 10}, R}}},
      {TEXT_OUTLINE, {{{9, 9}, W}, {{11, 9}, W}, {{9, 11}, W}, {{11, 11}, W}, {{10, 10}, R}}},
      {TEXT_SHADOW, {{{11, 11}, W}, {{10, 10}, R}}},
      {TEXT_HEAVY, {{{9, 9}, R}, {{11, 9}, R}, {{9, 11}, R}, {{11, 11}, R}, {{10, 10}, R}}},
      {TEXT_DOUBLE, {{{10, 10}, R}, {{11, 10}, R}, {{10, 11}, R}, {{11, 11}, R}}},
      {7, {{{10, 10}, R}}},  // unknown: plain
  };
  for (const Case& c : cases) {
    clear();
    EXPECT_EQ(fontDrawChar(surface, 0, 10, 10, 'A', red, c.effect), 1);
    EXPECT_EQ(inked(surface), c.pixels) << "effect " << c.effect;
  }
  EXPECT_EQ(fontDrawChar(surface, 30, 10, 10, 'A', red, TEXT_PLAIN), 0);
}

// Right alignment: the text ends at the box's right edge, measured with the
// same decoding as drawing; a text wider than the box starts left of it.
TEST_F(Text, RightAlignedTextEndsAtTheBoxEdge) {
  ASSERT_EQ(load({solid('1', 3, 2), solid('2', 5, 2), solid(0xB0A1, 7, 2)}), 3);
  struct Case {
    const char* text;
    int x, width, effect;
    int firstInk, lastInk;  // columns
  } const cases[] = {
      {"1", 10, 20, TEXT_PLAIN, 27, 29},
      {"12", 10, 20, TEXT_PLAIN, 22, 29},
      {"\xB0\xA1" "1", 10, 20, TEXT_PLAIN, 20, 29},  // one double-byte glyph of 7, then 3
      {"1212", 20, 10, TEXT_PLAIN, 14, 29},            // 16 wide in a box of 10
      {"12", 10, 20, TEXT_OUTLINE, 21, 30},            // the white rim one column either side
      {"12", 10, 20, TEXT_SHADOW, 22, 30},
      {"", 10, 20, TEXT_PLAIN, -1, -1},
  };
  for (const Case& c : cases) {
    clear();
    EXPECT_EQ(fontDrawTextRight(surface, 0, c.x, 5, c.text, red, c.effect, c.width), 1);
    int first = -1, last = -1;
    for (const auto& [at, colour] : inked(surface)) {
      if (first < 0 || at.first < first) first = at.first;
      last = std::max(last, at.first);
    }
    EXPECT_EQ(first, c.firstInk) << c.text << " effect " << c.effect;
    EXPECT_EQ(last, c.lastInk) << c.text << " effect " << c.effect;
  }
  EXPECT_EQ(fontDrawTextRight(surface, 0, 0, 0, nullptr, red, TEXT_PLAIN, 10), 0);
  EXPECT_EQ(fontDrawTextRight(surface, 30, 0, 0, "1", red, TEXT_PLAIN, 10), 0);
}

TEST_F(Text, WrappingBreaksAtTheFirstSpaceAfterTheWidth) {
  ASSERT_EQ(load({solid(' ', 2, 4), solid('a', 3, 4)}), 2);
  EXPECT_EQ(fontDrawTextWrap(surface, 0, 0, 0, "aaaaaaaaaa", "", red, 0), 1);  // no space: no break
  EXPECT_EQ(fontDrawTextWrap(surface, 0, 0, 0, "a a a", "", red, 0), 3);      // width 0: every space
  EXPECT_EQ(fontDrawTextWrap(surface, 0, 0, 0, "aa aa aa", "", red, 7), 2);
  EXPECT_EQ(fontDrawTextWrap(surface, 0, 0, 0, nullptr, "", red, 7), 0);
  EXPECT_EQ(fontDrawTextWrap(surface, 31, 0, 0, "a a", "", red, 7), 1);
  EXPECT_EQ(fontDrawText(surface, 30, 0, 0, "a", red, TEXT_PLAIN), 0);
}

// Text is drawn as runs merged per effect, under one lock: it must leave the
// same pixels as drawing each copy of each glyph pixel by pixel, pass after
// pass over the string, with overlapping glyphs, all four 2-bit levels,
// and clipping at the surface's edges and at a clip rectangle.
TEST_F(Text, RunsLeaveThePixelsOfPixelByPixelPasses) {
  const std::vector<int> ring = {3, 1, 0, 2, 0, 0, 3, 0, 0, 1, 2, 0, 3, 3, 0, 1, 0, 0, 2, 3};  // 5 x 4
  const std::vector<int> bar = {0, 3, 3, 0, 3, 0, 0, 3, 0, 3};                              // 2 x 5
  ASSERT_EQ(load({{'a', 5, 4, ring}, {'b', 2, 5, bar}, {'c', 1, 1, {1}}}), 3);
  struct Pass {
    int dx, dy;
    bool white;
  };
  const std::vector<Pass> plain = {{0, 0, false}};
  const std::map<int, std::vector<Pass>> textPasses = {
      {TEXT_PLAIN, plain},
      {TEXT_OUTLINE, {{-1, -1, true}, {1, -1, true}, {-1, 1, true}, {1, 1, true}, {0, 0, false}}},
      {TEXT_SHADOW, {{1, 1, false}, {0, 0, false}}},
      {TEXT_HEAVY, {{0, 0, false}, {0, 1, false}, {1, 0, false}, {1, 1, false}, {0, 0, false}}},
      {TEXT_DOUBLE, plain},
  };
  const std::map<int, std::vector<Pass>> charPasses = {
      {TEXT_PLAIN, plain},
      {TEXT_OUTLINE, {{-1, -1, true}, {1, -1, true}, {-1, 1, true}, {1, 1, true}, {0, 0, false}}},
      {TEXT_SHADOW, {{1, 1, true}, {0, 0, false}}},
      {TEXT_HEAVY, {{-1, -1, false}, {1, -1, false}, {-1, 1, false}, {1, 1, false}, {0, 0, false}}},
  };
  SDL_Surface* expected = SDL_CreateRGBSurface(SDL_SWSURFACE, 64, 32, 16, 0xF800, 0x07E0, 0x001F, 0);
  const std::map<char, std::pair<int, const std::vector<int>*>> glyphs = {
      {'a', {5, &ring}}, {'b', {2, &bar}}, {'c', {1, nullptr}}};
  auto put = [&](const SDL_Rect& clip, int x, int y, std::uint16_t colour) {
    if (x < clip.x || y < clip.y || x >= clip.x + clip.w || y >= clip.y + clip.h) return;
    static_cast<std::uint16_t*>(expected->pixels)[y * expected->pitch / 2 + x] = colour;
  };
  auto oracle = [&](const SDL_Rect& clip, int x, int y, const std::string& text, const std::vector<Pass>& passes) {
    for (const Pass& p : passes) {
      int pen = x;
      for (char ch : text) {
        const auto& [width, pixels] = glyphs.at(ch);
        const int height = pixels ? int(pixels->size()) / width : 1;
        for (int row = 0; row < height; ++row)
          for (int col = 0; col < width; ++col)
            if (!pixels || (*pixels)[std::size_t(row * width + col)] != 0)
              put(clip, pen + col + p.dx, y + row + p.dy, p.white ? 0xFFFF : 0xF800);
        pen += width;
      }
    }
  };
  const SDL_Rect whole{0, 0, 64, 32}, inner{7, 3, 40, 20};
  struct Place {
    int x, y;
    SDL_Rect clip;
  } const places[] = {{10, 10, whole}, {-3, -2, whole}, {60, 29, whole}, {5, 1, inner}, {44, 21, inner}};
  const std::string text = "abcab";
  for (const Place& at : places) {
    // Both surfaces blank (a fill keeps to the clip rectangle), then the place's clip.
    auto reset = [&] {
      SDL_SetClipRect(surface, nullptr);
      clear();
      SDL_FillRect(expected, nullptr, 0);
      SDL_SetClipRect(surface, &at.clip);
    };
    for (const auto& [effect, passes] : textPasses) {
      reset();
      fontDrawText(surface, 0, at.x, at.y, text.c_str(), red, effect);
      oracle(at.clip, at.x, at.y, text, passes);
      EXPECT_EQ(inked(surface), inked(expected)) << "text, effect " << effect << " at " << at.x << "," << at.y;
    }
    for (const auto& [effect, passes] : charPasses) {
      reset();
      fontDrawChar(surface, 0, at.x, at.y, 'a', red, effect);
      oracle(at.clip, at.x, at.y, "a", passes);
      EXPECT_EQ(inked(surface), inked(expected)) << "char, effect " << effect << " at " << at.x << "," << at.y;
    }
    reset();
    fontDrawTextWrap(surface, 0, at.x, at.y, text.c_str(), nullptr, red, 100);
    oracle(at.clip, at.x, at.y, text, plain);
    EXPECT_EQ(inked(surface), inked(expected)) << "wrapped at " << at.x << "," << at.y;
  }
  SDL_FreeSurface(expected);
}

TEST_F(Text, DamagedFontFilesAreRefused) {
  std::vector<unsigned char> image = fontImage({solid('A', 4, 4), solid('B', 4, 4)});
  root.writeFile("/korvale/short.fnt", std::vector<unsigned char>(image.begin(), image.end() - 3));
  EXPECT_EQ(fontLoad("/korvale/short.fnt"), 0);
  image[2] = 3;  // total smaller than the glyphs claim
  root.writeFile("/korvale/lying.fnt", image);
  EXPECT_EQ(fontLoad("/korvale/lying.fnt"), 0);
  root.writeFile("/korvale/empty.fnt", fontImage({}));
  EXPECT_EQ(fontLoad("/korvale/empty.fnt"), 0 + 0);
  EXPECT_EQ(fontTextWidth(0, "A", -1), 0);  // an empty font draws nothing
  EXPECT_EQ(fontLoad("/korvale/missing.fnt"), 0);
}

// Which of the instrument's fonts each language loads; a skipped font keeps
// its number. Fonts 13-20 of the European languages are indexed by position,
// and stay so when another language is chosen before the next start.
TEST(FontInit, SkipTableOfEachLanguage) {
  TestRoot root;
  std::set<int> european, japanese = {21, 22};
  for (int n = 13; n <= 20; ++n) european.insert(n);
  auto with = [](std::set<int> a, const std::set<int>& b) {
    a.insert(b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    int language, oem;
    std::set<int> skipped;
    bool direct;
  } const cases[] = {
      {"English", 0, 0, with({5, 6}, with(european, japanese)), false},
      {"Korean", 1, 0, with({5}, with(european, japanese)), false},
      {"Portuguese", 2, 0, with({5, 6}, japanese), true},
      {"Spanish", 5, 0, with({5, 6}, japanese), true},
      {"French", 3, OEM_ZOLT, with({5, 6}, japanese), true},
      {"German", 4, OEM_ZOLT, with({5, 6}, japanese), true},
      {"Chinese", 3, 0, with({6}, with(european, japanese)), false},
      {"Japanese", 4, 0, with({5, 6}, european), false},
  };
  for (const Case& c : cases) {
    systemGet()->language = std::uint32_t(c.language);
    systemGet()->oem = std::uint32_t(c.oem);
    ASSERT_EQ(fontInit(), 1) << c.name;
    for (int n = 0; n < FONT_COUNT; ++n) EXPECT_EQ(fontLoaded(n), !c.skipped.count(n)) << c.name << " font " << n;
    EXPECT_FALSE(fontLoaded(FONT_COUNT)) << c.name;
    if (!c.direct) continue;
    // Two high bytes are two glyphs in a direct-index font, before and after
    // the language is changed to English in the settings.
    const int two = fontCharWidth(13, 0xE9) + fontCharWidth(17, 0xE9);
    ASSERT_GT(two, 0) << c.name;
    auto width = [] { return fontTextWidth(13, "\xE9\xE9", -1) + fontTextWidth(17, "\xE9", -1); };
    EXPECT_EQ(width(), fontCharWidth(13, 0xE9) + two) << c.name;
    systemGet()->language = 0;
    systemGet()->oem = 0;
    EXPECT_EQ(width(), fontCharWidth(13, 0xE9) + two) << c.name;
  }
  fontReset();
}

TEST(TextConvert, ScriptTextIntoEachEncoding) {
  struct Case {
    std::vector<std::uint16_t> utf16;
    int encoding;
    std::string bytes;
  };
  // Expected bytes from Python's codecs.
  const Case cases[] = {
      {{0xD55C, 0xAE00, 'A'}, ENC_EUC_KR, "\xC7\xD1\xB1\xDB" "A"},
      {{0x4E2D, 0x6587}, ENC_EUC_CN, "\xD6\xD0\xCE\xC4"},
      {{0x65E5, 0x672C, 0xFF71}, ENC_SHIFT_JIS, "\x93\xFA\x96\x7B\xB1"},
      {{'c', 0xE9, 0x4E2D, 'x'}, ENC_ISO8859_1, "c\xE9x"},  // no mapping: dropped
  };
  for (const Case& c : cases) {
    std::vector<std::uint16_t> src = c.utf16;
    src.push_back(0);
    char out[32];
    textConvert(out, src.data(), sizeof out, c.encoding);
    EXPECT_EQ(std::string(out), c.bytes);
  }
  // A full buffer never holds half a double-byte code and keeps its terminator.
  const std::uint16_t korean[] = {0xD55C, 0xAE00, 0};
  char small[4];
  std::memset(small, 'z', sizeof small);
  textConvert(small, korean, sizeof small, ENC_EUC_KR);
  EXPECT_EQ(std::string(small), "\xC7\xD1");
}

}  // namespace
