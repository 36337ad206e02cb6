// Crash-safe replacement of a whole file, shared by both programs.
#include "replacefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "powercut.h"

namespace platform {

namespace {

// The descriptor closes with the scope, whatever happens.
struct Descriptor {
  // Owned by this struct; a negative value marks a failed open and is not closed.
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// The rename or removal reaches the flash only once the folder is synced.
void syncFolderOf(const std::string& file) {
  const std::size_t slash = file.find_last_of('/');
  // "a.bin" gives ".", "/a.bin" gives "/", and "/data/a.bin" gives "/data".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) return;
  writeStep("sync folder");
  ::fsync(dir.fd);
}

// write() may take only part: if 4 of 10 bytes go out, the loop continues at p + 4 with 6 left. An
// empty buffer succeeds without a write.
bool writeAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    writeStep("write");
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

bool writeCopy(const std::string& copy, const void* data, std::size_t size) {
  writeStep("create copy");
  // O_TRUNC lets a copy left by an interrupted run be reused.
  Descriptor file{::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (file.fd < 0 || !writeAll(file.fd, static_cast<const unsigned char*>(data), size)) return false;
  writeStep("sync copy");
  // The data must be on the flash before the rename, or a power cut could leave the new name on
  // incomplete contents.
  return ::fsync(file.fd) == 0;
}

}  // namespace

Replaced replaceFile(const std::string& file, const void* data, std::size_t size,
                     const std::function<bool(const std::string& copy)>& check) {
  // The copy sits beside the target because rename cannot cross file systems.
  const std::string copy = file + kReplaceSuffix;
  if (!writeCopy(copy, data, size)) {
    ::unlink(copy.c_str());
    return Replaced::kWriteFailed;
  }
  // An empty function skips the check. A failed one ends before the rename, so the old file
  // survives.
  if (check && !check(copy)) {
    ::unlink(copy.c_str());
    return Replaced::kCheckFailed;
  }
  writeStep("rename");
  // rename swaps the name in one step: a reader finds the old file or the new one, whole.
  if (std::rename(copy.c_str(), file.c_str()) != 0) {
    ::unlink(copy.c_str());
    return Replaced::kWriteFailed;
  }
  syncFolderOf(file);
  return Replaced::kWritten;
}

bool removeFile(const std::string& file) {
  writeStep("remove");
  // A file that is already absent counts as removed.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) return false;
  syncFolderOf(file);
  return true;
}

}  // namespace platform
