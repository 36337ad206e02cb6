// Desktop screenshots: the back surface as a PNG, on SIGUSR1 or when the
// root holds a request file.
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "../display.h"
#include "../paths.h"

namespace platform {
namespace {

// Writes the displayed frame to a PNG on request. The signal handler just sets this flag, since
// file and PNG calls are not allowed in a handler; displayFrameShown() does the work at the next
// frame. It also looks for a request file, which may name the picture.
std::atomic<int> g_pngRequested{0};
void onUsr1(int) { g_pngRequested.store(1); }

struct Installer {
  Installer() {
    struct sigaction sa {};
    sa.sa_handler = onUsr1;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
  }
};

// A request names the file to write under the root's sim folder (a plain
// name, nothing that leads elsewhere).
std::string requestedName(const std::string& requestFile) {
  std::FILE* f = std::fopen(requestFile.c_str(), "r");
  if (!f) return "";
  // Holds 63 characters and the terminator; a longer first line is cut there.
  char name[64] = {};
  const bool got = std::fgets(name, sizeof name, f) != nullptr;
  std::fclose(f);
  std::string n = got ? name : "";
  while (!n.empty() && (n.back() == '\n' || n.back() == '\r' || n.back() == ' ')) n.pop_back();
  for (char c : n) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return "screen.png";
  }
  // Refusing a leading dot rules out "." and ".." as well as hidden files.
  if (n.empty() || n[0] == '.') return "screen.png";
  return n;
}

}  // namespace

bool displaySavePng(SDL_Surface* s, const char* file) {
  if (!s || !file) return false;
  std::FILE* out = std::fopen(file, "wb");
  if (!out) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, so a failure in the png_ calls below
  // ends in this cleanup.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(out);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, png_uint_32(s->w), png_uint_32(s->h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row(std::size_t(s->w) * 3);
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = 0; y < s->h; ++y) {
    // Rows may be padded, so the step is pitch and not width times pixel size.
    const auto* line = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    for (int x = 0; x < s->w; ++x) {
      Uint32 pixel = 0;
      std::memcpy(&pixel, line + x * s->format->BytesPerPixel, s->format->BytesPerPixel);
      Uint8 r, g, b;
      SDL_GetRGB(pixel, s->format, &r, &g, &b);
      row[std::size_t(3 * x)] = r;
      row[std::size_t(3 * x + 1)] = g;
      row[std::size_t(3 * x + 2)] = b;
    }
    png_write_row(png, row.data());
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only at the close, so a failure here counts as a failed save.
  return std::fclose(out) == 0;
}

void displayFrameShown(SDL_Surface* back) {
  // Installed at the first frame; until then SIGUSR1 has its default action, which ends the
  // process.
  static Installer installer;
  const std::string request = path("/sim/screenshot.request");
  std::string name;
  // exchange clears the flag as it reads it, so several signals between two frames give one
  // picture. A request file is looked at afterwards and its name wins.
  if (g_pngRequested.exchange(0)) name = "screen.png";
  if (::access(request.c_str(), F_OK) == 0) {
    name = requestedName(request);
    ::unlink(request.c_str());
  }
  if (name.empty()) return;
  const std::string file = path("/sim/" + name);
  const std::string partial = file + ".part";
  // The picture takes its final name only when complete, so a reader never finds half a file, and
  // a failed save leaves an earlier picture untouched.
  if (displaySavePng(back, partial.c_str())) std::rename(partial.c_str(), file.c_str());
}

}  // namespace platform
