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
