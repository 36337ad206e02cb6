// Multi-segment limit lines. A file's values are outside input: the image is
// read to its fixed size at most, and a range without span or height draws
// nothing instead of dividing by zero.
#include "analysis/msl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>

#include "core/bytes.h"
#include "display/chart.h"
#include "display/ui.h"
#include "platform/draw.h"
#include "platform/paths.h"

namespace {

// Left and right are both inclusive, which makes 500 columns. Column minus kPlotLeft indexes the
// row tables, so MSL_COLUMNS must not be smaller than that.
constexpr int kPlotLeft = 140, kPlotRight = 639, kPlotTop = CHART_TOP_ROW, kPlotBottom = 387;
constexpr float kPlotWidth = 500.0f, kPlotHeight = 330.0f;
constexpr float kScale = 100.0f;
// The on/off bytes follow the last segment record, one per segment.
constexpr int kOnOffset = MSL_SEGMENTS * MSL_RECORD;
// Pieces: even k a segment, odd k the connector to the next; 9 would join
// the upper to the lower polyline and is skipped.
constexpr int kPieces = 2 * MSL_SEGMENTS - 1;
// Serves as the number of upper pieces and also as the index of the skipped connector; the lower
// pieces start one after it.
constexpr int kUpperPieces = 2 * MSL_UPPER_SEGMENTS - 1;

std::array<stMSLSEGMENT, MSL_SEGMENTS> _segments{};
int _mode = MSL_NONE;
std::array<int, MSL_COLUMNS> _upper, _lower;
// Until the first draw the row tables hold zeros, which would read as real rows. This flag makes
// the accessors answer MSL_NO_ROW instead.
bool _tablesFilled = false;

struct Point {
  float mhz, level;
};
struct Piece {
  Point from, to;
};

int modeOf(const std::array<stMSLSEGMENT, MSL_SEGMENTS>& s) {
  bool upper = false, lower = false;
  for (int k = 0; k < MSL_SEGMENTS; ++k) (k < MSL_UPPER_SEGMENTS ? upper : lower) |= s[std::size_t(k)].on != 0;
  if (upper && lower) return MSL_BOTH;
  if (upper) return MSL_UPPER;
  return lower ? MSL_LOWER : MSL_NONE;
}

// A piece joins two points of switched-on segments; an off segment neither
// draws nor judges.
bool pieceOf(int k, Piece* piece) {
  // Piece 4 is segment 2 itself; piece 5 runs from the end of segment 2 to the start of segment 3.
  const stMSLSEGMENT& a = _segments[std::size_t(k / 2)];
  if (k % 2 == 0) {
    if (!a.on) return false;
    *piece = {{a.startMHz, a.startLevel}, {a.stopMHz, a.stopLevel}};
  } else {
    const stMSLSEGMENT& b = _segments[std::size_t(k / 2 + 1)];
    if (!a.on || !b.on) return false;
    *piece = {{a.stopMHz, a.stopLevel}, {b.startMHz, b.startLevel}};
  }
  const bool same = piece->from.mhz == piece->to.mhz && piece->from.level == piece->to.level;
  const bool zero = piece->from.mhz == 0 && piece->from.level == 0 && piece->to.mhz == 0 && piece->to.level == 0;
  return !same && !zero;
}

struct Mapping {
  stMSLRANGE range;
  int direction;
  float sx, sy;
  // sx is MHz per pixel: for 700 to 800 MHz it is 0.2, so 750 MHz falls on column 390.
  float x(float mhz) const { return (mhz - range.startMHz) / sx + kPlotLeft; }
  float y(float level) const {
    // With direction 0, range.a lies on the top row and levels grow downwards; otherwise it lies
    // at the bottom and they grow upwards.
    return direction == 0 ? (level - range.a) / sy + kPlotTop : -(level - range.a) / sy + (kPlotTop + kPlotHeight);
  }
};

void fillColumns(std::array<int, MSL_COLUMNS>& rows, float x0, float y0, float x1, float y1) {
  if (x0 == x1) return;  // a vertical piece gives no column a row of its own
  if (x1 < x0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
  }
  // Only whole columns between the two ends get a row. Where pieces share a column, the one filled
  // later wins.
  const int first = std::max(kPlotLeft, int(std::ceil(x0))), last = std::min(kPlotRight, int(std::floor(x1)));
  for (int x = first; x <= last; ++x) {
    const float y = y0 + (y1 - y0) * (float(x) - x0) / (x1 - x0);
    // A line above or below the plot still yields a row, held at the nearest edge, although
    // drawThick draws nothing there.
    rows[std::size_t(x - kPlotLeft)] = int(std::max(float(kPlotTop), std::min(float(kPlotBottom), y)));
  }
}

// Liang-Barsky: the part of the line inside the plot; false when none is.
bool clip(float& x0, float& y0, float& x1, float& y1) {
  float t0 = 0, t1 = 1;
  const float dx = x1 - x0, dy = y1 - y0;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {x0 - kPlotLeft, kPlotRight - x0, y0 - kPlotTop, kPlotBottom - y0};
  for (int i = 0; i < 4; ++i) {
    // The line runs parallel to this edge, so it lies wholly on one side, and dividing by p would
    // fail.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    // A level line from x = 40 to 240 meets the left edge at t = -100 / -200 = 0.5, so its visible
    // part starts at column 140.
    const float t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // Both ends are computed from the original start, which the next two lines overwrite.
  const float ox = x0, oy = y0;
  x0 = ox + t0 * dx;
  y0 = oy + t0 * dy;
  x1 = ox + t1 * dx;
  y1 = oy + t1 * dy;
  return true;
}

void drawThick(SDL_Surface* s, float x0, float y0, float x1, float y1) {
  if (!clip(x0, y0, x1, y1)) return;
  const std::uint32_t colour = uiGetColor565(COLOR_GREEN);
  for (int dx = 0; dx <= 1; ++dx)
    for (int dy = 0; dy <= 1; ++dy)
      SDL_drawLine_TG(s, int(x0) + dx, int(y0) + dy, int(x1) + dx, int(y1) + dy, colour, 0, 0);
}

bool finite(const stMSLRANGE& r) {
  return std::isfinite(r.startMHz) && std::isfinite(r.stopMHz) && std::isfinite(r.a) && std::isfinite(r.b);
}

// Level of a polyline (pieces first..last) at a frequency; false where it does not reach.
bool levelAt(int first, int last, float mhz, float* level) {
  for (int k = first; k <= last; ++k) {
    Piece p;
    if (!pieceOf(k, &p)) continue;
    // A piece may run towards lower frequencies, so its ends are sorted for the test. The first
    // piece that covers the frequency decides: from 700 MHz at -10 to 800 MHz at -20, 750 MHz
    // gives -15. A vertical piece gives its higher level.
    const float lo = std::min(p.from.mhz, p.to.mhz), hi = std::max(p.from.mhz, p.to.mhz);
    if (mhz < lo || mhz > hi) continue;
    *level = hi == lo ? std::max(p.from.level, p.to.level)
                      : p.from.level + (p.to.level - p.from.level) * (mhz - p.from.mhz) / (p.to.mhz - p.from.mhz);
    return true;
  }
  return false;
}

}  // namespace

int mslLoad(const char* instrumentPath, long size) {
  if (!instrumentPath || size <= 0) return 0;
  std::ifstream in(platform::path(instrumentPath), std::ios::binary);
  if (!in) return 0;
  // The image starts as zeros, so the segments a short file does not reach load as zero and off.
  // The early returns leave the previous segments and mode in place.
  std::array<std::uint8_t, MSL_FILE_BYTES> image{};
  in.read(reinterpret_cast<char*>(image.data()), std::min<long>(size, MSL_FILE_BYTES));
  if (in.gcount() <= 0) return 0;
  for (int k = 0; k < MSL_SEGMENTS; ++k) {
    const std::size_t o = std::size_t(k * MSL_RECORD);
    stMSLSEGMENT& s = _segments[std::size_t(k)];
    s.startMHz = float(bytes::getU32(image.data(), o) / double(kScale));
    // Levels are signed hundredths, frequencies unsigned ones: a stored -1250 becomes -12.50.
    s.startLevel = float(bytes::getI32(image.data(), o + 4) / double(kScale));
    s.stopMHz = float(bytes::getU32(image.data(), o + 8) / double(kScale));
    s.stopLevel = float(bytes::getI32(image.data(), o + 12) / double(kScale));
    s.on = image[std::size_t(kOnOffset + k)];
    std::printf("%d, start(%.2f %.2f), end(%.2f %.2f) ONOFF = %d\n\r", k, s.startMHz, s.startLevel, s.stopMHz,
                s.stopLevel, int(s.on));
  }
  _mode = modeOf(_segments);
  return 1;
}

int mslMode() { return _mode; }
const stMSLSEGMENT* mslSegments() { return _segments.data(); }

void mslDraw(SDL_Surface* s, const stMSLRANGE& range, int direction) {
  // The tables are cleared before the range is checked, so an unusable range leaves no limits
  // instead of the rows of the previous draw.
  _upper.fill(MSL_NO_ROW);
  _lower.fill(MSL_NO_ROW);
  _tablesFilled = true;
  const Mapping m{range, direction, (range.stopMHz - range.startMHz) / kPlotWidth,
                  std::fabs(range.a - range.b) / kPlotHeight};
  if (!finite(range) || !(m.sx > 0) || !(m.sy > 0)) return;
  for (int k = 0; k < kPieces; ++k) {
    Piece p;
    if (k == kUpperPieces || !pieceOf(k, &p)) continue;
    const float x0 = m.x(p.from.mhz), y0 = m.y(p.from.level), x1 = m.x(p.to.mhz), y1 = m.y(p.to.level);
    fillColumns(k < kUpperPieces ? _upper : _lower, x0, y0, x1, y1);
    drawThick(s, x0, y0, x1, y1);
  }
}

int mslUpperRow(int column) {
  if (!_tablesFilled || column < 0 || column >= MSL_COLUMNS) return MSL_NO_ROW;
  return _upper[std::size_t(column)];
}

int mslLowerRow(int column) {
  if (!_tablesFilled || column < 0 || column >= MSL_COLUMNS) return MSL_NO_ROW;
  return _lower[std::size_t(column)];
}

// Judges from the segments, not from the row tables, so it needs no prior mslDraw. A value exactly
// on a limit passes, and so does a frequency that no piece reaches.
bool mslFails(float mhz, float value) {
  float level;
  const bool upper = _mode == MSL_BOTH || _mode == MSL_UPPER;
  const bool lower = _mode == MSL_BOTH || _mode == MSL_LOWER;
  if (upper && levelAt(0, kUpperPieces - 1, mhz, &level) && value > level) return true;
  return lower && levelAt(kUpperPieces + 1, kPieces - 1, mhz, &level) && value < level;
}
