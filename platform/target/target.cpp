// The instrument: the seams are the real devices and paths.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "../device.h"
#include "../lan.h"
#include "../paths.h"
#include "../process.h"
#include "../serial.h"
#include "../shell.h"
#include "../touch.h"

namespace platform {

int deviceOpen(const char* devicePath) { return ::open(devicePath, O_RDWR); }
// The unnamed last parameter is ignored; the driver gets just the buffer and its byte count, and
// its result is passed back as an int.
int deviceRead(int handle, std::uint8_t* buf, std::size_t count, std::size_t) {
  return int(::read(handle, buf, count));
}
int deviceWrite(int handle, const std::uint8_t* buf, std::size_t count, std::size_t) {
  return int(::write(handle, buf, count));
}
void deviceClose(int handle) { ::close(handle); }

std::string path(const std::string& instrumentPath) { return instrumentPath; }
const std::string& root() {
  // A function-local static, because the caller receives a reference that must outlive the call.
  static const std::string empty;
  return empty;
}

// Blocks until the command ends; the result is a wait status, so exit code 1 comes back as 256 on
// Linux.
int shell(const std::string& command) { return std::system(command.c_str()); }

int serialOpen(const char* instrumentPath, int flags) { return ::open(instrumentPath, flags); }
void serialClose(int fd) { ::close(fd); }

// Non-blocking, so that polling the panel with nothing pending does not hold up the main loop.
int touchOpen() { return ::open("/dev/ts", O_RDWR | O_NONBLOCK); }
int touchRead(int handle, void* buf, std::size_t count) { return int(::read(handle, buf, count)); }
void touchClose(int handle) { ::close(handle); }

std::uint16_t lanPort() { return 66; }

bool restartAfterTeardown() { return true; }

}  // namespace platform

#include <SDL.h>

#include "../display.h"

namespace platform {
void displayPrepare() {}
// Asks SDL for a full-screen, double-buffered surface in video memory.
std::uint32_t displayVideoFlags() { return SDL_FULLSCREEN | SDL_DOUBLEBUF | SDL_HWSURFACE; }
bool displayShowCursor() { return false; }
void displayStarted() {}
}  // namespace platform
