// Line plots in the chart area, the sweep progress line, the first fade-in
// and the Smith chart background, labels and traces.
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/assertion.h"
#include "display/font.h"
#include "display/ui.h"
#include "platform/draw.h"

namespace {

// Turns float arrays into line segments on an SDL surface and adds a progress bar, the Smith
// background and a one-time fade. Both public plot functions go through plot() and differ in how
// far a row may lie outside the chart. Smith traces map their coefficients through
// chartSmithPixel. The background image, fade flag, frequency limits and overlay hooks are state
// kept here; chartInit has to run first for the image and the fade to appear.
constexpr int kProgressY = 390;
constexpr int kProgressFull = 501;
constexpr float kProgressWidth = 500.0f;
constexpr int kFontLabels = 12;
constexpr int kSmithX = 250, kSmithY = 56;
constexpr int kSmithPanelX = 206;
// Rows an unclamped plot may reach: the drawing takes 16-bit coordinates.
constexpr float kFarTopRow = -32768.0f, kFarBottomRow = 32767.0f;

float _lowerFreq = 25.0f, _upperFreq = 4000.0f;
bool _fadePending = true;
stSCREENOBJ _smith{};

// count is the number of points, so count - 1 segments are drawn and a single point draws nothing.
// Direction 0 measures up from the rectangle's bottom edge, other values down from its top. With a
// height of 330, a range of 110 and a baseline at row 388, a value 10 above offset lies 30 pixels
// up, at row 358.
int plot(SDL_Surface* target, const float* data, const SDL_Rect* rect, std::uint32_t colour, float count,
         float range, float offset, int direction, bool clamp) {
  MF_ASSERT(target != nullptr, "pTarget", "chart");
  MF_ASSERT(data != nullptr, "pChartData", "chart");
  MF_ASSERT(rect != nullptr, "sdlRect", "chart");
  const float n = count - 1.0f;
  const float baseline = direction == 0 ? float(rect->y + rect->h) : float(rect->y);
  const float xscale = float(rect->w) / n;
  const float yscale = float(rect->h) / range;
  // Rows are bounded before they become integers: a value far off the scale
  // (or a scale a file set to nothing) would not fit one. A value that is no
  // number sits on the baseline.
  const float top = clamp ? float(CHART_TOP_ROW) : kFarTopRow;
  const float bottom = clamp ? float(CHART_BOTTOM_ROW) : kFarBottomRow;
  auto row = [&](float d) {
    const float y = direction == 0 ? baseline - d * yscale : baseline + d * yscale;
    if (std::isnan(y)) return int(baseline);
    return int(std::clamp(y, top, bottom));
  };
  // Each x is computed from its index, not added up, so truncation does not accumulate; a
  // segment's end equals the next one's start, which keeps the line unbroken.
  for (int i = 0; float(i) < n; ++i) {
    const int x0 = int(float(i) * xscale), x1 = int(float(i + 1) * xscale);
    const int y0 = row(data[i] - offset), y1 = row(data[i + 1] - offset);
    SDL_drawLine_TG(target, rect->x + x0, y0, rect->x + x1, y1, colour, 0, 0);
  }
  return 1;
}

}  // namespace

int chartDraw2DLine(SDL_Surface* target, const float* data, const SDL_Rect* rect, std::uint32_t colour, int,
                    float count, float range, float, float offset, int direction) {
  return plot(target, data, rect, colour, count, range, offset, direction, true);
}

int chartDraw2DLineNoClip(SDL_Surface* target, const float* data, const SDL_Rect* rect, std::uint32_t colour, int,
                          float count, float range, float, float offset, int direction) {
  return plot(target, data, rect, colour, count, range, offset, direction, false);
}

int chartSetLowerFreq(float mhz) {
  if (mhz < 25.0f || mhz > 4000.0f) return 0;
  _lowerFreq = mhz;
  return 1;
}

int chartSetUpperFreq(float mhz) {
  if (mhz < 25.0f || mhz > 4000.0f) return 0;
  _upperFreq = mhz;
  return 1;
}

float chartGetLowerFreq() { return _lowerFreq; }
float chartGetUpperFreq() { return _upperFreq; }

// Point 100 of 200 gives 250 pixels; the complete flag gives 501, one more than the scaled width
// at the last point. Nothing is erased here, so a shorter bar leaves the longer one's pixels.
void chartDrawSweepProgress(SDL_Surface* target, int point, int points, bool complete) {
  const int width = complete ? kProgressFull : int(float(point) * (kProgressWidth / float(points)));
  uiFillRect(target, CHART_X, kProgressY, width, 2, uiGetColor565(COLOR_GREEN));
}

void chartInit() {
  if (uiLoadBitmap(&_smith, "/korvale/img/smith.bmp", kSmithX, kSmithY) < 0)
    std::printf("smithchart image load error...\n\r");
  _fadePending = true;
}

void chartRelease() { uiFreeObject(&_smith); }

void chartDrawSmithGrid() {
  SDL_Surface* s = uiGetBuffer();
  if (_smith.surface) {
    // SDL writes the clipped rectangle back into its argument, so a copy keeps the stored position
    // intact.
    SDL_Rect at = _smith.rect;
    SDL_BlitSurface(_smith.surface, nullptr, s, &at);
  }
  struct Label {
    const char* text;
    int x, y;
  };
  static const Label kLabels[] = {
      {"0.2", 295, 218},  {"0.5", 350, 218},  {"1.0", 405, 218},  {"2.0", 461, 218},  {"4.0", 535, 242},
      {"10", 563, 244},   {"-0.2", 242, 288}, {"-0.5", 298, 365}, {"-1.0", 418, 398}, {"0.2", 250, 158},
      {"0.5", 303, 87},   {"1.0", 418, 50},   {"2.0", 527, 83},   {"4.0", 580, 146},  {"10", 594, 193},
      {"-2.0", 527, 368}, {"-4.0", 580, 302}, {"-10", 594, 257},
  };
  for (const Label& l : kLabels) fontDrawText(s, kFontLabels, l.x, l.y, l.text, uiGetColor(COLOR_GREY), TEXT_PLAIN);
  SDL_drawLine_TG(s, kSmithPanelX, 60, kSmithPanelX, 400, uiGetColor565(COLOR_GREY), 0, 0);
}

void chartFadeIn() {
  if (!_fadePending) return;
  // Cleared before drawing, so later calls return at once until chartInit sets it again.
  _fadePending = false;
  SDL_Surface* back = uiGetBuffer();
  // Seven screen updates, alpha 0 to 240 in steps of 40; blending is then switched off so later
  // updates copy the buffer opaque.
  for (int alpha = 0; alpha <= 240; alpha += 40) {
    SDL_SetAlpha(back, SDL_SRCALPHA | SDL_RLEACCEL, Uint8(alpha));
    uiUpdateScreen();
  }
  SDL_SetAlpha(back, 0, 255);
}

void chartSmithPixel(cplx g, int& x, int& y) {
  // The origin lands at (427, 231) and 1+0j at (595, 231). Rows grow downwards, hence the
  // imaginary part is subtracted from 399.
  const float re = std::min(g.real(), 1.0f), im = std::min(g.imag(), 1.0f);
  x = int((re + 1) * 0.5f * 336) + 259;
  y = 399 - int((im + 1) * 0.5f * 336);
}

void chartDrawSmithTrace(SDL_Surface* target, const cplx* data, int count, std::uint32_t colour) {
  for (int i = 0; i + 1 < count; ++i) {
    int x0, y0, x1, y1;
    chartSmithPixel(data[i], x0, y0);
    chartSmithPixel(data[i + 1], x1, y1);
    SDL_drawLine_TG(target, x0, y0, x1, y1, colour, 0, 0);
  }
}

namespace {
// Starts with null hooks; each use tests its own pointer, so a partly filled overlay works.
stCHARTOVERLAY _overlay{};
}  // namespace

void chartSetOverlay(const stCHARTOVERLAY& overlay) { _overlay = overlay; }

int chartOverlayLiveColour(int fallback) { return _overlay.liveColour ? _overlay.liveColour() : fallback; }

void chartDrawOverlayTraces(SDL_Surface* target) {
  if (_overlay.traces) _overlay.traces(target);
}

void chartDrawOverlayMarkers(SDL_Surface* target, const float* data, int count, float range, float bottom,
                             int direction) {
  if (_overlay.markers && data) _overlay.markers(target, data, count, range, bottom, direction);
}
