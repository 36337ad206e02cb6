// A small anti-aliased RGB canvas for drawing the instrument's pictures,
// written out as 24-bit BMP (SDL_LoadBMP), baseline JPEG (IMG_Load) or PNG.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pic {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// The analyzer loads bitmaps with colour key 255, which in a 24-bit BMP is
// pure blue: pixels of this colour are transparent.
constexpr Rgb kKey{0, 0, 255};

Rgb mix(Rgb a, Rgb b, double t);  // a at t = 0, b at t = 1

enum class Align { Left, Centre, Right };

class Font {
 public:
  // "path#Family" picks a face inside a collection.
  explicit Font(const std::string& source);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  bool ok() const { return face_ != nullptr; }
  FT_Face face() const { return face_; }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

class Canvas {
 public:
  Canvas(int w, int h, Rgb fill);
  int width() const { return w_; }
  int height() const { return h_; }
  Rgb at(int x, int y) const { return px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)]; }
  void set(int x, int y, Rgb c);
  void blend(int x, int y, Rgb c, double alpha);

  void fillRect(int x, int y, int w, int h, Rgb c);
  void gradientRect(int x, int y, int w, int h, Rgb top, Rgb bottom);
  // Rounded rectangle; aa false keeps hard edges (needed against the colour key).
  void roundRect(double x, double y, double w, double h, double radius, Rgb c, bool aa = true);
  void roundGradient(double x, double y, double w, double h, double radius, Rgb top, Rgb bottom,
                     bool aa = true);
  void frameRect(int x, int y, int w, int h, Rgb c);
  void line(double x0, double y0, double x1, double y1, double width, Rgb c);
  void dottedLine(int x0, int y0, int x1, int y1, int on, int off, Rgb c);  // axis-parallel
  void disc(double cx, double cy, double r, Rgb c);
  void ring(double cx, double cy, double r, double width, Rgb c);
  // Ring clipped to the inside of a second circle (Smith chart arcs).
  void ringInside(double cx, double cy, double r, double width, double clipX, double clipY,
                  double clipR, Rgb c);
  // Arc of a ring between two angles (degrees, counter-clockwise from +x, y up).
  void arc(double cx, double cy, double r, double width, double fromDeg, double toDeg, Rgb c);
  void polygon(const std::vector<double>& xy, Rgb c);

  // Text with its top-left corner (Left), centre or right end at x; y is the
  // top of the line box. Returns the advance width.
  int text(const Font& font, int px, double x, double y, const std::string& utf8, Rgb c,
           Align align = Align::Left);
  static int textWidth(const Font& font, int px, const std::string& utf8);

  bool saveBmp(const std::string& path) const;
  bool saveJpeg(const std::string& path, int quality) const;
  bool savePng(const std::string& path) const;

 private:
  template <typename Coverage>
  void shade(double x0, double y0, double x1, double y1, Rgb c, Coverage coverage);

  int w_, h_;
  std::vector<Rgb> px_;
};

}  // namespace pic
