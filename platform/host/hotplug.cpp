// Desktop build: hot-plug messages arrive on a datagram socket in the root,
// sent by the simulated sticks. Only this user's processes may feed it, as
// only the kernel feeds the instrument's.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../hotplug.h"
#include "../paths.h"
#include "sim/volumes.h"

namespace platform {

bool HotplugSocket::open(std::string& error) {
  close();
  const std::string file = path(sim::kHotplugSocket);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (file.size() >= sizeof address.sun_path) {
    error = "hot-plug socket path too long: " + file;
    return false;
  }
  std::memcpy(address.sun_path, file.c_str(), file.size() + 1);
  ::mkdir(path("/sim").c_str(), 0755);
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  const bool ok = fd_ >= 0 && (::unlink(file.c_str()) == 0 || errno == ENOENT) &&
                  ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  ::chmod(file.c_str(), 0600) == 0 &&
                  ::setsockopt(fd_, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
  if (!ok) {
    error = "cannot listen at " + file + ": " + std::strerror(errno);
    close();
  }
  return ok;
}

namespace {

// The sender's user as the kernel attached it; false when it did not.
bool senderUid(msghdr& message, uid_t& uid) {
  for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred credentials{};
      std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
      uid = credentials.uid;
      return true;
    }
  }
  return false;
}

}  // namespace

int HotplugSocket::receive(char* buffer, std::size_t capacity, int timeoutMs) {
  const int ready = waitReadable(timeoutMs);
  if (ready <= 0) return ready;

  iovec part{buffer, capacity};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  const ssize_t length = ::recvmsg(fd_, &message, MSG_DONTWAIT);
  if (length < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  uid_t uid = 0;
  if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || !senderUid(message, uid) || uid != ::getuid()) return 0;
  return static_cast<int>(length);
}

}  // namespace platform
