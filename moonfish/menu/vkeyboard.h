// The on-screen keyboard of the save box: layout, case, cursor and drawing.
#pragma once

#include <SDL.h>

#include <cstdint>

// The on-screen keyboard: 4 rows of 10 keys from (30, 205).
constexpr int VKEY_ROWS = 4, VKEY_COLS = 10;
constexpr int VKEY_CELL_W = 60, VKEY_CELL_H = 40;
constexpr int VKEY_X = 30, VKEY_Y = 205;
enum : std::uint8_t { VKEY_CASE = 0xFD, VKEY_ACCEPT = 0xFE, VKEY_BACKSPACE = 0xFF };
// Copies the upper-case (1) or lower-case (0) set into the active layout.
void vkeySetCase(int upper);
std::uint8_t vkeyCode(int row, int col);
void vkeySetCursor(int row, int col);
void vkeyGetCursor(int* row, int* col);
// Moves the cursor: rows stop at 0 and 3; columns wrap into the next/previous row and stop at the ends.
void vkeyMoveRow(int delta);
void vkeyMoveCol(int delta);
void vkeyDraw(SDL_Surface* target, int x, int y);
// Where the keyboard was last drawn (the touch test uses it).
void vkeyOrigin(int* x, int* y);
