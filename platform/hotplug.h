// Seam: kernel hot-plug events (uevents), as the recovery program watches USB
// sticks come and go.
//
// Threads: one socket belongs to one thread at a time.
// Host: an AF_UNIX datagram socket at the root's /sim/hotplug.sock, where the
// simulated sticks (sim/volumes.h, sim-stick) send the kernel's messages.
// Target: the kernel's uevent netlink socket.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// One kernel hot-plug (uevent) listener. RAII: the destructor closes it.
class HotplugSocket {
 public:
  HotplugSocket() = default;
  ~HotplugSocket();
  HotplugSocket(const HotplugSocket&) = delete;
  HotplugSocket& operator=(const HotplugSocket&) = delete;

  // Target: a NETLINK_KOBJECT_UEVENT socket bound to the kernel's groups.
  // Host: the datagram socket at the root's /sim/hotplug.sock (a stale file is replaced,
  // mode 0600), taking its senders' credentials.
  // Returns false with the reason in `error` when it cannot be opened.
  bool open(std::string& error);
  bool isOpen() const { return fd_ >= 0; }

  // Waits up to timeoutMs for one message and copies it into buffer (at most
  // capacity bytes). A message longer than capacity is dropped, and so is
  // one not from the kernel: target, a sender whose netlink port is not 0;
  // host, a sender of another user.
  // Returns its length (> 0); 0 on timeout or for a dropped message; -1 on a
  // receive error (errno kept).
  int receive(char* buffer, std::size_t capacity, int timeoutMs);

 private:
  void close();
  // 1 when a message waits, 0 on timeout (or a signal), -1 on an error.
  int waitReadable(int timeoutMs) const;
  int fd_ = -1;
};

}  // namespace platform
