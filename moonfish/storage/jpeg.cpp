/*
 * Saves an SDL surface as a JPEG file and finds the newest JPEG of a folder. screenSave checks the
 * surface and the room in SCREEN_FOLDER before it opens the target, then feeds libjpeg row by row
 * through rowToRgb. The room check and screenNewestFile share listJpegs, so both count the same
 * files. Instrument paths go through platform::path before they reach the file system.
 */
#include "storage/jpeg.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "display/ui.h"
#include "platform/paths.h"

namespace {

constexpr const char* kExtension = ".jpg";

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The leading-dot test drops ".", ".." and hidden names; the extension may stand anywhere in the
// rest.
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
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.emplace_back(st.st_mtime, entry->d_name);
  }
  closedir(dir);
  return files;
}

// One row of the surface as RGB bytes.
void rowToRgb(const SDL_Surface* s, int y, std::vector<JSAMPLE>& rgb) {
  const auto* row = static_cast<const std::uint8_t*>(s->pixels) + std::size_t(y) * std::size_t(s->pitch);
  for (int x = 0; x < s->w; ++x) {
    JSAMPLE* out = &rgb[std::size_t(x) * 3];
    // RGB565 with the low byte first. The low bits stay zero, so white 0xFFFF becomes F8 FC F8;
    // the cast cuts low << 3 back to eight bits.
    if (s->format->BytesPerPixel == 2) {
      const std::uint8_t low = row[2 * x], high = row[2 * x + 1];
      out[0] = JSAMPLE(high & 0xF8);
      out[1] = JSAMPLE(((high << 8 | low) & 0x07E0) >> 3);
      out[2] = JSAMPLE(low << 3);
    } else {
      std::memcpy(out, row + std::size_t(x) * s->format->BytesPerPixel, 3);
    }
  }
}

}  // namespace

int screenSave(SDL_Surface* surface, const std::string& instrumentPath, int quality) {
  if (!surface || (surface->format->BytesPerPixel != 2 && surface->format->BytesPerPixel != 4)) return 0;
  // rfind from position 0 is a prefix test, so the limit binds only paths that start with
  // SCREEN_FOLDER.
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
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // The error manager comes first because jpeg_create_compress can already report through it.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, out.get());
  cinfo.image_width = JDIMENSION(surface->w);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, and they set a quality of their own, so
  // jpeg_set_quality has to follow.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<JSAMPLE> rgb(std::size_t(surface->w) * 3);
  SDL_LockSurface(surface);
  for (int y = 0; y < height; ++y) {
    rowToRgb(surface, y, rgb);
    JSAMPROW row = rgb.data();
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  SDL_UnlockSurface(surface);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // The stream must outlive the compressor, which writes its last bytes in jpeg_finish_compress;
  // `out` closes it after this result is taken.
  return std::fflush(out.get()) == 0 ? 1 : 0;
}

std::string screenNewestFile(const std::string& instrumentFolder) {
  auto files = listJpegs(platform::path(instrumentFolder));
  if (files.empty()) return "";
  std::pair<time_t, std::string> newest = files.front();
  // Times are whole seconds, so pictures of the same second are ranked by name: "b.jpg" wins over
  // "a.jpg".
  for (const auto& f : files)
    if (f.first > newest.first || (f.first == newest.first && f.second > newest.second)) newest = f;
  return newest.second;
}
