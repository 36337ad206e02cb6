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
// true (1) while not finished, 0 when finished, PRGS_CANCEL on ESC.
int prgsDraw(SDL_Surface* target, int x, int y);
void prgsAdvance();
float prgsPercent();
// How often the box was drawn since prgsStart (tests).
unsigned prgsRedraws();
