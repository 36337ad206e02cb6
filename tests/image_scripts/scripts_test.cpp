// The menu and error scripts the build writes, read back the way the analyzer
// reads them: UTF-16 records up to CR LF, converted (here with iconv) into the
// byte encoding of the language's fonts, then split into fields. The list of
// what the program needs is in required.txt; the program's own sources are
// scanned for the text numbers and IDs they use.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <queue>
#include <set>
#include <sstream>
#include <array>
#include <cctype>
#include <unistd.h>
#include <string>
#include <vector>

#include "rootbuilder.h"

namespace fs = std::filesystem;

namespace {

struct Language {
  const char* suffix;
  const char* encoding;  // the analyzer's encoding of the language's texts
};

void PrintTo(const Language& l, std::ostream* os) { *os << "scripts" << l.suffix << " (" << l.encoding << ")"; }

const Language kLanguages[] = {
    {"", "EUC-KR"},          {"_kor", "EUC-KR"},    {"_por", "ISO-8859-1"}, {"_fre", "ISO-8859-1"},
    {"_china", "EUC-CN"},    {"_ger", "ISO-8859-1"}, {"_jp", "SHIFT_JIS"},   {"_spa", "ISO-8859-1"},
};

constexpr int kErrorSlots = 440;
constexpr size_t kErrorTextBytes = 199;  // CR within the first 200 bytes
constexpr size_t kQueueTextBytes = 100;  // longest message line
constexpr size_t kMaxItems = 6;
constexpr size_t kMaxValues = 6;

// Screen cells a text takes: Latin characters one, CJK characters two.
size_t cells(const std::string& utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    n += len >= 3 ? 2 : 1;  // U+0800 and above are the wide scripts here
    i += len;
  }
  return n;
}

std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// iconv of a whole string; nullopt when a character has no mapping.
std::optional<std::string> convert(const std::string& in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string src = in, out;
  char* p = src.data();
  size_t left = src.size();
  bool ok = true;
  while (left > 0 && ok) {
    char buf[4096];
    char* d = buf;
    size_t room = sizeof buf;
    size_t r = iconv(cd, &p, &left, &d, &room);
    out.append(buf, d - buf);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) ok = false;
  }
  iconv_close(cd);
  if (!ok) return std::nullopt;
  return out;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == sep) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return out;
}

// Decimal with leading spaces, stopping at the first non-digit (as the loader).
int number(const std::string& s) { return std::atoi(s.c_str()); }

// One record: its text in UTF-8 (for widths) and in the target encoding.
struct Record {
  std::string utf8, bytes;
};

// Reads a script file: checks the byte-order mark and CR LF line ends, and
// converts every record that the loader keeps.
std::vector<Record> readScript(const fs::path& p, const char* encoding, std::vector<std::string>* problems) {
  std::vector<Record> records;
  std::string raw = readBytes(p);
  if (raw.size() < 2 || raw[0] != '\xFF' || raw[1] != '\xFE') {
    problems->push_back(p.filename().string() + ": no UTF-16 LE byte-order mark");
    return records;
  }
  if (raw.size() % 2 != 0) problems->push_back(p.filename().string() + ": odd length");
  auto text = convert(raw.substr(2), "UTF-16LE", "UTF-8");
  if (!text) {
    problems->push_back(p.filename().string() + ": not valid UTF-16 LE");
    return records;
  }
  if (text->size() < 2 || text->compare(text->size() - 2, 2, "\r\n") != 0)
    problems->push_back(p.filename().string() + ": does not end with CR LF");
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find("\r\n", start);
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    start = end + 2;
    if (line.find_first_of("\r\n") != std::string::npos) {
      problems->push_back(p.filename().string() + ": a line end other than CR LF: " + line);
      continue;
    }
    // UTF-16 units of the record with its CR LF; fewer than 8 bytes are skipped
    auto units = convert(line, "UTF-8", "UTF-16LE");
    if (!units || units->size() + 4 < 8) continue;
    if (line.find("//") != std::string::npos) continue;
    auto bytes = convert(line, "UTF-8", encoding);
    if (!bytes) {
      problems->push_back(p.filename().string() + ": not representable in " + encoding + ": " + line);
      continue;
    }
    records.push_back({line, *bytes});
  }
  return records;
}

struct Item {
  int id = 0, menu = 0, prev = 0, next = 0, kind = 0, colour = 1;
  std::string label;
  std::vector<std::string> values;  // UTF-8
  bool operator==(const Item& o) const {
    return id == o.id && menu == o.menu && prev == o.prev && next == o.next && kind == o.kind &&
           colour == o.colour && values.size() == o.values.size();
  }
};

struct Menu {
  int id = 0, capacity = 0;
  std::string title;
  std::vector<int> items;
  bool operator==(const Menu& o) const { return id == o.id && capacity == o.capacity && items == o.items; }
};

struct MenuScript {
  std::vector<Menu> menus;  // file order
  std::map<int, Item> items;
  const Menu* menu(int id) const {
    for (const auto& m : menus)
      if (m.id == id) return &m;
    return nullptr;
  }
};

// The menu script as the loader's rules read it; every record the loader
// would drop or refuse is a problem.
MenuScript parseMenus(const std::vector<Record>& records, std::vector<std::string>* problems) {
  MenuScript s;
  std::set<int> ids;
  for (const auto& r : records) {
    std::vector<std::string> f = split(r.bytes, ','), u = split(r.utf8, ',');
    if (f.size() != u.size()) {
      problems->push_back("fields change in conversion: " + r.utf8);
      continue;
    }
    int tags = 0;
    for (const char* tag : {"CEM", "ADM", "MDM"}) {
      size_t at = 0;
      while ((at = r.bytes.find(tag, at)) != std::string::npos) ++tags, at += 3;
    }
    if (tags != 1) problems->push_back("a record tag inside a text: " + r.utf8);
    const std::string& tag = f[0];
    int id = f.size() > 1 ? number(f[1]) : 0;
    bool known = ids.count(id) != 0;
    if (tag.find("CEM") != std::string::npos) {
      if (known || f.size() < 4) {
        problems->push_back("refused CEM: " + r.utf8);
        continue;
      }
      ids.insert(id);
      s.menus.push_back({id, number(f[3]), u[2], {}});
    } else if (tag.find("ADM") != std::string::npos) {
      Menu* m = nullptr;
      for (auto& x : s.menus)
        if (x.id == number(f[2])) m = &x;
      if (known || f.size() < 7 || !m || int(m->items.size()) >= m->capacity) {
        problems->push_back("refused ADM: " + r.utf8);
        continue;
      }
      ids.insert(id);
      Item it;
      it.id = id;
      it.menu = m->id;
      it.prev = number(f[3]);
      it.next = number(f[4]);
      it.label = u[5];
      it.kind = number(f[6]);
      if (f.size() >= 8) it.colour = number(f[7]);
      m->items.push_back(id);
      s.items[id] = it;
    } else if (tag.find("MDM") != std::string::npos) {
      auto it = s.items.find(id);
      int n = f.size() > 2 ? number(f[2]) : 0;
      if (it == s.items.end()) {
        problems->push_back("MDM for a missing item: " + r.utf8);
      } else if (n <= 1) {
        if (f.size() < 6) problems->push_back("short MDM ends the program: " + r.utf8);
        else it->second.values = {u[3]};
      } else {
        if (n > int(kMaxValues) || f.size() < size_t(3 + n))
          problems->push_back("MDM values missing: " + r.utf8);
        else
          it->second.values.assign(u.begin() + 3, u.begin() + 3 + n);
        for (const auto& v : it->second.values)
          if (v.find('\r') != std::string::npos || v.find('\n') != std::string::npos)
            problems->push_back("a value holds the line end: " + r.utf8);
      }
    } else {
      problems->push_back("unknown record: " + r.utf8);
    }
  }
  return s;
}

// index → text (UTF-8), by the error script's rules on the converted bytes.
std::map<int, std::string> parseErrors(const std::vector<Record>& records, std::vector<std::string>* problems) {
  std::map<int, std::string> texts;
  for (const auto& r : records) {
    auto br = r.bytes.find(']');
    if (br == std::string::npos) {
      problems->push_back("error record without ']': " + r.utf8);
      continue;
    }
    int index = number(r.bytes.substr(0, br));
    std::string text = r.bytes.substr(br + 1);
    if (index < 0 || index >= kErrorSlots) problems->push_back("index out of range: " + r.utf8);
    if (text.size() > kErrorTextBytes) problems->push_back("text too long: " + r.utf8);
    if (text.find(']') != std::string::npos) problems->push_back("']' inside a text: " + r.utf8);
    if (texts.count(index)) problems->push_back("index given twice: " + r.utf8);
    texts[index] = r.utf8.substr(r.utf8.find(']') + 1);
  }
  return texts;
}

struct Required {
  std::vector<int> actions, items, menus, entries, texts;
  std::vector<std::array<int, 3>> places;
};

Required readRequired() {
  Required r;
  std::ifstream in(std::string(MOONFISH_SOURCE_DIR) + "/tests/image_scripts/required.txt");
  std::string line;
  std::map<std::string, std::vector<int>*> lists = {{"actions", &r.actions}, {"items", &r.items},
                                                    {"menus", &r.menus},     {"entries", &r.entries},
                                                    {"texts", &r.texts}};
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto colon = line.find(':');
    std::string key = line.substr(0, colon);
    std::istringstream words(line.substr(colon + 1));
    for (std::string w; words >> w;) {
      if (key == "places") {
        auto p = split(w, ':');
        r.places.push_back({number(p[0]), number(p[1]), number(p[2])});
      } else if (lists.count(key)) {
        lists[key]->push_back(number(w));
      }
    }
  }
  return r;
}

fs::path scriptFolder() { return fs::path(image::builtImageFolder()) / "korvale"; }

struct Scripts {
  MenuScript menus;
  std::map<int, std::string> errors;
  std::vector<std::string> problems;
};

Scripts load(const Language& lang) {
  Scripts s;
  fs::path dir = scriptFolder();
  auto menuRecords = readScript(dir / ("menu_unicode" + std::string(lang.suffix) + ".scr"), lang.encoding, &s.problems);
  auto errorRecords = readScript(dir / ("error_unicode" + std::string(lang.suffix) + ".scr"), lang.encoding, &s.problems);
  s.menus = parseMenus(menuRecords, &s.problems);
  s.errors = parseErrors(errorRecords, &s.problems);
  return s;
}

std::string join(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += "  " + s + "\n";
  return out;
}

class EveryLanguage : public ::testing::TestWithParam<Language> {};

TEST_P(EveryLanguage, FilesFollowTheFormatAndEveryTextConverts) {
  Scripts s = load(GetParam());
  EXPECT_TRUE(s.problems.empty()) << join(s.problems);
  EXPECT_FALSE(s.menus.menus.empty());
  EXPECT_FALSE(s.errors.empty());
}

TEST_P(EveryLanguage, StructureEqualsEnglish) {
  Scripts en = load(kLanguages[0]);
  Scripts s = load(GetParam());
  ASSERT_EQ(s.menus.menus.size(), en.menus.menus.size());
  for (size_t i = 0; i < en.menus.menus.size(); ++i)
    EXPECT_TRUE(s.menus.menus[i] == en.menus.menus[i]) << "menu " << en.menus.menus[i].id;
  ASSERT_EQ(s.menus.items.size(), en.menus.items.size());
  for (const auto& [id, item] : en.menus.items) {
    auto it = s.menus.items.find(id);
    ASSERT_NE(it, s.menus.items.end()) << "item " << id;
    EXPECT_TRUE(it->second == item) << "item " << id;
  }
  std::set<int> a, b;
  for (const auto& kv : en.errors) a.insert(kv.first);
  for (const auto& kv : s.errors) b.insert(kv.first);
  EXPECT_EQ(a, b);
  for (const auto& [index, text] : s.errors) EXPECT_FALSE(text.empty()) << "text " << index;
}

// Labels and values must fit the soft-key column: the menu font is about
// 16 pixels high, the column 140 pixels wide; choices share it.
TEST_P(EveryLanguage, TextsFitTheirPlaces) {
  Scripts s = load(GetParam());
  const std::map<int, size_t> valueCells = {{3001, 16}, {3002, 5}, {3003, 8}, {3004, 8}};
  for (const auto& m : s.menus.menus) EXPECT_LE(cells(m.title), 18u) << m.title;
  for (const auto& [id, item] : s.menus.items) {
    EXPECT_LE(cells(item.label), 18u) << "item " << id << " " << item.label;
    auto limit = valueCells.find(item.kind);
    for (const auto& v : item.values)
      if (limit != valueCells.end()) {
        EXPECT_LE(cells(v), limit->second) << "item " << id << " " << v;
      }
  }
  for (const auto& [index, text] : s.errors) {
    auto bytes = convert(text, "UTF-8", GetParam().encoding);
    ASSERT_TRUE(bytes) << index;
    EXPECT_LE(bytes->size(), kQueueTextBytes) << "text " << index;
  }
  if (std::string(GetParam().suffix) == "_jp") {
    // JIS X 0201 puts the yen sign and the overline where ASCII has \ and ~
    for (const auto& [index, text] : s.errors) EXPECT_EQ(text.find_first_of("\\~"), std::string::npos) << index;
    for (const auto& [id, item] : s.menus.items) EXPECT_EQ(item.label.find_first_of("\\~"), std::string::npos) << id;
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, EveryLanguage, ::testing::ValuesIn(kLanguages),
                         [](const ::testing::TestParamInfo<Language>& info) {
                           std::string s = info.param.suffix;
                           return s.empty() ? std::string("english") : s.substr(1);
                         });

TEST(EnglishScripts, HoldEveryItemMenuAndTextTheProgramNeeds) {
  Required req = readRequired();
  ASSERT_EQ(req.actions.size(), 228u) << "the dispatcher acts on 228 item IDs";
  Scripts s = load(kLanguages[0]);
  for (int id : req.actions) EXPECT_TRUE(s.menus.items.count(id)) << "item " << id;
  for (int id : req.items) EXPECT_TRUE(s.menus.items.count(id)) << "item " << id;
  for (int id : req.menus) EXPECT_TRUE(s.menus.menu(id)) << "menu " << id;
  for (int n : req.texts) {
    auto it = s.errors.find(n);
    EXPECT_TRUE(it != s.errors.end() && !it->second.empty()) << "text " << n;
  }
  for (const auto& [menu, index, item] : req.places) {
    const Menu* m = s.menus.menu(menu);
    ASSERT_TRUE(m) << menu;
    ASSERT_GT(m->items.size(), size_t(index)) << menu;
    EXPECT_EQ(m->items[index], item) << "menu " << menu << " item " << index;
  }
  EXPECT_TRUE(s.menus.menu(1000)) << "the loader starts at menu 1000";
}

// Every menu can be reached from where the program opens menus, every link
// names a menu, and ESC from a menu reached by a soft key leads to a menu.
TEST(EnglishScripts, MenusAreReachableAndEscLeadsBack) {
  Required req = readRequired();
  Scripts s = load(kLanguages[0]);
  std::set<int> entries(req.entries.begin(), req.entries.end());
  std::set<int> seen;
  std::queue<int> todo;
  for (int id : entries) todo.push(id);
  while (!todo.empty()) {
    int id = todo.front();
    todo.pop();
    const Menu* m = s.menus.menu(id);
    if (!m || !seen.insert(id).second) continue;
    for (int item : m->items) todo.push(s.menus.items.at(item).next);
  }
  for (const auto& m : s.menus.menus) {
    EXPECT_TRUE(seen.count(m.id)) << "menu " << m.id << " cannot be reached";
    EXPECT_LE(m.items.size(), kMaxItems) << "menu " << m.id;
    EXPECT_EQ(size_t(m.capacity), m.items.size()) << "menu " << m.id;
  }
  for (const auto& [id, item] : s.menus.items) {
    if (item.next != 0) {
      EXPECT_TRUE(s.menus.menu(item.next)) << "item " << id << " next " << item.next;
    }
    if (item.prev != 0) {
      EXPECT_TRUE(s.menus.menu(item.prev)) << "item " << id << " esc " << item.prev;
    }
    if (entries.count(item.menu)) continue;
    EXPECT_NE(item.prev, 0) << "ESC from menu " << item.menu << " leads nowhere";
    if (item.prev != 0 && item.prev != item.menu) {
      // the ESC target must lead (by soft keys) back to this menu
      std::set<int> from;
      std::queue<int> q;
      q.push(item.prev);
      while (!q.empty()) {
        int m = q.front();
        q.pop();
        const Menu* mm = s.menus.menu(m);
        if (!mm || !from.insert(m).second) continue;
        for (int i : mm->items) q.push(s.menus.items.at(i).next);
      }
      EXPECT_TRUE(from.count(item.menu)) << "ESC from menu " << item.menu << " to " << item.prev << " is no way back";
    }
  }
}

// Numbers the program's sources pass to the error script and the menu calls.
struct Used {
  std::set<int> texts, ids;
};

bool isWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The word (identifier or number) at i after spaces; i moves past it.
std::string wordAt(const std::string& s, size_t& i) {
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  size_t start = i;
  while (i < s.size() && isWordChar(s[i])) ++i;
  return s.substr(start, i - start);
}

bool isNumber(const std::string& w) {
  return !w.empty() && w.size() < 10 && std::all_of(w.begin(), w.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Calls that take a menu or item ID as their first argument.
const std::set<std::string> kIdCalls = {"menuUpdateLabel",      "menuUpdateItem",       "menuChangeItemName",
                                        "menuChangeItemProperty", "menuGetItemValueIndex", "menuscFindMenu",
                                        "menuscFindItem",       "menuscSetCurrentByID", "menuscEnterMenu",
                                        "menuActFunction"};

// Text numbers: the first argument of any errsc... call; IDs: the first
// argument of the ID calls and the case labels of the action dispatcher. A
// named argument counts through its "NAME = number" anywhere in the sources.
Used scanSources(const fs::path& folder) {
  std::vector<std::string> sources;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    auto ext = e.path().extension();
    if (ext == ".cpp" || ext == ".h") sources.push_back(readBytes(e.path()));
  }
  std::map<std::string, int> constants;
  std::vector<std::string> textArgs, idArgs;
  std::set<int> caseIds;
  for (const auto& text : sources) {
    bool dispatcher = text.find("menuActFunction(int") != std::string::npos;
    for (size_t i = 0; i < text.size();) {
      if (!isWordChar(text[i]) || (i > 0 && isWordChar(text[i - 1]))) {
        ++i;
        continue;
      }
      std::string word = wordAt(text, i);
      size_t j = i;
      while (j < text.size() && std::isspace(static_cast<unsigned char>(text[j]))) ++j;
      if (j >= text.size()) break;
      if (text[j] == '(') {
        ++j;
        std::string arg = wordAt(text, j);
        if (word.rfind("errsc", 0) == 0) textArgs.push_back(arg);
        if (kIdCalls.count(word)) idArgs.push_back(arg);
      } else if (text[j] == '=' && j + 1 < text.size() && text[j + 1] != '=') {
        ++j;
        std::string value = wordAt(text, j);
        if (isNumber(value)) constants[word] = std::stoi(value);
      } else if (word == "case" && dispatcher) {
        std::string label = wordAt(text, j);
        while (j < text.size() && text[j] == ' ') ++j;
        if (isNumber(label) && label.size() >= 3 && j < text.size() && text[j] == ':') caseIds.insert(std::stoi(label));
      }
    }
  }
  auto value = [&](const std::string& w) {
    if (isNumber(w)) return std::stoi(w);
    auto c = constants.find(w);
    return c == constants.end() ? -1 : c->second;
  };
  Used used;
  for (const auto& a : textArgs)
    if (int v = value(a); v >= 0) used.texts.insert(v);
  for (const auto& a : idArgs)
    if (int v = value(a); v > 0) used.ids.insert(v);
  used.ids.insert(caseIds.begin(), caseIds.end());
  return used;
}

TEST(EnglishScripts, HoldWhatTheProgramSourcesUse) {
  Used used = scanSources(fs::path(MOONFISH_SOURCE_DIR) / "moonfish");
  Scripts s = load(kLanguages[0]);
  for (int n : used.texts) {
    auto it = s.errors.find(n);
    EXPECT_TRUE(it != s.errors.end() && !it->second.empty()) << "the program shows text " << n;
  }
  for (int id : used.ids) EXPECT_TRUE(s.menus.items.count(id) || s.menus.menu(id)) << "the program uses ID " << id;
}

// The scan itself, on a small source tree: literals, named numbers in another
// file, ID calls and the dispatcher's case labels all count.
TEST(EnglishScripts, SourceScanFindsLiteralsAndNamedNumbers) {
  fs::path dir = fs::temp_directory_path() / ("scriptscan." + std::to_string(::getpid()));
  fs::create_directories(dir / "menu");
  std::ofstream(dir / "menu" / "texts.h") << "constexpr int TEXT_NO_USB = 20;\n";
  std::ofstream(dir / "menu" / "menu.cpp")
      << "int menuActFunction(int id) {\n  switch (id) {\n    case 1001: break;\n  }\n"
      << "  mqueueAdd(errscGetText(TEXT_NO_USB), 0, 0, 4);\n  errscGetText( 329 );\n"
      << "  menuUpdateItem(2111, 0, \"x\", 0x10);\n  menuscSelect(3);\n  return 1;\n}\n";
  Used used = scanSources(dir);
  fs::remove_all(dir);
  EXPECT_EQ(used.texts, (std::set<int>{20, 329}));
  EXPECT_EQ(used.ids, (std::set<int>{1001, 2111}));
}

}  // namespace
