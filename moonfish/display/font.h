// Bitmap fonts (".fnt") and text: loading, glyph lookup, drawing with
// effects, wrapping, widths, and the conversion of script text into the
// byte encoding of the language's fonts.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

constexpr int FONT_SLOTS = 30;
constexpr int FONT_COUNT = 23;

enum { TEXT_PLAIN = 0, TEXT_OUTLINE = 1, TEXT_SHADOW = 2, TEXT_HEAVY = 3, TEXT_DOUBLE = 4 };
enum { ENC_EUC_KR = 0, ENC_ISO8859_1 = 1, ENC_EUC_CN = 2, ENC_SHIFT_JIS = 3 };

// Loads a font file into the next slot; the glyph count, 0 when the file
// cannot be read, is inconsistent or holds no glyphs (the slot is then not
// advanced). Whether fonts 13-20 are indexed by position follows the language
// at load time.
int fontLoad(const char* instrumentPath);
// Loads the font list for the language stored in the settings; 1 or -1.
// Until the next fontInit the fonts keep that language's indexing.
int fontInit();
// Told once fontInit has loaded font 0, the face of the boot messages;
// connected by the app at start-up.
using FontNoticeFn = void (*)();
void fontSetFirstFontNotice(FontNoticeFn notice);
// Forgets every font (the slot counter starts again at 0).
void fontReset();
// Whether font n holds glyphs.
bool fontLoaded(int font);
int fontGlyphCount(int font);

int fontDrawText(SDL_Surface* surface, int font, int x, int y, const char* text, std::uint32_t colour, int effect);
int fontDrawTextRight(SDL_Surface* surface, int font, int x, int y, const char* text, std::uint32_t colour,
                      int effect, int width);
int fontDrawChar(SDL_Surface* surface, int font, int x, int y, std::uint8_t code, std::uint32_t colour, int effect);
int fontDrawTextWrap(SDL_Surface* surface, int font, int x, int y, const char* text, const char* text2,
                     std::uint32_t colour, int width);
int fontTextWidth(int font, const char* text, int length);
int fontCharWidth(int font, int code);
int fontCharHeight(int font, int code);
int fontMaxHeight(int font);

// UTF-16 (zero-terminated) to the byte encoding of a language; the result
// always ends in NUL and never holds half a double-byte code.
void textConvert(char* dest, const std::uint16_t* src, std::size_t destSize, int encoding);
// The encoding of program text for a language and OEM.
int textEncodingFor(int language, int oem);
// Font of a box title: the slot's font, or the Chinese face for Chinese text.
int msgboxTitleFont(int slot);
