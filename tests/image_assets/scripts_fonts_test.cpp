// Every character of each language's menu and error scripts, converted into
// the language's encoding, must have a glyph in the fonts that draw that
// language's texts. Every language's two scripts must be in the image.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fnt_reader.h"

namespace {

const std::string kKorvale = std::string(IMAGE_DIR) + "/korvale/";

struct Language {
  const char* suffix;
  const char* charset;
  bool direct;
  std::vector<const char*> fonts;  // the fonts of its text slots that hold its encoding
};

const Language kLanguages[] = {
    {"", "EUC-KR", false, {"default_eng.fnt", "msgbox_title.fnt"}},
    {"_kor", "EUC-KR", false, {"default_eng.fnt", "default_korea.fnt", "msgbox_title.fnt"}},
    {"_por", "ISO-8859-1", true, {"i8859_1_Tahoma16B.fnt", "i8859_1_Tahoma18B.fnt"}},
    {"_fre", "ISO-8859-1", true, {"i8859_1_Tahoma16B.fnt", "i8859_1_Tahoma18B.fnt"}},
    {"_ger", "ISO-8859-1", true, {"i8859_1_Tahoma16B.fnt", "i8859_1_Tahoma18B.fnt"}},
    {"_spa", "ISO-8859-1", true, {"i8859_1_Tahoma16B.fnt", "i8859_1_Tahoma18B.fnt"}},
    {"_china", "GB2312", false, {"default_china.fnt"}},
    {"_jp", "SHIFT_JIS", false, {"default_jp.fnt", "default_jpB.fnt"}},
};

// UTF-16 LE records of a script (byte-order mark, CR LF line ends); records
// with "//" are comments the reader skips.
std::vector<std::u16string> records(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(in)), {});
  std::u16string text;
  for (std::size_t i = 0; i + 1 < b.size(); i += 2)
    text += char16_t(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
  if (!text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
  std::vector<std::u16string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(u"\r\n", start);
    if (end == std::u16string::npos) end = text.size();
    const std::u16string rec = text.substr(start, end - start);
    if (rec.find(u"//") == std::u16string::npos) out.push_back(rec);
    start = end + 2;
  }
  return out;
}

// The bytes one UTF-16 unit becomes in the charset; empty when it has none.
std::string convert(char16_t unit, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-16LE");
  char in[2] = {char(unit & 0xFF), char(unit >> 8)};
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = 2, ol = sizeof out;
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != std::size_t(-1);
  iconv_close(cd);
  return ok ? std::string(out, sizeof out - ol) : std::string();
}

// Why the unit cannot be drawn with the font ("" when it can).
std::string problem(const std::string& bytes, bool direct, const FntFile& font) {
  if (bytes.empty()) return "not in the encoding";
  const unsigned b0 = static_cast<unsigned char>(bytes[0]);
  if (direct) {
    const FntGlyph& g = font.byIndex.at(b0);
    const bool ink = std::any_of(g.px.begin(), g.px.end(), [](int v) { return v != 0; });
    return (b0 == ' ' || ink) ? "" : "no glyph";
  }
  if (bytes.size() == 1 && b0 >= 0x80) return "single byte read as a double-byte lead";
  const std::uint16_t code =
      std::uint16_t(bytes.size() == 2 ? b0 << 8 | static_cast<unsigned char>(bytes[1]) : b0);
  return font.glyphs.count(code) ? "" : "no glyph";
}

TEST(ScriptFonts, EveryScriptCharacterHasAGlyph) {
  for (const Language& lang : kLanguages) {
    std::vector<FntFile> fonts;
    for (const char* f : lang.fonts) fonts.push_back(readFnt(kKorvale + f));
    for (const char* kind : {"menu_unicode", "error_unicode"}) {
      const std::string name = std::string(kind) + lang.suffix + ".scr";
      std::ifstream probe(kKorvale + name);
      if (!probe) {
        ADD_FAILURE() << name << " is missing from the image";
        continue;
      }
      std::set<std::string> failures;
      for (const std::u16string& rec : records(kKorvale + name))
        for (char16_t unit : rec) {
          if (unit < 0x20) continue;
          const std::string bytes = convert(unit, lang.charset);
          for (std::size_t i = 0; i < fonts.size(); ++i) {
            const std::string why = problem(bytes, lang.direct, fonts[i]);
            if (why.empty()) continue;
            char line[96];
            std::snprintf(line, sizeof line, "U+%04X %s in %s", unsigned(unit), why.c_str(), lang.fonts[i]);
            failures.insert(line);
          }
        }
      std::string list;
      for (const std::string& f : failures) list += "\n  " + f;
      EXPECT_TRUE(failures.empty()) << name << ":" << list;
    }
  }
}

}  // namespace
