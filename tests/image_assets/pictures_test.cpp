// The built pictures, loaded the way the analyzer loads them (SDL_LoadBMP with
// colour key 255, IMG_Load for JPEG), and checked against the screen geometry.
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>

namespace {

const std::string kImg = std::string(IMAGE_DIR) + "/korvale/img/";

using Surface = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

Surface load(const std::string& name) {
  const std::string path = kImg + name;
  SDL_Surface* s = name.substr(name.size() - 4) == ".bmp" ? SDL_LoadBMP(path.c_str()) : IMG_Load(path.c_str());
  return Surface(s, SDL_FreeSurface);
}

Uint32 pixel(SDL_Surface* s, int x, int y) {
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: return *p;
    case 2: return *reinterpret_cast<const Uint16*>(p);
    case 3: return Uint32(p[0] | p[1] << 8 | p[2] << 16);
    default: return *reinterpret_cast<const Uint32*>(p);
  }
}

int brightness(SDL_Surface* s, int x, int y) {
  Uint8 r, g, b;
  SDL_GetRGB(pixel(s, x, y), s->format, &r, &g, &b);
  return r + g + b;
}

struct SizeCase {
  const char* name;
  int w, h;
};

TEST(Pictures, EveryPictureLoadsAtItsSize) {
  // Sizes the screen layout fixes; the others only have to load.
  const SizeCase cases[] = {
      {"base.bmp", 800, 480},          {"gage_base.bmp", 800, 480},       {"menu.bmp", 149, 480},
      {"boot_korvale.bmp", 800, 480},  {"boot_8b.bmp", 800, 480},         {"quandel.bmp", 800, 480},
      {"boot_zolt.bmp", 800, 480},     {"smith.bmp", 350, 350},           {"gauge.bmp", 290, 290},
      {"select_menu_KV.bmp", 635, 361}, {"select_menu_ZOLT.bmp", 635, 361}, {"marker_scene.bmp", 20, 172},
      {"button_push.bmp", 149, 75},    {"button_select3.bmp", 149, 75},   {"power_gage.bmp", 0, 0},
      {"mgsbox_common_scene.bmp", 0, 0}, {"mgsbox_error_scene.bmp", 0, 0}, {"mgsbox_input.bmp", 0, 0},
      {"mgsbox_save.bmp", 0, 0},       {"prgsbar_scene.bmp", 0, 0},       {"prgsbar_scene_china.bmp", 0, 0},
      {"1P-O.jpg", 499, 330},          {"1P-S.jpg", 499, 330},            {"1P-L.jpg", 499, 330},
      {"2P-LL.jpg", 499, 330},         {"2P-Thru.jpg", 499, 330},         {"PM_Guide.jpg", 0, 0},
      {"PM_Guide_ch.jpg", 0, 0},       {"PM_Fail.jpg", 0, 0},             {"PM_Fail_ch.jpg", 0, 0},
      {"../recovery/icontemp.png", 64, 64},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s = load(c.name);
    ASSERT_TRUE(s) << SDL_GetError();
    if (c.w) {
      EXPECT_EQ(s->w, c.w);
      EXPECT_EQ(s->h, c.h);
    }
  }
  for (int level = -30; level <= 10; ++level) {
    if (level > -20 && level < 0) continue;
    const std::string name = "PM_" + std::to_string(level) + "dBm.jpg";
    SCOPED_TRACE(name);
    Surface s = load(name);
    ASSERT_TRUE(s) << SDL_GetError();
    EXPECT_LE(90 + s->w, 645) << "stays inside the main panel";
    EXPECT_LE(150 + s->h, 450);
  }
}

TEST(Pictures, ProgressBoxHoldsTheBarAndItsTexts) {
  // The bar is filled at (14, 51), up to 228 x 27; the percentage is at (252, 59).
  for (const char* name : {"prgsbar_scene.bmp", "prgsbar_scene_china.bmp"}) {
    Surface s = load(name);
    ASSERT_TRUE(s);
    EXPECT_GE(s->w, 14 + 228 + 70);
    EXPECT_GE(s->h, 96 + 20);
  }
}

TEST(Pictures, ColourKeyMakesCornersTransparent) {
  // Pixel value 255 is the key: the corners of floating pictures carry it,
  // their middles do not.
  for (const char* name : {"button_push.bmp", "button_select3.bmp", "mgsbox_common_scene.bmp",
                           "mgsbox_error_scene.bmp", "mgsbox_input.bmp", "mgsbox_save.bmp", "prgsbar_scene.bmp"}) {
    SCOPED_TRACE(name);
    Surface s = load(name);
    ASSERT_TRUE(s);
    EXPECT_EQ(pixel(s.get(), 0, 0), 255u);
    EXPECT_EQ(pixel(s.get(), s->w - 1, s->h - 1), 255u);
    EXPECT_NE(pixel(s.get(), s->w / 2, s->h / 2), 255u);
  }
  // Full-screen backgrounds have no transparent pixel at all.
  for (const char* name : {"base.bmp", "gage_base.bmp", "menu.bmp", "boot_korvale.bmp"}) {
    SCOPED_TRACE(name);
    Surface s = load(name);
    ASSERT_TRUE(s);
    int keyed = 0;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) keyed += pixel(s.get(), x, y) == 255;
    EXPECT_EQ(keyed, 0);
  }
}

TEST(Pictures, GraticuleMatchesTheChartRectangle) {
  // Chart x 141, y 58, w 499, h 330: data columns x = 141 + i * 49.9, rows y = 58 + 33 i.
  Surface s = load("base.bmp");
  ASSERT_TRUE(s);
  const int x0 = 141, y0 = 58, w = 499, h = 330;
  for (int i = 0; i <= 10; ++i) {
    const int x = x0 + int(std::lround(i * w / 10.0));
    const int y = y0 + i * h / 10;
    int litColumn = 0, litRow = 0;
    for (int k = 1; k < h; ++k) litColumn += brightness(s.get(), x, y0 + k) > 0;
    for (int k = 1; k < w; ++k) litRow += brightness(s.get(), x0 + k, y) > 0;
    EXPECT_GT(litColumn, h / 3) << "division line x " << x;
    EXPECT_GT(litRow, w / 3) << "division line y " << y;
  }
  // Between the lines the chart is black.
  for (int i = 0; i < 10; ++i) {
    const int x = x0 + int(std::lround((i + 0.5) * w / 10.0));
    const int y = y0 + int((i + 0.5) * h / 10);
    EXPECT_EQ(brightness(s.get(), x, y), 0) << x << "," << y;
  }
  // Outside the rectangle's border the panel is not black.
  EXPECT_GT(brightness(s.get(), x0 - 3, y0 + 100), 0);
  EXPECT_GT(brightness(s.get(), x0 + w + 3, y0 + 100), 0);
}

TEST(Pictures, SmithGridFollowsTheImpedanceMapping) {
  // Gamma = (z - 1) / (z + 1) on the circle of radius 168 around (427, 231);
  // the picture sits at (250, 56). Points of constant r or x lie on grid lines.
  Surface s = load("smith.bmp");
  ASSERT_TRUE(s);
  auto screen = [](std::complex<double> z) {
    const std::complex<double> g = (z - 1.0) / (z + 1.0);
    return std::make_pair(427 + 168 * g.real() - 250, 231 - 168 * g.imag() - 56);
  };
  auto litNear = [&](double x, double y) {
    int best = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) best = std::max(best, brightness(s.get(), int(x) + dx, int(y) + dy));
    return best > 120;
  };
  for (double r : {0.2, 0.5, 1.0, 2.0, 4.0})
    for (double x : {-3.0, -0.7, 0.3, 1.5}) {
      const auto p = screen({r, x});
      EXPECT_TRUE(litNear(p.first, p.second)) << "r " << r << " x " << x;
    }
  for (double x : {0.2, 0.5, 1.0, 2.0, -0.5, -1.0, -2.0})
    for (double r : {0.1, 0.7, 3.0}) {
      const auto p = screen({r, x});
      EXPECT_TRUE(litNear(p.first, p.second)) << "x " << x << " r " << r;
    }
  // A point between grid lines (r 0.7, x 0.35) stays dark.
  const auto p = screen({0.7, 0.35});
  EXPECT_LT(brightness(s.get(), int(p.first), int(p.second)), 60);
}

}  // namespace
