/*
 * Recognises upgrade packages, puts their gzip header back, and decides from the tar headers alone
 * whether an archive may be unpacked, without writing any member. The check streams the archive
 * through GzipReader into a list of members, gathers the names of all links, then tests the
 * members' paths and targets against that set. Paths are compared as normalised text and not
 * looked up on disk. A package needs its header restored before the check can read it.
 */
#include "package.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

const char kMarker[] = "BLANK";
constexpr std::size_t kBlock = 512;
// Longest member name a GNU long-name record may give (PATH_MAX).
constexpr std::size_t kMaxLongName = 4096;
// Members are listed whole before they are checked; a real package holds a
// few hundred.
constexpr std::size_t kMaxMembers = 20000;

// Streams the decompressed bytes of a gzip file.
class GzipReader {
 public:
  explicit GzipReader(const std::string& file) : f_(gzopen(file.c_str(), "rb")) {}
  ~GzipReader() {
    if (f_) gzclose(f_);
  }
  // Two copies would close the same gzFile twice.
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;
  bool open() const { return f_ != nullptr; }
  // Exactly n bytes, or false (end of data or a corrupt stream).
  bool read(unsigned char* out, std::size_t n) {
    // gzread gives fewer bytes at the end of the data and -1 on a stream error, so one comparison
    // covers both. Callers ask for at most 4096 bytes, well within int.
    return gzread(f_, out, unsigned(n)) == int(n);
  }
  bool skip(std::uint64_t n) {
    unsigned char buf[kBlock];
    while (n > 0) {
      const std::size_t step = std::size_t(std::min<std::uint64_t>(n, sizeof buf));
      if (!read(buf, step)) return false;
      n -= step;
    }
    return true;
  }

 private:
  gzFile f_;
};

// Stops at a NUL or a non-octal character and skips blanks, since tar writers pad with either:
// "0000644" gives 6*64 + 4*8 + 4 = 420.
std::uint64_t octal(const unsigned char* field, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n && field[i]; ++i) {
    if (field[i] == ' ') continue;
    if (field[i] < '0' || field[i] > '7') break;
    v = v * 8 + (field[i] - '0');
  }
  return v;
}

// A tar field filled to its full width has no closing NUL, hence the bounded length.
std::string text(const unsigned char* field, std::size_t n) {
  const char* c = reinterpret_cast<const char*>(field);
  return std::string(c, strnlen(c, n));
}

// Path components after dropping "." and empty ones; nullopt-like flag for
// an absolute path or one with "..".
bool components(const std::string& path, std::vector<std::string>* out) {
  if (path.empty() || path[0] == '/') return false;
  std::size_t start = 0;
  // The bound includes size() so that the part after the last slash is handled too: "./a//b/"
  // gives a and b, and "." gives no parts but still succeeds.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string part = path.substr(start, end - start);
    if (part == "..") return false;
    if (!part.empty() && part != ".") out->push_back(part);
    start = end + 1;
  }
  return true;
}

std::string join(const std::vector<std::string>& parts, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i ? "/" : "") + parts[i];
  return s;
}

struct Member {
  std::string name;
  char type = '0';
  std::string link;
};

// Resolves a link target from the link's folder, lexically; false when it
// leaves the tree or passes through another link member.
bool targetInside(const std::string& linkName, const std::string& target,
                  const std::set<std::string>& links) {
  if (target.empty() || target[0] == '/') return false;
  std::vector<std::string> at;
  // A link must have a name of its own: "." would stand for the tree itself.
  if (!components(linkName, &at) || at.empty()) return false;
  // The target counts from the link's folder, so the link's own name goes. For link "a/b/l",
  // target "../c" walks from a/b to a and on to a/c; "../../../c" runs out of folders and is
  // refused.
  at.pop_back();
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t end = std::min(target.find('/', start), target.size());
    const std::string part = target.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (at.empty()) return false;
      at.pop_back();
      continue;
    }
    at.push_back(part);
    if (links.count(join(at, at.size()))) return false;
  }
  return true;
}

bool throughLink(const std::string& name, const std::set<std::string>& links) {
  std::vector<std::string> parts;
  components(name, &parts);
  // Only the parents are tested, "a" and "a/b" for "a/b/c". Testing the full name would make each
  // link lie behind itself.
  for (std::size_t n = 1; n < parts.size(); ++n)
    if (links.count(join(parts, n))) return true;
  return false;
}

std::string listMembers(GzipReader& in, std::vector<Member>* members) {
  unsigned char h[kBlock];
  std::string longName, longLink;
  for (;;) {
    if (!in.read(h, kBlock)) return "the archive is truncated or corrupt";
    if (std::all_of(h, h + kBlock, [](unsigned char c) { return c == 0; })) return "";
    unsigned sum = 0;
    // The checksum is defined with its own eight bytes counted as blanks.
    for (std::size_t i = 0; i < kBlock; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
    if (sum != octal(h + 148, 8)) return "a member header is corrupt";
    const std::uint64_t size = octal(h + 124, 12);
    const char type = char(h[156]);
    // Data fills whole blocks: a size of 1000 gives 1511 / 512 = 2 blocks, so 1024 bytes.
    const std::uint64_t padded = (size + kBlock - 1) / kBlock * kBlock;
    // A GNU 'L' or 'K' record carries the name or link target of the member that follows. It is
    // held until that member's header is read, then cleared so that it can't reach a later one.
    if (type == 'L' || type == 'K') {
      if (size > kMaxLongName) return "a member name is too long";
      std::vector<unsigned char> data(static_cast<std::size_t>(padded));
      if (!in.read(data.data(), data.size())) return "the archive is truncated or corrupt";
      (type == 'L' ? longName : longLink) = text(data.data(), std::size_t(size));
      continue;
    }
    Member m;
    m.type = type;
    // Only the POSIX magic ends in NUL; GNU archives have a blank there and use the prefix area
    // for other data.
    const std::string prefix = std::memcmp(h + 257, "ustar\0", 6) == 0 ? text(h + 345, 155) : "";
    m.name = !longName.empty() ? longName : (prefix.empty() ? "" : prefix + "/") + text(h, 100);
    m.link = !longLink.empty() ? longLink : text(h + 157, 100);
    longName.clear();
    longLink.clear();
    if (members->size() >= kMaxMembers) return "the archive has too many members";
    members->push_back(m);
    const bool hasData = type == '0' || type == '\0' || type == '7';
    if (hasData && !in.skip(padded)) return "the archive is truncated or corrupt";
  }
}

}  // namespace

bool packageIsPackage(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = f.read(kPackageHeaderBytes);
  return head.size() >= kPackageMarkerBytes && head.startsWith(kMarker);
}

bool packageRestoreHeader(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadWrite)) return false;
  const qint64 size = f.size();
  // A marker and a header that overlap cannot be a package.
  if (size < 2 * kPackageHeaderBytes) return false;
  if (!f.seek(size - kPackageHeaderBytes)) return false;
  const QByteArray header = f.read(kPackageHeaderBytes);
  if (header.size() != kPackageHeaderBytes) return false;
  for (unsigned char c : header) std::printf("0x%X ", c);
  std::printf("\n");
  std::fflush(stdout);
  // The header is already in memory, so the order of the writes loses nothing. With 1000 bytes,
  // 990 to 999 go to 0 to 9 and are then zeroed. Call it once per copy: a second call would put
  // those zeroes at the front.
  return f.seek(0) && f.write(header) == kPackageHeaderBytes && f.seek(size - kPackageHeaderBytes) &&
         f.write(QByteArray(kPackageHeaderBytes, '\0')) == kPackageHeaderBytes && f.flush();
}

int packageFlagLookup(const QString& key, QTextStream& in) {
  while (!in.atEnd()) {
    // Reading stops just after the match, so a caller with several keys must rewind between
    // lookups.
    if (in.readLine() == key) return 250;
  }
  return 251;
}

std::string packageCheckArchive(const std::string& gzipTarFile) {
  GzipReader in(gzipTarFile);
  if (!in.open()) return "the archive cannot be opened";
  std::vector<Member> members;
  const std::string error = listMembers(in, &members);
  if (!error.empty()) return error;
  // A link may come later in the archive than a member behind it, so the set is completed before
  // any member is judged against it.
  std::set<std::string> links;
  for (const Member& m : members) {
    std::vector<std::string> parts;
    if (!components(m.name, &parts)) return "member leaves the tree: " + m.name;
    if (m.type == '2' || m.type == '1') links.insert(join(parts, parts.size()));
  }
  for (const Member& m : members) {
    switch (m.type) {
      case '0': case '\0': case '5': case '7': break;
      case '2':
        if (!targetInside(m.name, m.link, links)) return "link leaves the tree: " + m.name;
        break;
      case '1': {
        std::vector<std::string> parts;
        // A hard link's target is a path from the root of the tree, not from the link's folder, so
        // targetInside() does not fit here.
        if (!components(m.link, &parts) || parts.empty()) return "link leaves the tree: " + m.name;
        break;
      }
      case '3': case '4': case '6': return "device node or pipe: " + m.name;
      default: return std::string("member of refused type '") + m.type + "': " + m.name;
    }
    if (throughLink(m.name, links)) return "member lies behind a link: " + m.name;
  }
  return "";
}
