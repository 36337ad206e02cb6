/*
 * Ends reader threads through a flag, a notification that cuts pause() short, and a pipe byte that
 * is not read back here, so the read end stays readable for each poller.
 */
#include "core/stopsignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

void StopSignal::open() {
  close();
  if (::pipe2(_pipe, O_CLOEXEC) != 0) _pipe[0] = _pipe[1] = -1;
  _stop = false;
}

void StopSignal::close() {
  for (int& fd : _pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void StopSignal::stop() {
  {
    // Setting the flag under the mutex keeps the notification from falling between the test in
    // pause() and its sleep, where it would be lost.
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _wake.notify_all();
  if (_pipe[1] >= 0) {
    const std::uint8_t b = 1;
    if (::write(_pipe[1], &b, 1) < 0) {
      // the threads still see the flag within their next wait
    }
  }
}

bool StopSignal::pause(int ms) {
  std::unique_lock<std::mutex> lock(_mutex);
  return _wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return _stop.load(); });
}
