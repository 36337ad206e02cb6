/*
 * The root, the analyzer and the surface are function-local statics, built on first use and then
 * handed out again. The file helpers turn an instrument path into a machine path with
 * platform::path. A failed write or port opening throws, whereas a failed removal is ignored.
 */
#include "fuzzinput.h"

#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/paths.h"
#include "remote/dispatch.h"
#include "storage/tracefile.h"
#include "support/headless.h"
#include "support/scenario.h"
#include "support/testroot.h"

const TestRoot& fuzzRoot() {
  static const TestRoot root;
  return root;
}

Scenario& fuzzAnalyzer() {
  static Scenario* analyzer = [] {
    useHeadlessDisplay();
    // Kept to the end of the process: its teardown would run after the
    // sanitizers' leak check has no more say.
    static Scenario s;
    if (!s.booted()) {
      std::fprintf(stderr, "the analyzer did not start:\n%s\n", s.console().c_str());
      std::exit(2);
    }
    return &s;
  }();
  return *analyzer;
}

SDL_Surface* fuzzSurface() {
  struct Free {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
  };
  static const std::unique_ptr<SDL_Surface, Free> surface(
      SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 480, 32, 0xff0000, 0xff00, 0xff, 0));
  return surface.get();
}

void fuzzWriteFile(const std::string& instrumentPath, const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path file = platform::path(instrumentPath);
  std::filesystem::create_directories(file.parent_path());
  // Truncated, so that a shorter input keeps no tail of the longer one before it.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void fuzzSaveCurrentTrace(const std::string& instrumentPath) {
  TraceImage image;
  if (remoteCaptureCurrent(image)) traceFileWrite(instrumentPath, image, false);
}

void fuzzRemove(const std::string& instrumentPath) {
  std::error_code ec;
  std::filesystem::remove_all(platform::path(instrumentPath), ec);
}

std::vector<std::vector<std::uint8_t>> fuzzPieces(const std::uint8_t* data, std::size_t size) {
  std::vector<std::vector<std::uint8_t>> pieces;
  for (std::size_t at = 0; at < size;) {
    // The length is cut to what is left: the bytes 2, a, b, 5, c give the pieces {a, b} and {c}. A
    // zero length byte gives an empty piece, and the position still moves on by one, so the loop
    // ends.
    const std::size_t n = std::min<std::size_t>(data[at], size - at - 1);
    pieces.emplace_back(data + at + 1, data + at + 1 + n);
    at += 1 + n;
  }
  return pieces;
}

// O_NOCTTY keeps the pseudo-terminal from becoming the process's controlling terminal, and
// O_CLOEXEC keeps the descriptor out of programs it starts.
FuzzPortEnd::FuzzPortEnd(const std::string& instrumentPath)
    : fd_(::open(platform::path(instrumentPath).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("cannot open the far end of " + instrumentPath);
}

FuzzPortEnd::~FuzzPortEnd() { ::close(fd_); }

std::vector<std::uint8_t> FuzzPortEnd::drain() {
  std::vector<std::uint8_t> out;
  std::uint8_t buf[4096];
  // On the non-blocking descriptor an empty port makes read() return -1, which ends the loop
  // instead of waiting for more.
  for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) out.insert(out.end(), buf, buf + n);
  return out;
}
