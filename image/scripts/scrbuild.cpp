// scrbuild: writes one language's menu and error scripts (UTF-16 LE with a
// byte-order mark, CR LF line ends) from the English sources and the
// language's translation table. The structure (menus, items, kinds, links,
// value counts) always comes from the English source, so every language has
// the same tree; the table only replaces texts.
//
//   scrbuild --menu menu.txt --errors errors.txt [--table lang/kor.txt]
//            --encoding EUC-KR --out-menu X.scr --out-errors Y.scr

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kMaxItemsPerMenu = 6;   // soft keys beside the menu
constexpr int kMaxValues = 6;         // value slots of an item
constexpr int kErrorSlots = 440;      // error script table size
// Counted after conversion to the target encoding, not in UTF-8. In EUC-KR a Hangul syllable takes
// 2 bytes, so 99 of them (198 bytes) pass and 100 (200 bytes) fail.
constexpr size_t kMaxErrorBytes = 199;  // the CR must fall within 200 bytes
constexpr char kFixedMark = '@';      // text that is the same in every language

// Thrown for input the tool refuses; main catches it, prints the message and exits with 1.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A translatable text: its key in the language tables and its English form.
struct Text {
  // A letter and the record's number: T1000 for a menu title, L1001 for an item label, V1001.0 for
  // its first value, E12 for an error text.
  std::string key;
  std::string english;
  // When set, the English form is used in every language and the table must not hold the key.
  bool fixed = false;
};

struct Item {
  // prev holds the esc= link and next the next= link. A negative colour means none was given, and
  // menuScript then leaves the field out.
  int id = 0, menu = 0, prev = 0, next = 0, kind = 0, colour = -1;
  Text label;
  std::vector<Text> values;
  int line = 0;
};

struct Menu {
  int id = 0;
  Text title;
  std::vector<Item> items;
};

struct Sources {
  std::vector<Menu> menus;
  // Being ordered by index, the map also fixes the line order of the error script.
  std::map<int, Text> errors;  // index → text
};

// Stripping '\r' as well lets sources with CR LF line ends parse like those with LF.
std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> splitBar(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(s);
  while (std::getline(in, cur, '|')) out.push_back(trim(cur));
  // getline reports no empty field after a final '|', so it is added here: "a|b|" gives "a", "b"
  // and "". An empty string still gives no fields at all.
  if (!s.empty() && s.back() == '|') out.push_back("");
  return out;
}

// Only a leading mark counts, and it is removed from the text. A '@' further on stays an ordinary
// character.
Text makeText(const std::string& key, const std::string& raw) {
  Text t;
  t.key = key;
  if (!raw.empty() && raw[0] == kFixedMark) {
    t.fixed = true;
    t.english = raw.substr(1);
  } else {
    t.english = raw;
  }
  return t;
}

int toInt(const std::string& s, const std::string& where) {
  try {
    size_t used = 0;
    int v = std::stoi(s, &used);
    // stoi stops at the first character that is no digit, so "12x" would pass as 12. Comparing the
    // used length rejects it, and the catch below turns this and stoi's own range errors into a
    // Failure with the place.
    if (used != s.size()) throw std::invalid_argument(s);
    return v;
  } catch (const std::exception&) {
    throw Failure(where + ": not a number: '" + s + "'");
  }
}

// menu ID | title
// item ID kind next=N esc=N [colour=N] | label
// values ID | v0 | v1 ...
void parseMenuSource(const std::string& path, Sources& src) {
  std::ifstream in(path);
  if (!in) throw Failure("cannot read " + path);
  std::string line;
  int number = 0;
  std::map<int, Item*> items;
  while (std::getline(in, line)) {
    ++number;
    std::string where = path + ":" + std::to_string(number);
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The first bar ends the head; later ones separate texts. An item line therefore reads its ID,
    // kind and links from the left part only.
    auto bar = t.find('|');
    if (bar == std::string::npos) throw Failure(where + ": missing '|'");
    std::istringstream head(t.substr(0, bar));
    std::vector<std::string> words;
    // The head is split at blanks, so an attribute must be written without them: "next=1100" is
    // one word, while "next = 1100" fails at the word without '='.
    for (std::string w; head >> w;) words.push_back(w);
    std::vector<std::string> texts = splitBar(t.substr(bar + 1));
    if (words.size() < 2) throw Failure(where + ": record without ID");
    int id = toInt(words[1], where);
    if (words[0] == "menu") {
      Menu m;
      m.id = id;
      // With nothing after the bar there is no field 0, and at() throws. main catches that too, so
      // a title or label can't be left out by accident.
      m.title = makeText("T" + std::to_string(id), texts.at(0));
      src.menus.push_back(m);
      items.clear();
    } else if (words[0] == "item") {
      if (src.menus.empty()) throw Failure(where + ": item before any menu");
      if (words.size() < 3) throw Failure(where + ": item without kind");
      Item it;
      it.id = id;
      it.line = number;
      // An item belongs to the menu record most recently read, so the order of records in the
      // source matters.
      it.menu = src.menus.back().id;
      it.kind = toInt(words[2], where);
      bool haveNext = false, haveEsc = false;
      for (size_t i = 3; i < words.size(); ++i) {
        auto eq = words[i].find('=');
        if (eq == std::string::npos) throw Failure(where + ": expected name=value: " + words[i]);
        std::string name = words[i].substr(0, eq);
        int v = toInt(words[i].substr(eq + 1), where);
        if (name == "next") { it.next = v; haveNext = true; }
        else if (name == "esc") { it.prev = v; haveEsc = true; }
        else if (name == "colour") it.colour = v;
        else throw Failure(where + ": unknown attribute " + name);
      }
      // Both links are demanded because the default of 0 could not be told apart from a link that
      // was written as 0.
      if (!haveNext || !haveEsc) throw Failure(where + ": item needs next= and esc=");
      it.label = makeText("L" + std::to_string(id), texts.at(0));
      src.menus.back().items.push_back(it);
    } else if (words[0] == "values") {
      // All menus read so far are searched, so a values record may follow later menus but not
      // precede its item. The pointer is used only within this record, since adding menus or items
      // can move the vectors' elements.
      Item* target = nullptr;
      for (auto& m : src.menus)
        for (auto& i : m.items)
          if (i.id == id) target = &i;
      if (!target) throw Failure(where + ": values for unknown item " + words[1]);
      if (!target->values.empty()) throw Failure(where + ": values given twice");
      for (size_t k = 0; k < texts.size(); ++k)
        target->values.push_back(makeText("V" + std::to_string(id) + "." + std::to_string(k), texts[k]));
    } else {
      throw Failure(where + ": unknown record '" + words[0] + "'");
    }
  }
}

// N] text
void parseErrorSource(const std::string& path, Sources& src) {
  std::ifstream in(path);
  if (!in) throw Failure("cannot read " + path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string where = path + ":" + std::to_string(number);
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    auto br = t.find(']');
    if (br == std::string::npos) throw Failure(where + ": expected 'N] text'");
    // For "12] Low level" the part before the first ']' gives index 12 and key E12. Valid indexes
    // run from 0 to 439.
    int index = toInt(trim(t.substr(0, br)), where);
    if (index < 0 || index >= kErrorSlots) throw Failure(where + ": index out of range");
    if (src.errors.count(index)) throw Failure(where + ": text " + std::to_string(index) + " given twice");
    src.errors[index] = makeText("E" + std::to_string(index), trim(t.substr(br + 1)));
  }
}

// KEY = text, or "English phrase" = text (for every use of the phrase)
std::map<std::string, std::string> parseTable(const std::string& path) {
  std::map<std::string, std::string> table;
  std::ifstream in(path);
  if (!in) throw Failure("cannot read " + path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    // The first '=' splits the line, so a translation may contain '=' but a key may not. An
    // English phrase with '=' in it has to be translated through its text key instead.
    auto eq = t.find('=');
    if (eq == std::string::npos) throw Failure(path + ":" + std::to_string(number) + ": expected 'key = text'");
    std::string key = trim(t.substr(0, eq));
    if (table.count(key)) throw Failure(path + ":" + std::to_string(number) + ": " + key + " given twice");
    table[key] = trim(t.substr(eq + 1));
  }
  return table;
}

// printf conversions of a text, in order: a translation must keep them.
std::vector<std::string> conversions(const std::string& s) {
  // For "%5.2f dB at %d" this collects "%5.2f" and "%d". Comparing whole lists catches a changed
  // width and a changed order as well as a missing conversion, all of which matter once printf
  // arguments are fixed.
  std::vector<std::string> out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') continue;
    size_t j = i + 1;
    while (j < s.size() && std::strchr("-+ #0123456789.", s[j])) ++j;
    if (j < s.size()) out.push_back(s.substr(i, j - i + 1));
    // Continuing after the conversion letter makes "%%" one entry instead of letting its second
    // '%' start another.
    i = j;
  }
  return out;
}

// Owns one iconv descriptor. Copying is disabled because two objects would close the same
// descriptor. If opening fails, the constructor throws and the destructor doesn't run, so the
// invalid handle is never closed.
class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw Failure("iconv cannot convert " + from + " to " + to);
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // Converts all of s; false when a character has no mapping.
  bool convert(const std::string& s, std::string* out) {
    // Returns the descriptor to its initial state, so a conversion that failed halfway can't
    // affect the next text.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    out->clear();
    // iconv takes a pointer to non-const input and advances it, hence the copy.
    std::vector<char> in(s.begin(), s.end());
    char* src = in.data();
    size_t left = in.size();
    char buf[1024];
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      // Output is kept before the result is examined: with E2BIG the buffer is merely full, and
      // what it holds is valid. The loop then goes on from where src and left stand.
      out->append(buf, dst - buf);
      if (r == static_cast<size_t>(-1) && errno != E2BIG) return false;
      if (r != static_cast<size_t>(-1) && r > 0) return false;  // irreversible substitution
    }
    return true;
  }

 private:
  iconv_t cd_;
};

// Turns Text records into the wording of one language and remembers which table entries were used.
// The encoding serves only to test the texts; the scripts themselves are written as UTF-16.
class Language {
 public:
  Language(std::map<std::string, std::string> table, std::string encoding, bool english)
      : table_(std::move(table)), english_(english), toTarget_(encoding, "UTF-8"), encoding_(encoding) {}

  // The text in this language, checked for what the script format and the
  // language's encoding allow.
  std::string text(const Text& t, bool inMenu) {
    std::string s = t.english;
    if (!english_ && !t.fixed) {
      // a translation for this key, else one for every use of the English phrase
      std::string phrase = "\"" + t.english + "\"";
      // The key goes first, so one use of a phrase can differ from the translation shared by its
      // other uses.
      auto it = table_.find(t.key);
      if (it == table_.end()) it = table_.find(phrase);
      if (it == table_.end()) throw Failure("no translation for " + t.key + " (\"" + t.english + "\")");
      // Records the entry that matched, key or quoted phrase, for checkAllUsed.
      used_.insert(it->first);
      s = it->second;
      if (conversions(s) != conversions(t.english))
        throw Failure(t.key + ": the translation must keep the conversions of \"" + t.english + "\"");
    } else if (!english_ && table_.count(t.key)) {
      throw Failure(t.key + " is the same in every language; remove it from the table");
    }
    check(t.key, s, inMenu);
    return s;
  }

  // Meaningful only after both scripts have been built, since text() marks the entries. It exposes
  // misspelled keys and leftovers of removed texts.
  void checkAllUsed() const {
    for (const auto& kv : table_)
      if (!used_.count(kv.first)) throw Failure("the table has an unused key " + kv.first);
  }

 private:
  // Tests the text twice, first as characters and then as encoded bytes. In Shift_JIS, for
  // instance, the katakana ZO is 83 5D, and 5D alone is ']', so a text without any bracket can
  // still be refused for the error script.
  void check(const std::string& key, const std::string& s, bool inMenu) {
    if (s.find("//") != std::string::npos) throw Failure(key + ": \"//\" makes a line a comment");
    if (inMenu) {
      if (s.find(',') != std::string::npos) throw Failure(key + ": commas separate the fields of a menu record");
      for (const char* tag : {"CEM", "ADM", "MDM"})
        if (s.find(tag) != std::string::npos) throw Failure(key + ": the text holds the record tag " + tag);
    } else if (s.find(']') != std::string::npos) {
      throw Failure(key + ": ']' separates index and text");
    }
    std::string bytes;
    if (!toTarget_.convert(s, &bytes)) throw Failure(key + ": \"" + s + "\" has characters outside " + encoding_);
    // the loader splits the converted bytes, where a double-byte code may
    // carry a separator as its second byte
    if (bytes.find(inMenu ? ',' : ']') != std::string::npos || bytes.find("//") != std::string::npos)
      throw Failure(key + ": \"" + s + "\" holds a separator byte in " + encoding_);
    if (!inMenu && bytes.size() > kMaxErrorBytes) throw Failure(key + ": longer than the error script allows");
  }

  std::map<std::string, std::string> table_;
  bool english_;
  std::set<std::string> used_;
  Iconv toTarget_;
  std::string encoding_;
};

// Menus and items share one set of IDs, so an item may not reuse a menu's number either. Links are
// not checked here.
void checkStructure(const Sources& src) {
  std::set<int> ids;
  auto claim = [&](int id, const std::string& what) {
    if (!ids.insert(id).second) throw Failure(what + " " + std::to_string(id) + ": ID already used");
  };
  bool haveRoot = false;
  for (const auto& m : src.menus) {
    claim(m.id, "menu");
    haveRoot |= m.id == 1000;
    if (m.items.empty() || m.items.size() > kMaxItemsPerMenu)
      throw Failure("menu " + std::to_string(m.id) + ": needs 1 to 6 items");
  }
  if (!haveRoot) throw Failure("the script needs menu 1000");
  for (const auto& m : src.menus)
    for (const auto& it : m.items) {
      claim(it.id, "item");
      if (it.values.size() > kMaxValues) throw Failure("item " + std::to_string(it.id) + ": more than 6 values");
    }
}

// Each menu gives its CEM record, then all its ADM records, then the MDM records of items with
// values. Item 1001 in menu 1000 with esc 0, next 1100, label Span and kind 2 becomes
// "ADM,1001,1000,0,1100,Span,2": esc comes before next.
std::string menuScript(const Sources& src, Language& lang) {
  std::ostringstream out;
  out << "// Menu script: CEM menu,title,capacity / ADM item,menu,esc,next,label,kind / MDM item,count,values\n";
  for (const auto& m : src.menus) {
    out << "CEM," << m.id << "," << lang.text(m.title, true) << "," << m.items.size() << "\n";
    for (const auto& it : m.items) {
      out << "ADM," << it.id << "," << it.menu << "," << it.prev << "," << it.next << ","
          << lang.text(it.label, true) << "," << it.kind;
      if (it.colour >= 0) out << "," << it.colour;
      out << "\n";
    }
    for (const auto& it : m.items) {
      if (it.values.empty()) continue;
      out << "MDM," << it.id << "," << it.values.size();
      // A single value 5 gives "MDM,1001,1,5,,-1", while two values A and B give
      // "MDM,1001,2,A,B,".
      if (it.values.size() == 1) {
        // one value: value, auxiliary text, auxiliary number
        out << "," << lang.text(it.values[0], true) << ",,-1\n";
      } else {
        // the trailing comma keeps the line end out of the last value
        for (const auto& v : it.values) out << "," << lang.text(v, true);
        out << ",\n";
      }
    }
  }
  return out.str();
}

// Indexes without a text get no line; the index at the start of each line tells where its text
// belongs.
std::string errorScript(const Sources& src, Language& lang) {
  std::ostringstream out;
  out << "// Error script: index]text\n";
  for (const auto& kv : src.errors) out << kv.first << "]" << lang.text(kv.second, false) << "\n";
  return out.str();
}

// UTF-8 text with LF line ends → UTF-16 LE with a byte-order mark and CR LF.
void writeUtf16(const std::string& text, const std::string& path) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  // Naming the byte order makes iconv write no mark of its own, so the two mark bytes are written
  // by hand below.
  Iconv toUtf16("UTF-16LE", "UTF-8");
  std::string bytes;
  if (!toUtf16.convert(crlf, &bytes)) throw Failure("invalid UTF-8 in the sources");
  // The text goes to a temporary file beside the target, and the inner block closes it before the
  // rename puts it under its final name.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write("\xFF\xFE", 2);
    out.write(bytes.data(), bytes.size());
    if (!out) throw Failure("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) throw Failure("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string> args;
  // Arguments are taken in pairs of name and value, and a repeated name keeps its last value.
  for (int i = 1; i + 1 < argc; i += 2) args[argv[i]] = argv[i + 1];
  for (const char* need : {"--menu", "--errors", "--encoding", "--out-menu", "--out-errors"})
    if (!args.count(need)) {
      std::cerr << "usage: scrbuild --menu F --errors F [--table F] --encoding E --out-menu F --out-errors F\n";
      return 2;
    }
  try {
    Sources src;
    parseMenuSource(args["--menu"], src);
    parseErrorSource(args["--errors"], src);
    checkStructure(src);
    // Without a table the English texts are used, but they still pass the checks for the given
    // encoding.
    bool english = !args.count("--table");
    Language lang(english ? std::map<std::string, std::string>{} : parseTable(args["--table"]),
                  args["--encoding"], english);
    std::string menu = menuScript(src, lang);
    std::string errors = errorScript(src, lang);
    // Both scripts are complete and the table is checked before anything is written, so a bad
    // translation leaves the existing output files alone.
    lang.checkAllUsed();
    writeUtf16(menu, args["--out-menu"]);
    writeUtf16(errors, args["--out-errors"]);
  } catch (const std::exception& e) {
    std::cerr << "scrbuild: " << (args.count("--table") ? args["--table"] : "English") << ": " << e.what() << "\n";
    return 1;
  }
  return 0;
}
