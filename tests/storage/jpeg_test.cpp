// Screenshots as JPEG: what is written decodes back to the screen, and a
// write that fails (a full disk) reports it and leaves the program running.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "display/ui.h"
#include "jpegwrite.h"
#include "display/jpeg.h"
#include "support/testroot.h"

namespace {

using Surface = std::unique_ptr<SDL_Surface, void (*)(SDL_Surface*)>;

// A 16-bit screen with four coloured quarters.
Surface quarters() {
  // The masks give five bits to red, six to green and five to blue, with no alpha.
  Surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, UI_SCREEN_W, UI_SCREEN_H, 16, 0xF800, 0x07E0, 0x001F, 0),
            SDL_FreeSurface);
  const std::uint32_t colours[4] = {SDL_MapRGB(s->format, 255, 0, 0), SDL_MapRGB(s->format, 0, 255, 0),
                                    SDL_MapRGB(s->format, 0, 0, 255), SDL_MapRGB(s->format, 255, 255, 255)};
  for (int q = 0; q < 4; ++q) {
    // q % 2 picks the column and q / 2 the row, so q = 3 lands at (400, 240).
    SDL_Rect r{Sint16((q % 2) * 400), Sint16((q / 2) * 240), 400, 240};
    SDL_FillRect(s.get(), &r, colours[q]);
  }
  return s;
}

TEST(Jpeg, ScreenshotDecodesBackToTheScreen) {
  TestRoot root;
  Surface screen = quarters();
  ASSERT_EQ(screenSave(screen.get(), "/korvale/save/screen/quarters.jpg", SCREEN_JPEG_QUALITY), 1);
  Surface back(IMG_Load(root.at("/korvale/save/screen/quarters.jpg").c_str()), SDL_FreeSurface);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->w, UI_SCREEN_W);
  EXPECT_EQ(back->h, UI_SCREEN_H);
  // Each probe sits in the middle of its quarter, away from the edges where JPEG smears
  // neighbouring colours.
  const struct {
    int x, y;
    std::uint8_t r, g, b;
  } probes[] = {{200, 120, 255, 0, 0}, {600, 120, 0, 255, 0}, {200, 360, 0, 0, 255}, {600, 360, 255, 255, 255}};
  SDL_LockSurface(back.get());
  for (const auto& p : probes) {
    const auto* px = static_cast<const std::uint8_t*>(back->pixels) + p.y * back->pitch +
                     p.x * back->format->BytesPerPixel;
    // The decoded surface may have fewer than four bytes per pixel, so the copy takes only that
    // many and the rest must already be zero.
    std::uint32_t value = 0;
    std::memcpy(&value, px, back->format->BytesPerPixel);
    std::uint8_t r, g, b;
    SDL_GetRGB(value, back->format, &r, &g, &b);
    // JPEG is lossy, so each channel may be off by up to 12.
    EXPECT_NEAR(r, p.r, 12) << p.x << "," << p.y;
    EXPECT_NEAR(g, p.g, 12) << p.x << "," << p.y;
    EXPECT_NEAR(b, p.b, 12) << p.x << "," << p.y;
  }
  SDL_UnlockSurface(back.get());
}

TEST(Jpeg, FullDiskFailsTheWriteNotTheProgram) {
  // On Linux, writes to /dev/full fail with a "no space" error although opening it succeeds.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> full(std::fopen("/dev/full", "wb"), std::fclose);
  ASSERT_TRUE(full);
  const bool ok = jpegWrite(full.get(), 640, 480, 85, [](int, std::uint8_t* rgb) {
    // Random pixels compress badly, so the output is too large to wait unnoticed in the stdio
    // buffer.
    for (int i = 0; i < 640 * 3; ++i) rgb[i] = std::uint8_t(std::rand());
  });
  EXPECT_FALSE(ok);
}

}  // namespace
