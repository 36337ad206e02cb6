// A thin layer over SDL_gfx: colours arrive as RGB565 pixels and are handed
// to the library as RGBA; SDL_gfx clips to the surface's clip rectangle.
#include "draw.h"

#include <SDL_gfxPrimitives.h>

#include <algorithm>

namespace {

Uint32 rgba(std::uint32_t pixel565) {
  const Uint32 r5 = (pixel565 >> 11) & 0x1F, g6 = (pixel565 >> 5) & 0x3F, b5 = pixel565 & 0x1F;
  // The top bits are repeated in the low ones so that full scale stays full scale: 31 becomes 248
  // | 7 = 255, and 16 becomes 128 | 4 = 132. Red 0xF800 thus gives 0xFF0000FF, opaque.
  const Uint32 r = r5 << 3 | r5 >> 2, g = g6 << 2 | g6 >> 4, b = b5 << 3 | b5 >> 2;
  return r << 24 | g << 16 | b << 8 | 0xFF;
}

// The stored value of an RGB565 colour on a 32-bit surface.
Uint32 mapped32(const SDL_Surface* s, std::uint32_t pixel565) {
  const Uint32 c = rgba(pixel565);
  // SDL_MapRGB places the channels by the surface's own masks, so the 32-bit layout is not
  // assumed.
  return SDL_MapRGB(s->format, Uint8(c >> 24), Uint8(c >> 16), Uint8(c >> 8));
}

}  // namespace

// Coordinates are narrowed to 16 bits for SDL_gfx, so they must fit -32768 to 32767. The two
// unnamed arguments are ignored here and in the other shapes.
void SDL_drawLine_TG(SDL_Surface* s, int x1, int y1, int x2, int y2, std::uint32_t colour, int, int) {
  if (s) lineColor(s, Sint16(x1), Sint16(y1), Sint16(x2), Sint16(y2), rgba(colour));
}

void SDL_drawCircle_TG(SDL_Surface* s, int cx, int cy, int r, std::uint32_t colour, int, int) {
  if (s) circleColor(s, Sint16(cx), Sint16(cy), Sint16(r), rgba(colour));
}

void SDL_drawTriangle_TG(SDL_Surface* s, int x1, int y1, int x2, int y2, int x3, int y3,
                         std::uint32_t colour, int, int) {
  if (s) trigonColor(s, Sint16(x1), Sint16(y1), Sint16(x2), Sint16(y2), Sint16(x3), Sint16(y3), rgba(colour));
}

// Text is drawn pixel by pixel: written directly, with the bounds check the library would do.
void SDL_putPixel(SDL_Surface* s, int x, int y, std::uint32_t colour) {
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return;
  const SDL_Rect& clip = s->clip_rect;
  // The right and bottom edges are exclusive: a clip with x 10 and w 5 admits columns 10 to 14.
  if (x < clip.x || y < clip.y || x >= clip.x + clip.w || y >= clip.y + clip.h) return;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) < 0) return;
  // The pitch counts bytes, so the row is found on a byte pointer before the cast to the pixel
  // type.
  auto* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
  switch (s->format->BytesPerPixel) {
    case 2:
      // A 16-bit surface takes the RGB565 value unchanged.
      reinterpret_cast<Uint16*>(row)[x] = Uint16(colour);
      break;
    case 4:
      reinterpret_cast<Uint32*>(row)[x] = mapped32(s, colour);
      break;
    default:
      break;
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

SurfaceSpans::SurfaceSpans(SDL_Surface* s) {
  if (!s || (s->format->BytesPerPixel != 2 && s->format->BytesPerPixel != 4)) return;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) < 0) return;
  // Set only once the format fits and any needed lock is held; until then it stays null, which
  // turns setColour and fill into no-ops. The clip edges below are copied once, so a later change
  // of the clip rectangle does not reach this writer.
  surface_ = s;
  locked_ = SDL_MUSTLOCK(s);
  const SDL_Rect& clip = s->clip_rect;
  left_ = clip.x;
  top_ = clip.y;
  right_ = clip.x + clip.w;
  bottom_ = clip.y + clip.h;
}

SurfaceSpans::~SurfaceSpans() {
  // SDL forbids blitting a locked surface, so the writer has to go out of scope before the surface
  // is blitted.
  if (locked_) SDL_UnlockSurface(surface_);
}

void SurfaceSpans::setColour(std::uint32_t colour) {
  if (!surface_) return;
  // Converted once per colour, so fill only stores the ready value; before the first call that
  // value is 0.
  pixel_ = surface_->format->BytesPerPixel == 2 ? Uint16(colour) : mapped32(surface_, colour);
}

void SurfaceSpans::fill(int x, int y, int length) {
  if (!surface_ || y < top_ || y >= bottom_) return;
  // With a clip from 10 to 20, x 5 and length 8 leave columns 10 to 12. A run outside the clip, or
  // a length of zero or less, gives from >= to and draws nothing.
  const int from = std::max(x, left_), to = std::min(x + length, right_);
  if (from >= to) return;
  auto* row = static_cast<Uint8*>(surface_->pixels) + y * surface_->pitch;
  if (surface_->format->BytesPerPixel == 2) {
    auto* pixels = reinterpret_cast<Uint16*>(row);
    std::fill(pixels + from, pixels + to, Uint16(pixel_));
  } else {
    auto* pixels = reinterpret_cast<Uint32*>(row);
    std::fill(pixels + from, pixels + to, pixel_);
  }
}
