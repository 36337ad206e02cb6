// Desktop build: serial ports are pseudo-terminals. The program keeps the
// master; the slave end is published at the port's mapped path for clients,
// and held open here too, so the master never reads a hang-up.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "../paths.h"
#include "../serial.h"

namespace platform {
namespace {

std::mutex g_serialMutex;
std::map<int, int> g_serialSlaves;  // master -> slave

}  // namespace

int serialOpen(const char* instrumentPath, int flags) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    ::close(master);
    return -1;
  }
  char slaveName[128];
  if (ptsname_r(master, slaveName, sizeof slaveName) != 0) {
    ::close(master);
    return -1;
  }
  const int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
  const std::string published = path(instrumentPath);
  ::unlink(published.c_str());
  if (slave < 0 || ::symlink(slaveName, published.c_str()) != 0) {
    if (slave >= 0) ::close(slave);
    ::close(master);
    return -1;
  }
  if (flags & O_NONBLOCK) ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  std::lock_guard<std::mutex> lock(g_serialMutex);
  g_serialSlaves[master] = slave;
  return master;
}

void serialClose(int fd) {
  std::lock_guard<std::mutex> lock(g_serialMutex);
  auto it = g_serialSlaves.find(fd);
  if (it != g_serialSlaves.end()) {
    ::close(it->second);
    g_serialSlaves.erase(it);
  }
  ::close(fd);
}

}  // namespace platform
