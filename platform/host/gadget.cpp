// Desktop build: the gadget node is a packet socket in the root, so a PC-side
// program reads each of the instrument's writes as one packet.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "../gadget.h"
#include "../paths.h"

namespace platform {
namespace {

constexpr int kBacklog = 1;

std::mutex g_gadgetMutex;
int g_listener = -1;
std::string g_published;

// The listening endpoint at the mapped path; false when it cannot be made.
bool publish(const char* instrumentPath) {
  if (g_listener >= 0) return true;
  const std::string where = path(instrumentPath);
  sockaddr_un address{};
  if (where.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(where.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
    ::close(fd);
    return false;
  }
  g_listener = fd;
  g_published = where;
  return true;
}

}  // namespace

int gadgetOpen(const char* instrumentPath) {
  std::lock_guard<std::mutex> lock(g_gadgetMutex);
  if (!publish(instrumentPath)) return -1;
  return ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC);
}

void gadgetClose(int fd) {
  if (fd >= 0) ::close(fd);
}

void gadgetRelease() {
  std::lock_guard<std::mutex> lock(g_gadgetMutex);
  if (g_listener < 0) return;
  ::close(g_listener);
  ::unlink(g_published.c_str());
  g_listener = -1;
}

}  // namespace platform
