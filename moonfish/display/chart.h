// Chart primitives: line plots of float arrays in the chart area, the sweep
// progress line, the fade-in and the Smith chart's grid and traces.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "core/complex.h"

constexpr int CHART_X = 141, CHART_Y = 58, CHART_W = 499, CHART_H = 330;
constexpr int CHART_TOP_ROW = 58, CHART_BOTTOM_ROW = 388;

int chartDraw2DLine(SDL_Surface* target, const float* data, const SDL_Rect* rect, std::uint32_t colour,
                    int measured, float count, float range, float top, float offset, int direction);
int chartDraw2DLineNoClip(SDL_Surface* target, const float* data, const SDL_Rect* rect, std::uint32_t colour,
                          int measured, float count, float range, float top, float offset, int direction);
int chartSetLowerFreq(float mhz);
int chartSetUpperFreq(float mhz);
float chartGetLowerFreq();
float chartGetUpperFreq();
void chartDrawSweepProgress(SDL_Surface* target, int point, int points, bool complete);
// Loads the Smith background (not fatal when missing).
void chartInit();
void chartRelease();
void chartDrawSmithGrid();
// The first measurement screen after start-up fades in once.
void chartFadeIn();
// Pixel of a reflection coefficient on the Smith chart (each part at most 1).
void chartSmithPixel(cplx g, int& x, int& y);
// Joins consecutive points of a reflection array on the Smith chart.
void chartDrawSmithTrace(SDL_Surface* target, const cplx* data, int count, std::uint32_t colour);

// What the analysis layer draws over a view's chart: the stored traces, and
// the markers of the array just plotted. Connected by the app; without it
// only the live trace is drawn.
struct stCHARTOVERLAY {
  void (*traces)(SDL_Surface* target);
  void (*markers)(SDL_Surface* target, const float* data, int count, float range, float bottom, int direction);
  int (*liveColour)();  // colour slot of the live trace (the current trace channel's)
};
// Colour slot the live trace is drawn in; fallback without an overlay.
int chartOverlayLiveColour(int fallback);
void chartSetOverlay(const stCHARTOVERLAY& overlay);
void chartDrawOverlayTraces(SDL_Surface* target);
void chartDrawOverlayMarkers(SDL_Surface* target, const float* data, int count, float range, float bottom,
                             int direction);
