// The ".fnt" bitmap fonts: loading into slots, glyph lookup, text drawing
// with effects and wrapping, and iconv conversion of script text.
#include "font.h"

#include <iconv.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "core/global.h"
#include "display/colour.h"
#include "display/layercache.h"
#include "platform/draw.h"
#include "platform/paths.h"

namespace {
// Loads bitmap fonts into numbered slots and draws text by turning each character into a glyph
// index, then into cached horizontal runs of lit pixels. fontInit fills the slots in table order,
// and fontLoad appends after them. String drawing goes from nextChar through lookup to runsOf and
// drawRuns; width measurement shares the first two steps, so it follows the same character
// boundaries. The run caches live inside each font and are filled at first use, under one mutex
// shared by the drawing functions. textConvert produces byte strings in the encodings these
// functions read.
FontNoticeFn _firstFontLoaded = nullptr;
}  // namespace

namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;
constexpr int kSpace = 0x20;
constexpr int kWrapGap = 5;

// The position in this table is the slot number callers use, so inserting or removing an entry
// shifts the fonts after it, including those tested by number in european() and skipped().
const char* const kFontFiles[FONT_COUNT] = {
    "/korvale/default_eng.fnt",        "/korvale/small_eng.fnt",          "/korvale/msgbox32.fnt",
    "/korvale/default_eng.fnt",        "/korvale/msgbox_title.fnt",       "/korvale/default_china.fnt",
    "/korvale/default_korea.fnt",      "/korvale/default_14.fnt",         "/korvale/default_10.fnt",
    "/korvale/default_22.fnt",         "/korvale/power30.fnt",            "/korvale/power20.fnt",
    "/korvale/default_eng_add.fnt",    "/korvale/i8859_1_Tahoma16B.fnt",  "/korvale/i8859_5_Tahoma16B.fnt",
    "/korvale/i8859_7_Tahoma16B.fnt",  "/korvale/i8859_15_Tahoma16B.fnt", "/korvale/i8859_1_Tahoma18B.fnt",
    "/korvale/i8859_5_Tahoma18B.fnt",  "/korvale/i8859_7_Tahoma18B.fnt",  "/korvale/i8859_15_Tahoma18B.fnt",
    "/korvale/default_jp.fnt",         "/korvale/default_jpB.fnt",
};

struct Glyph {
  std::uint32_t offset;
  std::uint8_t width, height;
};

// The pixels an effect lights for each lit glyph pixel, in one colour.
enum MaskKind { MASK_PLAIN, MASK_SHADOW, MASK_HEAVY, MASK_RING, MASK_RING_CENTRE, MASK_KINDS };
struct Offset {
  int dx, dy;
};
// No offset may exceed one pixel either way, because buildRuns allows a margin of just one.
const std::vector<Offset> kMaskOffsets[MASK_KINDS] = {
    {{0, 0}},
    {{0, 0}, {1, 1}},
    {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
    {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}},
    {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}},
};

// A glyph's lit pixels as horizontal runs, relative to the pen, with an
// effect's offsets already merged: text is drawn a run at a time, never
// pixel by pixel.
struct Run {
  std::int16_t dy, dx, length;
};
using Runs = std::vector<Run>;

// Both vectors are indexed by glyph. built is needed because a blank glyph, such as a space, has
// an empty run list even after it was processed.
struct Mask {
  std::vector<Runs> runs;
  std::vector<bool> built;
};

// glyphs and codes are parallel: entry i of one belongs to entry i of the other. The binary search
// in lookup needs codes to ascend, and as loading keeps the file's order, the file has to list
// them that way.
struct stFONT {
  std::vector<Glyph> glyphs;
  std::vector<std::uint16_t> codes;
  std::vector<std::uint8_t> bitmap;
  int maxHeight = 0;
  std::uint16_t count = 0;
  // Glyph index = character code: fixed when the font is loaded, so a
  // language chosen later (it takes effect at the next start) leaves it alone.
  bool direct = false;
  std::array<Mask, MASK_KINDS> masks;
};

stFONT _fonts[FONT_SLOTS];
int _fontNext = 0;

// Two bits per pixel, rounded up to whole bytes for the glyph, not for each row: 5 by 3 is 15
// pixels and takes 4 bytes.
std::uint32_t bitmapBytes(int w, int h) { return std::uint32_t((w * h + 3) >> 2); }

constexpr int kFirstEuropean = 13, kLastEuropean = 20;

bool european(int font) { return font >= kFirstEuropean && font <= kLastEuropean; }

// Fonts 13-20 are indexed by position in the European languages.
bool directIndexFor(int font, int language, int oem) {
  if (!european(font)) return false;
  const bool zolt = oem == OEM_ZOLT;
  return language == 2 || language == 5 || ((language == 3 || language == 4) && zolt);
}

bool directIndex(int font) { return _fonts[font].direct; }

// A true result leaves the slot empty instead of loading its file. For languages 3 and 4 the OEM
// decides, with the same split as in textEncodingFor, so changing one means changing the other.
bool skipped(int font, int language, int oem) {
  const bool latin = european(font);
  const bool japanese = font == 21 || font == 22;
  switch (language) {
    case 0: return font == 5 || font == 6 || latin || japanese;
    case 1: return font == 5 || latin || japanese;
    case 2: case 5: return font == 5 || font == 6 || japanese;
    case 3: return oem == OEM_ZOLT ? (font == 5 || font == 6 || japanese) : (font == 6 || latin || japanese);
    case 4: return oem == OEM_ZOLT ? (font == 5 || font == 6 || japanese) : (font == 5 || font == 6 || latin);
    default: return font == 5 || font == 6 || latin || japanese;
  }
}

// Glyph index of a character; -1 when the font has none.
int lookup(int font, int code) {
  const stFONT& f = _fonts[font];
  if (f.count == 0) return -1;
  if (directIndex(font)) return code < f.count ? code : -1;
  int lo = 0, hi = f.count - 1;
  while (lo < hi) {
    const int mid = (lo + hi) >> 1;
    if (f.codes[std::size_t(mid)] < code) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The next character of a string; double-byte in code-indexed fonts. A lead
// byte just before the terminator stands alone.
int nextChar(int font, const unsigned char*& p) {
  const int b = *p++;
  // In a code-indexed font the bytes B0 A1 become the single code 0xB0A1 and p moves by two; in a
  // direct font they are two characters.
  if (b >= 0x80 && !directIndex(font) && *p != '\0') return b << 8 | *p++;
  return b;
}

Runs buildRuns(const stFONT& f, const Glyph& g, MaskKind kind) {
  // One pixel of margin on each side holds the offsets of the effects.
  const int w = g.width + 2, h = g.height + 2;
  std::vector<std::uint8_t> lit(std::size_t(w * h), 0);
  // data(), not [g.offset]: a glyph without pixels may sit at the bitmap's end.
  const std::uint8_t* bits = f.bitmap.data() + g.offset;
  int n = 0;
  for (int row = 0; row < g.height; ++row)
    for (int col = 0; col < g.width; ++col, ++n) {
      // n runs on across rows, as they are packed without padding: pixel 6 sits in byte 1, shifted
      // right by 4. Any non-zero level counts as lit, so the two-bit shades collapse to on or off.
      if (((bits[n >> 2] >> ((n & 3) * 2)) & 3) == 0) continue;
      for (const Offset& o : kMaskOffsets[kind]) lit[std::size_t((row + 1 + o.dy) * w + col + 1 + o.dx)] = 1;
    }
  Runs runs;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      if (!lit[std::size_t(y * w + x)]) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && lit[std::size_t(y * w + x)]) ++x;
      runs.push_back({std::int16_t(y - 1), std::int16_t(start - 1), std::int16_t(x - start)});
    }
  return runs;
}

// Built at a glyph's first use in an effect; the lock keeps two drawing threads apart.
std::mutex _maskMutex;

// Callers hold _maskMutex, as this fills the cache and returns a reference into it. Each effect
// has its own cache, sized at its first use for a font.
const Runs& runsOf(stFONT& f, int index, MaskKind kind) {
  Mask& m = f.masks[kind];
  if (m.runs.size() != f.glyphs.size()) {
    m.runs.assign(f.glyphs.size(), Runs{});
    m.built.assign(f.glyphs.size(), false);
  }
  const auto i = std::size_t(index);
  if (!m.built[i]) {
    m.runs[i] = buildRuns(f, f.glyphs[i], kind);
    m.built[i] = true;
  }
  return m.runs[i];
}

// Scaling stretches a run and repeats its row: at scale 2 a run with dx 3, dy 5 and length 4
// becomes 8 pixels wide at x + 6, on rows y + 10 and y + 11.
void drawRuns(SurfaceSpans& out, const Runs& runs, int x, int y, int scale = 1) {
  for (const Run& r : runs)
    for (int s = 0; s < scale; ++s) out.fill(x + scale * r.dx, y + scale * r.dy + s, scale * r.length);
}

// Walks a string, drawing each glyph's mask; returns the pen's end.
int drawString(SurfaceSpans& out, int font, int x, int y, const char* text, MaskKind kind) {
  stFONT& f = _fonts[font];
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    const int index = lookup(font, nextChar(font, p));
    if (index < 0) continue;
    drawRuns(out, runsOf(f, index, kind), x, y);
    x += f.glyphs[std::size_t(index)].width;
  }
  return x;
}

// Effects in one colour are one merged mask; the outline's white ring goes
// under the whole string before the letters, as neighbouring rings overlap.
void drawWithEffect(SDL_Surface* s, int font, int x, int y, const char* text, std::uint32_t colour, int effect) {
  // Held for the whole string. The mutex is not recursive, so nothing called below may enter
  // another function that locks it.
  std::lock_guard<std::mutex> lock(_maskMutex);
  SurfaceSpans out(s);
  MaskKind kind = MASK_PLAIN;
  if (effect == TEXT_OUTLINE) {
    out.setColour(uiPixel565(kWhite));
    drawString(out, font, x, y, text, MASK_RING);
  } else if (effect == TEXT_SHADOW) {
    kind = MASK_SHADOW;
  } else if (effect == TEXT_HEAVY) {
    kind = MASK_HEAVY;
  }
  out.setColour(uiPixel565(colour));
  drawString(out, font, x, y, text, kind);
}

bool validFont(int font) { return font >= 0 && font < FONT_SLOTS; }

// Reads a font file into the next slot; its glyph count, or 0 when the file is
// unusable (missing, damaged or without glyphs) and the slot stays free.
int loadNext(const char* instrumentPath, bool direct) {
  if (_fontNext >= FONT_SLOTS) return 0;
  std::FILE* file = std::fopen(platform::path(instrumentPath).c_str(), "rb");
  if (!file) return 0;
  std::vector<std::uint8_t> data;
  std::uint8_t chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) data.insert(data.end(), chunk, chunk + n);
  std::fclose(file);

  // Every count and size in the file is checked against the bytes really read.
  if (data.size() < 6) return 0;
  // Little-endian header: two bytes of glyph count, four of total bitmap size. Each glyph follows
  // as a two-byte code, width, height and its pixels.
  const std::uint16_t count = std::uint16_t(data[0] | data[1] << 8);
  if (count == 0) return 0;
  const std::uint32_t total = std::uint32_t(data[2]) | std::uint32_t(data[3]) << 8 |
                              std::uint32_t(data[4]) << 16 | std::uint32_t(data[5]) << 24;
  // Filled as a local and moved into the slot after the last check, so a file that fails halfway
  // leaves no partial font behind.
  stFONT f;
  f.direct = direct;
  f.glyphs.reserve(count);
  f.codes.reserve(count);
  std::size_t at = 6;
  std::uint32_t offset = 0;
  for (int i = 0; i < count; ++i) {
    if (at + 4 > data.size()) return 0;
    const std::uint16_t code = std::uint16_t(data[at] | data[at + 1] << 8);
    const std::uint8_t w = data[at + 2], h = data[at + 3];
    const std::uint32_t bytes = bitmapBytes(w, h);
    at += 4;
    if (at + bytes > data.size() || offset + bytes > total) return 0;
    f.bitmap.insert(f.bitmap.end(), data.begin() + long(at), data.begin() + long(at + bytes));
    f.glyphs.push_back({offset, w, h});
    f.codes.push_back(code);
    f.maxHeight = std::max<int>(f.maxHeight, h);
    offset += bytes;
    at += bytes;
  }
  f.count = count;
  _fonts[_fontNext++] = std::move(f);
  layerCacheInvalidate();
  return count;
}

}  // namespace

// The slot to be filled decides the indexing. After a complete fontInit that is slot 23, past the
// European range, with seven slots left.
int fontLoad(const char* instrumentPath) {
  return loadNext(instrumentPath, directIndexFor(_fontNext, systemGetLanguage(), systemGetOEM()));
}

void fontReset() {
  for (auto& f : _fonts) f = stFONT{};
  _fontNext = 0;
  layerCacheInvalidate();
}

void fontSetFirstFontNotice(FontNoticeFn notice) { _firstFontLoaded = notice; }

int fontInit() {
  fontReset();
  const int language = systemGetLanguage();
  const int oem = systemGetOEM();
  for (int n = 0; n < FONT_COUNT; ++n) {
    // A skipped font still uses up its slot, which keeps slot and table index equal: with language
    // 0, slots 5 and 6 stay empty and default_14 still lands in slot 7. Lookups in an empty slot
    // give -1, so text there draws nothing.
    if (skipped(n, language, oem)) {
      _fonts[_fontNext++] = stFONT{};
      continue;
    }
    if (loadNext(kFontFiles[n], directIndexFor(n, language, oem)) <= 0) {
      std::printf("Couldn't allocate %d index font path %s!\r\n", n, kFontFiles[n]);
      return -1;
    }
    // Called at once, not after the loop, so boot messages can appear while the other fonts load.
    if (n == 0 && _firstFontLoaded) _firstFontLoaded();
  }
  return 1;
}

bool fontLoaded(int font) { return validFont(font) && _fonts[font].count > 0; }
int fontGlyphCount(int font) { return validFont(font) ? _fonts[font].count : 0; }

int fontDrawText(SDL_Surface* s, int font, int x, int y, const char* text, std::uint32_t colour, int effect) {
  if (!text) return 0;
  if (!validFont(font)) return 0;
  drawWithEffect(s, font, x, y, text, colour, effect);
  return 1;
}

int fontDrawTextRight(SDL_Surface* s, int font, int x, int y, const char* text, std::uint32_t colour, int effect,
                      int width) {
  if (!text || !validFont(font)) return 0;
  drawWithEffect(s, font, x + width - fontTextWidth(font, text, -1), y, text, colour, effect);
  return 1;
}

// Unlike in fontDrawText, the shadow is white rather than in the text colour, and heavy uses the
// diagonal ring with its centre. code is one byte, so double-byte glyphs cannot be drawn this way.
int fontDrawChar(SDL_Surface* s, int font, int x, int y, std::uint8_t code, std::uint32_t colour, int effect) {
  if (!validFont(font)) return 0;
  const int index = lookup(font, code);
  if (index < 0) return 0;
  stFONT& f = _fonts[font];
  std::lock_guard<std::mutex> lock(_maskMutex);
  SurfaceSpans out(s);
  const std::uint16_t pixel = uiPixel565(colour), white = uiPixel565(kWhite);
  MaskKind kind = MASK_PLAIN;
  int scale = 1;
  switch (effect) {
    case TEXT_OUTLINE:
      out.setColour(white);
      drawRuns(out, runsOf(f, index, MASK_RING), x, y);
      break;
    case TEXT_SHADOW:
      out.setColour(white);
      drawRuns(out, runsOf(f, index, MASK_PLAIN), x + 1, y + 1);
      break;
    case TEXT_HEAVY:
      kind = MASK_RING_CENTRE;
      break;
    case TEXT_DOUBLE:
      scale = 2;
      break;
    default:
      break;
  }
  out.setColour(pixel);
  drawRuns(out, runsOf(f, index, kind), x, y, scale);
  return 1;
}

int fontDrawTextWrap(SDL_Surface* s, int font, int x, int y, const char* text, const char* text2,
                     std::uint32_t colour, int width) {
  if (!text) return 0;
  if (!validFont(font)) return 1;
  stFONT& f = _fonts[font];
  std::lock_guard<std::mutex> lock(_maskMutex);
  SurfaceSpans out(s);
  out.setColour(uiPixel565(colour));
  const int first = lookup(font, static_cast<unsigned char>(text[0]));
  const int h = first >= 0 ? f.glyphs[std::size_t(first)].height : 0;
  int lines = 1;
  int lineY = y;
  auto walk = [&](const char* str, int startY) {
    int penX = x, penY = startY;
    bool breakPending = false;
    const auto* p = reinterpret_cast<const unsigned char*>(str);
    while (*p) {
      const int ch = nextChar(font, p);
      const int index = lookup(font, ch);
      if (index >= 0) {
        drawRuns(out, runsOf(f, index, MASK_PLAIN), penX, penY);
        penX += f.glyphs[std::size_t(index)].width;
      }
      // A line breaks at the first space after the pen has passed the right edge, so the word
      // crossing the edge is finished beyond it. With a height of 16, the next line begins 21 rows
      // lower.
      if (breakPending && ch == kSpace) {
        ++lines;
        penY += h + kWrapGap;
        penX = x;
        breakPending = false;
      }
      if (penX > x + width) breakPending = true;
    }
    return penY;
  };
  lineY = walk(text, y);
  // The second text starts below the last line of the first: with one line at y = 10 and a height
  // of 16, at 10 + 32 + 5 = 47.
  if (text2) walk(text2, lineY + 2 * h + kWrapGap);
  return lines;
}

int fontTextWidth(int font, const char* text, int length) {
  if (!text || !validFont(font)) return 0;
  const stFONT& f = _fonts[font];
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  // length counts bytes, not characters; a negative one measures up to the NUL. A double-byte
  // character that begins before the limit counts whole, so length 3 over two of them measures
  // both.
  const auto* end = length < 0 ? nullptr : p + length;
  int width = 0;
  while (*p && (!end || p < end)) {
    const int index = lookup(font, nextChar(font, p));
    if (index >= 0) width += f.glyphs[std::size_t(index)].width;
  }
  return width;
}

int fontCharWidth(int font, int code) {
  if (!validFont(font)) return 0;
  const int index = lookup(font, code);
  return index < 0 ? 0 : _fonts[font].glyphs[std::size_t(index)].width;
}

int fontCharHeight(int font, int code) {
  if (!validFont(font)) return 0;
  const int index = lookup(font, code);
  return index < 0 ? 0 : _fonts[font].glyphs[std::size_t(index)].height;
}

int fontMaxHeight(int font) { return validFont(font) ? _fonts[font].maxHeight : 0; }

int textEncodingFor(int language, int oem) {
  switch (language) {
    case 2: case 5: return ENC_ISO8859_1;
    case 3: return oem == OEM_ZOLT ? ENC_ISO8859_1 : ENC_EUC_CN;
    case 4: return oem == OEM_ZOLT ? ENC_ISO8859_1 : ENC_SHIFT_JIS;
    default: return ENC_EUC_KR;
  }
}

void textConvert(char* dest, const std::uint16_t* src, std::size_t destSize, int encoding) {
  if (!dest || destSize == 0) return;
  dest[0] = '\0';
  if (!src) return;
  const char* name = encoding == ENC_ISO8859_1 ? "ISO-8859-1"
                     : encoding == ENC_EUC_CN  ? "GB2312"
                     : encoding == ENC_SHIFT_JIS ? "SHIFT_JIS"
                                                 : "EUC-KR";
  // The byte order is named explicitly to match the low-byte-first split below and to keep iconv
  // from expecting a byte order mark.
  iconv_t cd = iconv_open(name, "UTF-16LE");
  if (cd == iconv_t(-1)) return;
  std::size_t out = 0;
  for (const std::uint16_t* u = src; *u; ++u) {
    // One unit at a time: an unmappable unit is dropped, a code that does not
    // fit whole (with the terminator) ends the text.
    char in[2] = {char(*u & 0xFF), char(*u >> 8)};
    char buf[8];
    char* inp = in;
    char* outp = buf;
    std::size_t inLeft = 2, outLeft = sizeof buf;
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == std::size_t(-1)) {
      // Resets the converter so that a failed unit cannot affect the next. Surrogates are
      // converted singly, fail and are dropped, so characters outside the basic plane vanish.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    const std::size_t n = sizeof buf - outLeft;
    // With destSize 6, two double-byte codes and the NUL take 5 bytes; a third would need 7 and
    // ends the loop.
    if (out + n + 1 > destSize) break;
    std::memcpy(dest + out, buf, n);
    out += n;
  }
  dest[out] = '\0';
  iconv_close(cd);
}

int msgboxTitleFont(int slot) {
  // For language 3 without OEM_ZOLT the requested slot gives way to 0.
  const bool chinese = textEncodingFor(systemGetLanguage(), systemGetOEM()) == ENC_EUC_CN;
  return systemGetFont(chinese ? 0 : slot);
}
