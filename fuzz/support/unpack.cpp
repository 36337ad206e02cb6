/*
 * One function packs fuzz input into a gzip file; the other lets tar extract an archive and then
 * inspects the result. It compares the parent folder's listing before and after, then walks the
 * extracted tree, checking where each entry lies and where each link leads. A violation aborts,
 * which a fuzzer records as a crash.
 */
#include "unpack.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/shell.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void escaped(const fs::path& what, const char* why) {
  std::fprintf(stderr, "archive escaped its folder: %s (%s)\n", what.c_str(), why);
  std::abort();
}

// Compares the paths as text, without the file system: against /a/b, /a/b/c gives "c" and passes,
// while /a/x gives "../x" and fails.
bool inside(const fs::path& p, const fs::path& base) {
  const fs::path rel = p.lexically_relative(base);
  return !rel.empty() && *rel.begin() != "..";
}

std::set<fs::path> entriesOf(const fs::path& folder) {
  std::set<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path());
  return names;
}

}  // namespace

void fuzzWriteGzip(const std::string& file, const std::uint8_t* data, std::size_t size) {
  fs::create_directories(fs::path(file).parent_path());
  gzFile f = gzopen(file.c_str(), "wb1");
  if (!f) throw std::runtime_error("cannot write " + file);
  // gzclose() stands first in the test, so the file is closed even after a short write.
  const bool whole = size == 0 || gzwrite(f, data, unsigned(size)) == int(size);
  if (gzclose(f) != Z_OK || !whole) throw std::runtime_error("cannot write " + file);
}

void fuzzUnpackConfined(const std::string& archive, const std::string& folder, const std::string& top) {
  const fs::path into = fs::path(folder).lexically_normal();
  std::error_code ec;
  fs::remove_all(into, ec);
  fs::create_directories(into);
  // Listed after the folder is created, so that the folder itself is in both listings.
  const std::set<fs::path> beside = entriesOf(into.parent_path());
  platform::run({"tar", "-xzf", archive, "-C", into.string()});

  if (entriesOf(into.parent_path()) != beside) escaped(into.parent_path(), "beside the folder");
  const fs::path allowed = top.empty() ? into : into / top;
  // Only the folder is resolved, and `top` is appended as text: were `top` itself extracted as a
  // link, resolving it would make its target the permitted tree.
  const fs::path real = fs::canonical(into) / allowed.lexically_relative(into);
  for (auto it = fs::recursive_directory_iterator(into); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path p = it->path();
    if (p != allowed && !inside(p, allowed)) escaped(p, "outside the tree");
    // Where the link leads on the file system, through any other links.
    if (!it->is_symlink()) continue;
    const fs::path target = fs::weakly_canonical(p, ec);
    if (ec || (target != real && !inside(target, real))) escaped(p, "a link out of the tree");
  }
  fs::remove_all(into, ec);
}
