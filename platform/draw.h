// The platform drawing calls every drawing module uses: lines, circles,
// triangles and single pixels on an SDL surface, in an RGB565 colour.
// Coordinates outside the surface are ignored; no other surface state changes.
//
// Threads: the thread drawing on the surface (the main loop). The same on
// both builds (SDL_gfx); nothing is returned, a null surface draws nothing.
#pragma once

#include <SDL.h>

#include <cstdint>

void SDL_drawLine_TG(SDL_Surface* surface, int x1, int y1, int x2, int y2, std::uint32_t colour, int, int);
void SDL_drawCircle_TG(SDL_Surface* surface, int cx, int cy, int r, std::uint32_t colour, int, int);
void SDL_drawTriangle_TG(SDL_Surface* surface, int x1, int y1, int x2, int y2, int x3, int y3,
                         std::uint32_t colour, int, int);
void SDL_putPixel(SDL_Surface* surface, int x, int y, std::uint32_t colour);

// Horizontal runs of one colour written straight into a surface: locked once
// for the writer's life, each run clipped to the clip rectangle (which lies
// within the surface), the same pixels SDL_putPixel would write.
class SurfaceSpans {
 public:
  explicit SurfaceSpans(SDL_Surface* surface);
  ~SurfaceSpans();
  SurfaceSpans(const SurfaceSpans&) = delete;
  SurfaceSpans& operator=(const SurfaceSpans&) = delete;
  void setColour(std::uint32_t colour);
  void fill(int x, int y, int length);

 private:
  SDL_Surface* surface_ = nullptr;
  bool locked_ = false;
  Uint32 pixel_ = 0;
  int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
};
