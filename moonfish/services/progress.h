// The progress box of long operations, with cancel by ESC.
#pragma once

#include <SDL.h>

#include <cstdint>

// prgsDraw's result when ESC cancelled.
constexpr int PRGS_CANCEL = 0x10;

int prgsInit();
void prgsFree();
void prgsStart(std::uint32_t total, std::uint32_t step, std::uint32_t refresh, const char* title);
void prgsSetTitle(const char* text);
void prgsSetSubTitle(const char* text);
// true (1) while not finished, 0 once the position went past the total,
// PRGS_CANCEL on ESC or when the program is to end.
int prgsDraw(SDL_Surface* target, int x, int y);
void prgsAdvance();
// Draws the box at once with the bar at position of total (a share the
// caller works out), keeping the title; reads no keys: for loops that pump
// events themselves.
void prgsShow(SDL_Surface* target, int x, int y, std::uint32_t position, std::uint32_t total);
float prgsPercent();
// How often the box was drawn since prgsStart (tests).
unsigned prgsRedraws();
