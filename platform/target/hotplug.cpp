// Instrument build: the kernel's uevent netlink socket. Messages from user
// space processes (a sender port other than 0) are dropped: only the kernel
// says which device arrived.
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "../hotplug.h"

namespace platform {
namespace {

// The multicast groups the instrument's kernel sends its uevents on.
constexpr unsigned kUeventGroups = 0x11;

}  // namespace

bool HotplugSocket::open(std::string& error) {
  close();
  fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_pid = 0;
  address.nl_groups = kUeventGroups;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    error = std::string("cannot listen to hot-plug events: ") + std::strerror(errno);
    close();
    return false;
  }
  return true;
}

int HotplugSocket::receive(char* buffer, std::size_t capacity, int timeoutMs) {
  const int ready = waitReadable(timeoutMs);
  if (ready <= 0) return ready;

  iovec part{buffer, capacity};
  sockaddr_nl sender{};
  msghdr message{};
  message.msg_name = &sender;
  message.msg_namelen = sizeof sender;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  const ssize_t length = ::recvmsg(fd_, &message, MSG_DONTWAIT);
  if (length < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
  if (sender.nl_pid != 0 || (message.msg_flags & MSG_TRUNC)) return 0;
  return static_cast<int>(length);
}

}  // namespace platform
