/*
 * Rasterises shapes and text into a row-major array of RGB pixels and encodes it as BMP, JPEG or
 * PNG. Lines, circles, arcs and polygons give shade a bounding box and a coverage function; it
 * samples pixel centres and passes the result to blend. Hard-edged shapes go through set instead.
 * Both drop coordinates outside the picture, so shapes may hang over its edges. Painting is
 * immediate: later calls cover earlier ones, so callers draw from back to front.
 */
#include "canvas.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/bytes.h"
#include "jpegwrite.h"

namespace pic {
namespace {

constexpr double kPi = 3.14159265358979323846;

double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// Signed distance to a rounded rectangle (negative inside).
double roundRectDistance(double px, double py, double x, double y, double w, double h, double r) {
  const double cx = x + w / 2, cy = y + h / 2;
  // Symmetry folds the point into one quadrant, measured from the corner arc's centre. For a 10 x
  // 10 box at the origin with r = 2, point (10, 5) gives qx = 2, qy = -3 and distance 2 + 0 - 2 =
  // 0: on the edge.
  const double qx = std::fabs(px - cx) - (w / 2 - r), qy = std::fabs(py - cy) - (h / 2 - r);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - r;
}

double segmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double len2 = dx * dx + dy * dy;
  // Clamping t makes points beyond an end measure to that end, which gives lines round caps. A
  // zero-length segment uses t = 0 and becomes a dot.
  const double t = len2 > 0 ? clamp01(((px - x0) * dx + (py - y0) * dy) / len2) : 0;
  return std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
}

std::vector<std::uint32_t> decodeUtf8(const std::string& s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many continuation bytes follow, each adding six bits. C3 A9 has one:
    // 3 << 6 | 0x29 = 0xE9. The size test below stops a sequence cut short by the end of the
    // string.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : 3;
    std::uint32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    ++i;
    for (; extra > 0 && i < s.size(); --extra, ++i) cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
    out.push_back(cp);
  }
  return out;
}

}  // namespace

Rgb mix(Rgb a, Rgb b, double t) {
  t = clamp01(t);
  // The difference is taken as int, so it may be negative. With t clamped the result stays between
  // p and q and fits a byte: 10 to 20 at 0.25 is 12.5, rounded to 13.
  auto m = [t](std::uint8_t p, std::uint8_t q) { return std::uint8_t(std::lround(p + (q - p) * t)); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

Font::Font(const std::string& source) {
  if (FT_Init_FreeType(&lib_) != 0) return;
  const auto hash = source.find('#');
  // Without a '#', hash is npos and substr returns the whole string.
  const std::string path = source.substr(0, hash);
  const std::string family = hash == std::string::npos ? "" : source.substr(hash + 1);
  // Tries face indexes upwards until one fails to open. An empty family accepts the first face;
  // rejected faces are released at once. If none matches, face_ stays null and ok() is false.
  for (long i = 0; i < 32; ++i) {
    FT_Face f = nullptr;
    if (FT_New_Face(lib_, path.c_str(), i, &f) != 0) break;
    if (family.empty() || (f->family_name && family == f->family_name)) {
      face_ = f;
      break;
    }
    FT_Done_Face(f);
  }
}

Font::~Font() {
  // The face goes first, because closing the library also destroys the faces it still holds.
  if (face_) FT_Done_Face(face_);
  if (lib_) FT_Done_FreeType(lib_);
}

Canvas::Canvas(int w, int h, Rgb fill) : w_(w), h_(h), px_(std::size_t(w) * std::size_t(h), fill) {}

void Canvas::set(int x, int y, Rgb c) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
  px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)] = c;
}

void Canvas::blend(int x, int y, Rgb c, double alpha) {
  if (x < 0 || y < 0 || x >= w_ || y >= h_ || alpha <= 0) return;
  Rgb& p = px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)];
  p = mix(p, c, alpha);
}

template <typename Coverage>
void Canvas::shade(double x0, double y0, double x1, double y1, Rgb c, Coverage coverage) {
  // The extra pixel on each side leaves room for the soft edge, and the clamping keeps the loops
  // inside the picture.
  const int xa = std::max(0, int(std::floor(x0)) - 1), xb = std::min(w_ - 1, int(std::ceil(x1)) + 1);
  const int ya = std::max(0, int(std::floor(y0)) - 1), yb = std::min(h_ - 1, int(std::ceil(y1)) + 1);
  for (int y = ya; y <= yb; ++y)
    for (int x = xa; x <= xb; ++x) blend(x, y, c, coverage(x + 0.5, y + 0.5));
}

void Canvas::fillRect(int x, int y, int w, int h, Rgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) set(i, j, c);
}

void Canvas::gradientRect(int x, int y, int w, int h, Rgb top, Rgb bottom) {
  // Dividing by h - 1 lets the last row reach bottom exactly: h = 5 gives 0, 0.25, 0.5, 0.75, 1. A
  // single row takes top.
  for (int j = 0; j < h; ++j) fillRect(x, y + j, w, 1, mix(top, bottom, h > 1 ? double(j) / (h - 1) : 0));
}

void Canvas::roundRect(double x, double y, double w, double h, double r, Rgb c, bool aa) {
  roundGradient(x, y, w, h, r, c, c, aa);
}

void Canvas::roundGradient(double x, double y, double w, double h, double r, Rgb top, Rgb bottom, bool aa) {
  const int xa = std::max(0, int(std::floor(x))), xb = std::min(w_ - 1, int(std::ceil(x + w)));
  const int ya = std::max(0, int(std::floor(y))), yb = std::min(h_ - 1, int(std::ceil(y + h)));
  for (int j = ya; j <= yb; ++j) {
    const Rgb c = mix(top, bottom, h > 1 ? (j - y) / (h - 1) : 0);
    for (int i = xa; i <= xb; ++i) {
      const double d = roundRectDistance(i + 0.5, j + 0.5, x, y, w, h, r);
      // Coverage falls from 1 to 0 over one pixel across the edge: d = -0.5 gives 1, d = 0 gives
      // 0.5. The hard-edged branch creates no mixed colours, so untouched key pixels around the
      // shape still match the key exactly.
      if (aa) blend(i, j, c, clamp01(0.5 - d));
      else if (d <= 0) set(i, j, c);
    }
  }
}

void Canvas::frameRect(int x, int y, int w, int h, Rgb c) {
  fillRect(x, y, w, 1, c);
  fillRect(x, y + h - 1, w, 1, c);
  fillRect(x, y, 1, h, c);
  fillRect(x + w - 1, y, 1, h, c);
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, Rgb c) {
  const double half = width / 2;
  shade(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half, c,
        [&](double px, double py) { return clamp01(half + 0.5 - segmentDistance(px, py, x0, y0, x1, y1)); });
}

void Canvas::dottedLine(int x0, int y0, int x1, int y1, int on, int off, Rgb c) {
  const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  for (int k = 0; k <= n; ++k) {
    // With on = 2 and off = 2, steps 0 and 1 are drawn, 2 and 3 skipped. The sum must not be zero.
    if (k % (on + off) >= on) continue;
    set(x0 + (x1 > x0 ? k : x1 < x0 ? -k : 0), y0 + (y1 > y0 ? k : y1 < y0 ? -k : 0), c);
  }
}

void Canvas::disc(double cx, double cy, double r, Rgb c) {
  shade(cx - r, cy - r, cx + r, cy + r, c,
        [&](double px, double py) { return clamp01(r + 0.5 - std::hypot(px - cx, py - cy)); });
}

void Canvas::ring(double cx, double cy, double r, double width, Rgb c) {
  // r is the middle of the stroke, so the outer edge is r + width / 2 and this box has room to
  // spare.
  const double o = r + width;
  shade(cx - o, cy - o, cx + o, cy + o, c, [&](double px, double py) {
    return clamp01(width / 2 + 0.5 - std::fabs(std::hypot(px - cx, py - cy) - r));
  });
}

void Canvas::ringInside(double cx, double cy, double r, double width, double kx, double ky, double kr, Rgb c) {
  const double o = r + width;
  // Only the overlap of both circles' boxes is visited, which saves much work when the ring is far
  // larger than the clip. Boxes that do not meet leave the loops empty.
  shade(std::max(cx - o, kx - kr), std::max(cy - o, ky - kr), std::min(cx + o, kx + kr), std::min(cy + o, ky + kr),
        c, [&](double px, double py) {
          const double inRing = clamp01(width / 2 + 0.5 - std::fabs(std::hypot(px - cx, py - cy) - r));
          const double inClip = clamp01(kr + 0.5 - std::hypot(px - kx, py - ky));
          return inRing * inClip;
        });
}

void Canvas::arc(double cx, double cy, double r, double width, double fromDeg, double toDeg, Rgb c) {
  const double o = r + width;
  const double lo = std::min(fromDeg, toDeg), hi = std::max(fromDeg, toDeg);
  shade(cx - o, cy - o, cx + o, cy + o, c, [&](double px, double py) {
    // cy - py turns the downward pixel axis into upward angles. The loops then shift the angle by
    // full turns into the range: for -30 to 210, -170 becomes 190 and is drawn, while -135 becomes
    // 225 and is rejected.
    double a = std::atan2(cy - py, px - cx) * 180 / kPi;
    while (a < lo) a += 360;
    while (a > hi + 1e-9 && a - 360 >= lo) a -= 360;
    if (a > hi) return 0.0;
    return clamp01(width / 2 + 0.5 - std::fabs(std::hypot(px - cx, py - cy) - r));
  });
}

void Canvas::polygon(const std::vector<double>& xy, Rgb c) {
  const std::size_t n = xy.size() / 2;
  if (n < 3) return;
  double x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
  for (std::size_t i = 1; i < n; ++i) {
    x0 = std::min(x0, xy[2 * i]), x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]), y1 = std::max(y1, xy[2 * i + 1]);
  }
  auto inside = [&](double px, double py) {
    bool in = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
      const double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
      // Even-odd rule: each edge crossed to the right of the point flips the state. The first test
      // also skips horizontal edges, so yj - yi is never zero in the division.
      if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  // 4 x 4 samples per pixel.
  shade(x0, y0, x1, y1, c, [&](double px, double py) {
    // Samples lie at -0.375, -0.125, 0.125 and 0.375 from the pixel centre on both axes; 8 hits of
    // 16 give half coverage.
    int hits = 0;
    for (int sy = 0; sy < 4; ++sy)
      for (int sx = 0; sx < 4; ++sx) hits += inside(px - 0.375 + 0.25 * sx, py - 0.375 + 0.25 * sy);
    return hits / 16.0;
  });
}

int Canvas::textWidth(const Font& font, int px, const std::string& utf8) {
  if (!font.ok()) return 0;
  FT_Face f = font.face();
  FT_Set_Pixel_Sizes(f, 0, FT_UInt(px));
  long pen = 0;
  for (std::uint32_t ch : decodeUtf8(utf8)) {
    if (FT_Load_Char(f, ch, FT_LOAD_DEFAULT) == 0) pen += f->glyph->advance.x;
  }
  // Advances are in 1/64 pixel; adding 32 rounds to nearest, so 672 (10.5 pixels) gives 11.
  return int((pen + 32) >> 6);
}

int Canvas::text(const Font& font, int px, double x, double y, const std::string& utf8, Rgb c, Align align) {
  if (!font.ok()) return 0;
  const int width = textWidth(font, px, utf8);
  if (align == Align::Centre) x -= width / 2.0;
  if (align == Align::Right) x -= width;
  FT_Face f = font.face();
  FT_Set_Pixel_Sizes(f, 0, FT_UInt(px));
  // y is the top of the line, so the baseline lies one ascender lower, rounded up to whole pixels.
  const int baseline = int(std::lround(y)) + int((f->size->metrics.ascender + 63) >> 6);
  // The pen keeps 1/64 pixel fractions, so rounding errors do not add up along the string.
  long pen = long(std::lround(x * 64));
  for (std::uint32_t ch : decodeUtf8(utf8)) {
    if (FT_Load_Char(f, ch, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) continue;
    const FT_GlyphSlot g = f->glyph;
    const int ox = int(pen >> 6) + g->bitmap_left, oy = baseline - g->bitmap_top;
    // Glyph bytes act as coverage from 0 to 255. Rows are pitch bytes apart, which can differ from
    // the width.
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned k = 0; k < g->bitmap.width; ++k)
        blend(ox + int(k), oy + int(r), c, g->bitmap.buffer[std::ptrdiff_t(r) * g->bitmap.pitch + k] / 255.0);
    pen += g->advance.x;
  }
  return width;
}

bool Canvas::saveBmp(const std::string& path) const {
  // BMP rows are padded to a multiple of four bytes: five pixels need 15 bytes and take 16. The
  // zero-filled buffer supplies the padding.
  const std::size_t stride = (std::size_t(w_) * 3 + 3) & ~std::size_t(3);
  const std::size_t imageSize = stride * std::size_t(h_);
  std::vector<std::uint8_t> file(54 + imageSize, 0);
  std::uint8_t* p = file.data();
  p[0] = 'B';
  p[1] = 'M';
  bytes::putU32(p, 2, std::uint32_t(file.size()));
  bytes::putU32(p, 10, 54);
  bytes::putU32(p, 14, 40);
  bytes::putI32(p, 18, w_);
  bytes::putI32(p, 22, h_);  // bottom-up rows
  bytes::putU16(p, 26, 1);
  bytes::putU16(p, 28, 24);
  bytes::putU32(p, 34, std::uint32_t(imageSize));
  bytes::putU32(p, 38, 2835);
  bytes::putU32(p, 42, 2835);
  for (int y = 0; y < h_; ++y) {
    // The positive height in the header means bottom-up storage, so row 0 goes last.
    std::uint8_t* row = p + 54 + stride * std::size_t(h_ - 1 - y);
    for (int x = 0; x < w_; ++x) {
      const Rgb c = at(x, y);
      row[3 * x] = c.b;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.r;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return bool(out);
}

bool Canvas::saveJpeg(const std::string& path, int quality) const {
  // The deleter closes the file on every return path.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!out) return false;
  return jpegWrite(out.get(), w_, h_, quality, [this](int y, std::uint8_t* rgb) {
    for (int x = 0; x < w_; ++x) {
      const Rgb c = at(x, y);
      rgb[3 * x] = c.r;
      rgb[3 * x + 1] = c.g;
      rgb[3 * x + 2] = c.b;
    }
  });
}

bool Canvas::savePng(const std::string& path) const {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = png_uint_32(w_);
  image.height = png_uint_32(h_);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb;
  rgb.reserve(px_.size() * 3);
  for (const Rgb& c : px_) rgb.insert(rgb.end(), {c.r, c.g, c.b});
  // The row stride of 0 tells libpng that rows are tightly packed, as the loop above builds them.
  const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

}  // namespace pic
