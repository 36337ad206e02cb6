// Screenshots: the back surface as a baseline JPEG, within the internal
// folder's limit, and the newest saved picture for the viewer.
#include "display/jpeg.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "jpegwrite.h"

#include "display/ui.h"
#include "platform/paths.h"

namespace {

// Saves a surface as a JPEG file and finds the newest JPEG in a folder. Saving checks the pixel
// size and the folder limit before a file is created, then gives the encoder a callback that
// converts one row at a time while the surface stays locked. The same folder scan serves the limit
// and the search for the newest file. No state is kept between calls.
constexpr const char* kExtension = ".jpg";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

bool isJpegName(const char* name) { return name[0] != '.' && std::strstr(name, kExtension) != nullptr; }

// Regular ".jpg" files of a folder with their modification times.
std::vector<std::pair<time_t, std::string>> listJpegs(const std::string& folder) {
  std::vector<std::pair<time_t, std::string>> files;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return files;
  while (const dirent* entry = readdir(dir)) {
    if (!isJpegName(entry->d_name)) continue;
    struct stat st {};
    const std::string full = folder + "/" + entry->d_name;
    // readdir gives a bare name, so stat needs the joined path; an entry whose stat fails is left
    // out, as is a folder with a matching name.
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.emplace_back(st.st_mtime, entry->d_name);
  }
  closedir(dir);
  return files;
}

// One row of the surface as RGB bytes.
void rowToRgb(const SDL_Surface* s, int y, std::uint8_t* rgb) {
  // Rows lie pitch bytes apart, which can be more than the width times the pixel size.
  const auto* row = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
  const int bytes = s->format->BytesPerPixel;
  for (int x = 0; x < s->w; ++x) {
    std::uint32_t pixel = 0;
    if (bytes == 2) {
      std::uint16_t p16;
      std::memcpy(&p16, row + 2 * x, 2);
      pixel = p16;
    } else {
      std::memcpy(&pixel, row + 4 * x, 4);
    }
    std::uint8_t* out = rgb + std::size_t(x) * 3;
    SDL_GetRGB(pixel, s->format, &out[0], &out[1], &out[2]);
  }
}

}  // namespace

int screenSave(SDL_Surface* surface, const std::string& instrumentPath, int quality) {
  if (!surface || (surface->format->BytesPerPixel != 2 && surface->format->BytesPerPixel != 4)) return 0;
  // rfind at position 0 is a prefix test, so other folders have no limit. With 100 pictures
  // already in the internal folder the save is refused before a file is created.
  if (instrumentPath.rfind(SCREEN_FOLDER, 0) == 0 &&
      listJpegs(platform::path(SCREEN_FOLDER)).size() >= std::size_t(SCREEN_MAX_INTERNAL))
    return 0;
  const std::string file = platform::path(instrumentPath);
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
  if (!out) {
    std::fprintf(stderr, "can't open %s\n", file.c_str());
    return 0;
  }
  const int height = surface->h < UI_SCREEN_H ? surface->h : UI_SCREEN_H;
  SDL_LockSurface(surface);
  const bool ok = jpegWrite(out.get(), surface->w, height, quality,
                            [surface](int y, std::uint8_t* rgb) { rowToRgb(surface, y, rgb); });
  SDL_UnlockSurface(surface);
  if (!ok) {
    out.reset();
    std::remove(file.c_str());  // no half-written picture is left behind
  }
  return ok ? 1 : 0;
}

std::string screenNewestFile(const std::string& instrumentFolder) {
  auto files = listJpegs(platform::path(instrumentFolder));
  if (files.empty()) return "";
  std::pair<time_t, std::string> newest = files.front();
  // Equal times are settled by the greater name, so the result does not depend on directory order.
  for (const auto& f : files)
    if (f.first > newest.first || (f.first == newest.first && f.second > newest.second)) newest = f;
  return newest.second;
}
