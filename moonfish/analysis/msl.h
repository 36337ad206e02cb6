// Multi-segment limit lines of the two-port modes: the ".msl" file (ten
// segments, 0-4 the upper polyline, 5-9 the lower one), the column tables
// the chart repaint reads, and the judgement of a value against them.
#pragma once

#include <SDL.h>

#include <cstdint>

constexpr int MSL_SEGMENTS = 10;
constexpr int MSL_UPPER_SEGMENTS = 5;
constexpr int MSL_RECORD = 16;
constexpr int MSL_FILE_BYTES = MSL_SEGMENTS * MSL_RECORD + MSL_SEGMENTS;  // 170
constexpr int MSL_COLUMNS = 500;
constexpr int MSL_NO_ROW = -9999;
enum { MSL_NONE = 0, MSL_BOTH = 1, MSL_UPPER = 2, MSL_LOWER = 3 };

struct stMSLSEGMENT {
  float startMHz, startLevel, stopMHz, stopLevel;
  std::uint8_t on;
};

// Reads at most the 170-byte image (fewer when size says so; the rest is
// off), prints each segment and sets the mode; 1, or 0 when the file cannot
// be read (the previous table stays).
int mslLoad(const char* instrumentPath, long size);
int mslMode();
const stMSLSEGMENT* mslSegments();

// The view's range: start and stop MHz, the level at the reference edge (a)
// and at the opposite edge (b). Direction 0: levels grow downwards from the
// top edge; 1: upwards from the bottom edge.
struct stMSLRANGE {
  float startMHz, stopMHz, a, b;
};
// Computes the column tables and draws the polylines; nothing for a range
// without span or height.
void mslDraw(SDL_Surface* s, const stMSLRANGE& range, int direction);
// Row of the upper / lower polyline in plot column i (x = 140 + i), or MSL_NO_ROW.
int mslUpperRow(int column);
int mslLowerRow(int column);
// Whether a value at a frequency lies above the upper or below the lower
// polyline (only where a polyline reaches that frequency).
bool mslFails(float mhz, float value);
