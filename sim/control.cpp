// Polling the device control file of a root for what is connected.
#include "control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {
namespace {
constexpr std::streamsize kMaxFile = 4096;
}

// Asks for one byte more than kMaxFile, so an oversized file comes back as 4097 characters and
// parseDevice refuses it as too long instead of parsing a cut-off description.
bool readDescription(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string buf(std::size_t(kMaxFile + 1), '\0');
  in.read(&buf[0], kMaxFile + 1);
  // A short file sets the stream's fail bit here, which is normal; gcount() gives the length
  // really read.
  buf.resize(std::size_t(in.gcount()));
  text = buf;
  return true;
}

void ControlFile::setPath(const std::string& path) {
  path_ = path;
  seen_ = false;
}

bool ControlFile::poll(Device& device) {
  if (path_.empty()) return false;
  struct stat st {};
  const bool exists = ::stat(path_.c_str(), &st) == 0;
  // The inode is compared too, so a file renamed into place by writeControlFile is noticed even
  // when size and timestamp match the old one.
  if (seen_ && exists == existed_ &&
      (!exists || (st.st_mtim.tv_sec == mtime_.tv_sec && st.st_mtim.tv_nsec == mtime_.tv_nsec &&
                   st.st_size == size_ && st.st_ino == inode_)))
    return false;
  const bool first = !seen_;
  // Recorded before parsing, so a bad file is reported once and not tried again until it changes.
  seen_ = true;
  existed_ = exists;
  if (!exists) {
    if (first) return false;  // nothing said: keep what is connected
    device = defaultDevice();
    return true;
  }
  mtime_ = st.st_mtim;
  size_ = st.st_size;
  inode_ = st.st_ino;
  std::string text, error;
  Device d;
  if (!readDescription(path_, text) || !parseDevice(text, d, error)) {
    std::fprintf(stderr, "sim: %s: %s\n", path_.c_str(), error.empty() ? "cannot be read" : error.c_str());
    return false;
  }
  device = std::move(d);
  return true;
}

int writeControlFile(const std::string& file, const std::string& line, const char* tool) {
  const std::string temp = file + ".new";
  {
    // This scope closes the temporary file before the rename below puts it in place.
    std::ofstream out(temp, std::ios::trunc);
    out << line << "\n";
    if (!out.flush()) {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, temp.c_str());
      return 1;
    }
  }
  if (std::rename(temp.c_str(), file.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", tool, file.c_str(), std::strerror(errno));
    ::unlink(temp.c_str());
    return 1;
  }
  return 0;
}

std::string controlRoot(int& argi, int argc, char** argv, const char* fallback) {
  if (argi + 1 < argc && std::strcmp(argv[argi], "--root") == 0) {
    // Skips the option and its value, which leaves the directory at argi - 1.
    argi += 2;
    return argv[argi - 1];
  }
  const char* env = std::getenv("MOONFISH_ROOT");
  return (env && *env) ? env : fallback;
}

}  // namespace sim
