// What the fuzz programs share: the input as a file in the instrument root,
// and the analyzer booted once per process for parsers that need its state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Surface;
class Scenario;
class TestRoot;

// An instrument root built on the first call and kept for the process.
const TestRoot& fuzzRoot();
// The analyzer booted headless in its own root on the first call (exits
// the process when start-up fails: nothing could be fuzzed).
Scenario& fuzzAnalyzer();

// An 800 x 480 surface of the screen's format, kept for the process, for
// parsers whose results are drawn.
SDL_Surface* fuzzSurface();

// Writes the input as a file at an instrument path under the current root.
void fuzzWriteFile(const std::string& instrumentPath, const std::uint8_t* data, std::size_t size);
// The analyzer's current measurement saved as a trace file (nothing when
// there is none yet).
void fuzzSaveCurrentTrace(const std::string& instrumentPath);
// Removes a file or folder under the current root.
void fuzzRemove(const std::string& instrumentPath);

// Lets the calling thread's pauses cost nothing, as the main thread's do
// (nopauses.cpp): for the one thread besides it that does the program's work.
void fuzzSkipPausesOnThisThread();

// The input as pieces, each a length byte and up to that many bytes: the
// commands or replies a far end sends one at a time, each taken before the
// next arrives.
std::vector<std::vector<std::uint8_t>> fuzzPieces(const std::uint8_t* data, std::size_t size);

// The far side of one of the analyzer's serial ports (a pseudo-terminal in
// the root), opened non-blocking; what the analyzer sends there is read off
// so that its writes never stall on a full port.
class FuzzPortEnd {
 public:
  explicit FuzzPortEnd(const std::string& instrumentPath);
  ~FuzzPortEnd();
  FuzzPortEnd(const FuzzPortEnd&) = delete;
  FuzzPortEnd& operator=(const FuzzPortEnd&) = delete;
  int fd() const { return fd_; }
  // Everything waiting on the port.
  std::vector<std::uint8_t> drain();

 private:
  int fd_;
};
