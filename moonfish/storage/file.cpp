#include "file.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "device/device.h"
#include "platform/paths.h"

namespace {
constexpr int kFlashPauseMs = 200;

// The file descriptor closes with the scope, whatever happens.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool writeAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}
}  // namespace

int fileWriteFlash(const std::string& instrumentPath, const void* data, std::size_t size) {
  const std::string target = platform::path(instrumentPath);
  const std::string temporary = target + ".new";
  if (devhalIsOpen()) devhalLcdFlashBegin();
  bool ok = false;
  {
    FileCloser file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    ok = file.fd >= 0 && writeAll(file.fd, static_cast<const unsigned char*>(data), size) &&
         ::fsync(file.fd) == 0;
  }
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(kFlashPauseMs));
  if (devhalIsOpen()) devhalLcdFlashEnd();
  return ok ? 1 : -1;
}
