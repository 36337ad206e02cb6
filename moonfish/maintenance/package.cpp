#include "maintenance/package.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

namespace {

constexpr std::size_t kBlock = 512;
constexpr std::size_t kNameField = 100, kLinkField = 100, kPrefixField = 155;
constexpr std::size_t kNameAt = 0, kSizeAt = 124, kTypeAt = 156, kLinkAt = 157, kMagicAt = 257, kPrefixAt = 345;
constexpr std::size_t kSizeField = 12;
constexpr char kUstarMagic[6] = {'u', 's', 't', 'a', 'r', '\0'};
// Long names and pax records are read whole; none is this long.
constexpr unsigned long long kMaxMetaBytes = 65536;
// Digits of a pax record's length: enough for any record that fits.
constexpr std::size_t kMaxLengthDigits = 6;
// Longer names and link targets cannot be made on the instrument (PATH_MAX).
constexpr std::size_t kMaxPathBytes = 4096;
// Link members are kept until the listing ends; real packages hold a few.
constexpr std::size_t kMaxLinks = 2000;

struct GzClose {
  void operator()(gzFile f) const { gzclose(f); }
};
using Gz = std::unique_ptr<std::remove_pointer_t<gzFile>, GzClose>;
using Block = std::array<char, kBlock>;

bool readBlock(gzFile f, Block& b) { return gzread(f, b.data(), unsigned(kBlock)) == int(kBlock); }

std::string field(const Block& b, std::size_t at, std::size_t len) {
  const char* p = b.data() + at;
  return std::string(p, strnlen(p, len));
}

// Octal size field; false for the base-256 form or garbage.
bool sizeOf(const Block& b, unsigned long long& size) {
  size = 0;
  std::size_t i = kSizeAt;
  const std::size_t end = kSizeAt + kSizeField;
  while (i < end && b[i] == ' ') ++i;
  if (i == end || b[i] < '0' || b[i] > '7') return false;
  for (; i < end && b[i] >= '0' && b[i] <= '7'; ++i) size = size * 8 + unsigned(b[i] - '0');
  return i == end || b[i] == ' ' || b[i] == '\0';
}

bool readData(gzFile f, unsigned long long size, std::string& out) {
  out.clear();
  Block b;
  for (unsigned long long left = size; left > 0;) {
    if (!readBlock(f, b)) return false;
    const std::size_t n = left < kBlock ? std::size_t(left) : kBlock;
    out.append(b.data(), n);
    left -= n;
  }
  return true;
}

bool skipData(gzFile f, unsigned long long size) {
  Block b;
  for (unsigned long long blocks = (size + kBlock - 1) / kBlock; blocks > 0; --blocks)
    if (!readBlock(f, b)) return false;
  return true;
}

// "path" and "linkpath" of a pax extended header ("len key=value\n" records).
void paxRecords(const std::string& data, std::string& path, std::string& link) {
  std::size_t at = 0;
  while (at < data.size()) {
    // The length counts the whole record: only digits, and it must reach
    // past its own space and stay inside the header.
    const std::size_t space = data.find(' ', at);
    if (space == std::string::npos || space == at || space - at > kMaxLengthDigits) return;
    std::size_t len = 0;
    for (std::size_t i = at; i < space; ++i) {
      if (data[i] < '0' || data[i] > '9') return;
      len = len * 10 + std::size_t(data[i] - '0');
    }
    if (len < space - at + 2 || len > data.size() - at) return;
    const std::string record = data.substr(space + 1, at + len - space - 2);
    const std::size_t eq = record.find('=');
    if (eq != std::string::npos) {
      const std::string key = record.substr(0, eq), value = record.substr(eq + 1);
      if (key == "path") path = value;
      if (key == "linkpath") link = value;
    }
    at += len;
  }
}

// Splits a path and resolves "." and ".."; false when it climbs above its start.
bool normalise(const std::string& path, std::vector<std::string>& parts) {
  std::stringstream in(path);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(part);
    } else {
      if (parts.empty()) return false;
      parts.pop_back();
    }
  }
  return true;
}

bool underTop(const std::vector<std::string>& parts) { return !parts.empty() && parts.front() == PACKAGE_TOP; }

// A name in the archive: relative, no "..", inside the top folder.
bool nameSafe(const std::string& name, std::string& why) {
  if (name.empty()) return why = "an empty name", false;
  if (name.front() == '/') return why = "an absolute path", false;
  std::stringstream in(name);
  std::string part;
  while (std::getline(in, part, '/'))
    if (part == "..") return why = "a \"..\" in the path", false;
  std::vector<std::string> parts;
  if (!normalise(name, parts) || !underTop(parts)) return why = "outside korvale/", false;
  return true;
}

// A symbolic link's target, from the folder holding the link.
bool symlinkSafe(const std::string& name, const std::string& target, std::string& why) {
  if (target.empty() || target.front() == '/') return why = "a link to an absolute path", false;
  std::vector<std::string> parts;
  normalise(name, parts);
  if (!parts.empty()) parts.pop_back();
  std::string joined;
  for (const std::string& p : parts) joined += p + "/";
  std::vector<std::string> resolved;
  if (!normalise(joined + target, resolved) || !underTop(resolved)) return why = "a link out of korvale/", false;
  return true;
}

bool entrySafe(char type, const std::string& name, const std::string& link, std::string& why) {
  if (!nameSafe(name, why)) return false;
  switch (type) {
    case '0': case '\0': case '7': case '5': return true;
    case '1': return nameSafe(link, why) || (why = "a hard link out of korvale/", false);
    case '2': return symlinkSafe(name, link, why);
    case '3': case '4': return why = "a device node", false;
    case '6': return why = "a FIFO", false;
    default: return why = std::string("an entry of type '") + type + "'", false;
  }
}

struct LinkMember {
  std::string name, target;
  char type;
};

// The link members' names as a tree of path components, so that a target
// is walked in steps of one lookup each, however deep it goes.
class LinkTree {
 public:
  static constexpr int kTop = 0, kElsewhere = -1;

  void add(const std::vector<std::string>& parts) {
    int node = kTop;
    for (const std::string& part : parts) {
      const auto found = children_.emplace(std::make_pair(node, part), int(children_.size()) + 1);
      node = found.first->second;
    }
    links_.insert(node);
  }
  int child(int node, const std::string& part) const {
    if (node == kElsewhere) return kElsewhere;
    const auto it = children_.find({node, part});
    return it == children_.end() ? kElsewhere : it->second;
  }
  bool isLink(int node) const { return links_.count(node) > 0; }

 private:
  std::map<std::pair<int, std::string>, int> children_;
  std::set<int> links_;
};

// Walks `path` step by step, as the file system will; true when it has to
// pass through a folder that is a link member (where the file system follows
// the link and the lexical answer is wrong). Ending on one is fine: that
// link's own target is checked as well.
bool walksThroughLink(const std::string& path, const LinkTree& tree) {
  std::vector<int> at{LinkTree::kTop};
  std::stringstream in(path);
  std::string part;
  while (std::getline(in, part, '/')) {
    if (part.empty() || part == ".") continue;
    if (tree.isLink(at.back())) return true;
    if (part != "..") at.push_back(tree.child(at.back(), part));
    else if (at.size() > 1) at.pop_back();
  }
  return false;
}

// The folder holding a member, ending in "/"; "" at the top.
std::string folderOf(const std::string& name) {
  std::vector<std::string> parts;
  normalise(name, parts);
  std::string folder;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) folder += parts[i] + "/";
  return folder;
}

// Link targets, once every link member is known: a symbolic link from its
// folder, a hard link from the top of the archive.
bool linksDirect(const std::vector<LinkMember>& members, std::string& reason) {
  LinkTree tree;
  for (const LinkMember& m : members) {
    std::vector<std::string> parts;
    normalise(m.name, parts);
    tree.add(parts);
  }
  for (const LinkMember& m : members) {
    const std::string from = m.type == '2' ? folderOf(m.name) : "";
    if (walksThroughLink(from + m.target, tree))
      return reason = "\"" + m.name + "\": a link through another link", false;
  }
  return true;
}

bool zeroBlock(const Block& b) {
  for (char c : b)
    if (c) return false;
  return true;
}

}  // namespace

bool packageListingSafe(const std::string& archive, std::string& reason) {
  Gz f(gzopen(archive.c_str(), "rb"));
  if (!f) return reason = "cannot be opened", false;
  std::string longName, longLink, paxPath, paxLink, data;
  Block b;
  long entries = 0;
  bool sawTop = false;
  std::vector<LinkMember> links;
  while (true) {
    if (!readBlock(f.get(), b)) return reason = "the archive ends early", false;
    if (zeroBlock(b)) return sawTop ? linksDirect(links, reason) : (reason = "an empty archive", false);
    if (++entries > PACKAGE_MAX_ENTRIES) return reason = "too many entries", false;
    unsigned long long size = 0;
    if (!sizeOf(b, size)) return reason = "a broken header", false;
    const char type = b[kTypeAt];
    if (type == 'L' || type == 'K' || type == 'x') {
      if (size > kMaxMetaBytes || !readData(f.get(), size, data)) return reason = "a broken header", false;
      if (type == 'L') longName = data.c_str();
      else if (type == 'K') longLink = data.c_str();
      else paxRecords(data, paxPath, paxLink);
      continue;
    }
    std::string name = field(b, kNameAt, kNameField);
    // POSIX ustar splits long names into a prefix; GNU keeps other fields there.
    if (std::memcmp(b.data() + kMagicAt, kUstarMagic, sizeof kUstarMagic) == 0 && b[kPrefixAt])
      name = field(b, kPrefixAt, kPrefixField) + "/" + name;
    std::string link = field(b, kLinkAt, kLinkField);
    if (!longName.empty()) name = longName;
    if (!paxPath.empty()) name = paxPath;
    if (!longLink.empty()) link = longLink;
    if (!paxLink.empty()) link = paxLink;
    longName.clear(), longLink.clear(), paxPath.clear(), paxLink.clear();
    if (name.size() > kMaxPathBytes || link.size() > kMaxPathBytes) return reason = "a name too long", false;
    std::string why;
    if (!entrySafe(type, name, link, why)) return reason = "\"" + name + "\": " + why, false;
    sawTop = true;
    if (type == '1' || type == '2') {
      if (links.size() >= kMaxLinks) return reason = "too many links", false;
      links.push_back({name, link, type});
    }
    if (type != '5' && type != '1' && type != '2' && !skipData(f.get(), size))
      return reason = "the archive ends early", false;
  }
}
