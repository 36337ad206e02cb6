// The stop of a reader thread: a flag, a wait that the stop cuts short, and a
// pipe whose read end a poll() can watch beside the ports.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

class StopSignal {
 public:
  StopSignal() = default;
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;
  ~StopSignal() { close(); }

  // Opens the pipe and clears the flag, before the threads start.
  void open();
  // Closes the pipe, after the threads ended.
  void close();
  // Sets the flag and wakes every wait and poll.
  void stop();
  bool stopping() const { return _stop.load(); }
  // Sleeps up to ms; returns early (true) once stopping.
  bool pause(int ms);
  // The read end for poll(): readable once stopping; -1 when not open.
  int wakeFd() const { return _pipe[0]; }

 private:
  std::atomic<bool> _stop{false};
  std::mutex _mutex;
  std::condition_variable _wake;
  int _pipe[2] = {-1, -1};
};
