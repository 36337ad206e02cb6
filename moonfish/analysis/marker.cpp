// Markers of the measurement modes, the band markers and the Smith marker's
// box. A marker reads the trace slot it is attached to: the current trace is
// the live one on screen, another slot its stored data.
#include "analysis/marker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/trace.h"
#include "core/assertion.h"
#include "core/global.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "platform/draw.h"

namespace {

// Plot area the markers are placed in.
constexpr int kPlotX = 140, kPlotY = 58, kPlotW = 500, kPlotH = 330;
constexpr int kPlotBottom = kPlotY + kPlotH;
constexpr int kDtfPoints = 501;
// A glyph's y is its top, and the tip sits kGlyphRise rows lower. Limits of 28 and 358 therefore
// keep the tip on rows 58 to 388, the plot's top and bottom.
constexpr int kGlyphRise = 30, kGlyphTop = 28, kGlyphBottom = 358;
// The peak and valley search skips samples below this level. Without the skip, such a sample would
// win every valley search.
constexpr float kInvalidBelow = -10000000.0f;
constexpr float kPeakStart = -100000.0f, kValleyStart = 10000000.0f;
constexpr float kFeetPerMetre = DTF_FEET_PER_METRE;
constexpr int kFontTable = 12;
constexpr int kTableX[3] = {115, 294, 470};
constexpr int kTableY[2] = {415, 433};
constexpr int kCellW = 170, kCellH = 15;
constexpr int kBandMenus[] = {490, 360, 370};
constexpr int kBandDefaults[BANDMARKER_COUNT][2] = {{50, 101}, {200, 251}, {400, 451}};
constexpr int kBandMinWidth = BANDMARKER_MIN_WIDTH, kBandStartMax = BANDMARKER_START_MAX, kFullPoints = 1001;
constexpr std::uint8_t kBandAlpha = 130;
constexpr const char* kPanelImage = "/korvale/img/marker_scene.bmp";
constexpr int kPanelX = 10, kPanelY = 170;

stMARKER _table[MARKER_TABLES][MARKER_COUNT];
int _slot[MARKER_TABLES][MARKER_COUNT];     // trace slot each marker reads
int _refSlot[MARKER_TABLES][MARKER_COUNT];  // trace slot of its reference
int _currentCopy[MARKER_TABLES];
// One index serves all modes. _currentCopy remembers the choice per table, and
// markerRestoreCurrent brings it back after a mode change.
int _current = 0;
stBANDMARKER _band[BANDMARKER_COUNT];
int _bandSelected = 0;
stSCREENOBJ _panel{};
stMARKERHOOKS _hooks{};

// The table is looked up again on each call from the object on screen, so the same marker number
// means another marker once the mode changes.
int table() { return markerTableOf(uiGetObject()); }
stMARKER* current() { return &_table[table()][_current]; }

void notifyMenus() {
  if (_hooks.menuNotice) _hooks.menuNotice();
}

bool dtfMode() { return uiGetObject() == OBJECT_DTF; }
bool frequencyMode() {
  const int o = uiGetObject();
  return o == OBJECT_VSWR || o == OBJECT_CABLE || o == OBJECT_IGAIN || o == OBJECT_ILOSS;
}
bool feet() { return dtfGet()->nUnit == DTF_UNIT_FEET; }

// The data a slot holds for the screen: live for the current trace, the
// stored data for another slot, none for an empty one.
struct Source {
  const float* data;
  int count;
};

Source liveSource() {
  Source s{};
  s.data = globalGetSurveyInfo(&s.count, nullptr, nullptr, nullptr);
  return s;
}

// The current trace and slot numbers outside the channels both read the live data. An undrawable
// slot yields a null source, which valueAt turns into 0.
Source sourceOf(int slot) {
  if (slot == traceGetCurrent() || slot < 0 || slot >= TRACE_CHANNELS) return liveSource();
  if (!traceDrawable(slot)) return Source{nullptr, 0};
  const stTRACE* t = traceGet(slot);
  return Source{t->data, t->points};
}

float valueAt(const Source& s, int point) {
  return (s.data && point >= 0 && point < s.count) ? s.data[point] : 0.0f;
}

// Points of the data on screen; 500 when it cannot be had.
int shownPoints() {
  const Source s = liveSource();
  return (s.data && s.count > 0) ? s.count : kPlotW;
}

// The lower bound is applied last, so an empty trace (points 0, upper bound -1) still gives index
// 0. With 501 points, 600 becomes 500.
int clampPoint(long point, int points) {
  return int(std::max(0L, std::min(point, long(points) - 1)));
}

float sweepStartMHz() { return float(vswrGet()->start / 1e6); }
// Stop is widened to double before the subtraction, so the difference is not formed in the field's
// own type.
float sweepSpanMHz() { return float((double(vswrGet()->stop) - vswrGet()->start) / 1e6); }

// Refreshes value, reference value and the deltas of one marker.
void updateValues(int t, int n, const Source& own) {
  // own must be the data of the marker's own slot. A reference on the same slot is read from it
  // too, so both ends of the delta come from one set of samples. Without delta, the reference
  // fields keep their old contents.
  stMARKER& m = _table[t][n];
  m.value = valueAt(own, m.point);
  if (!m.delta) return;
  const int refSlot = _refSlot[t][n];
  m.refValue = refSlot == _slot[t][n] ? valueAt(own, m.refPoint) : valueAt(sourceOf(refSlot), m.refPoint);
  m.deltaValue = m.value - m.refValue;
  // The sign is kept: point 40 against reference 100 at a step of 0.5 gives -30.
  m.deltaX = float(m.point - m.refPoint) * markerGetStep();
}

void drawGlyph(SDL_Surface* s, int point, float value, int count, float range, float bottom, int inverted,
               const char* label) {
  // A zero range or fewer than two points would divide by zero below, and a value that is not
  // finite has no row to be drawn on.
  if (!std::isfinite(value) || range == 0 || count < 2) return;
  // 501 points map one to a pixel; other counts are spread over the 500 pixels. Of 1001 points,
  // point 500 gives x = 389, and the tip drawn at x + 1 lands on column 390, the middle of the
  // plot.
  const int x = count == kDtfPoints ? point + kPlotX - 1 : int(point * float(kPlotW) / float(count - 1) + kPlotX - 1);
  const float k = float(kPlotH) / range;
  // The tip lands on the plotted point, whichever way the chart grows.
  const float plotted = inverted ? kPlotY + (value - bottom) * k : kPlotBottom - (value - bottom) * k;
  // The row is bounded to a million either way before the cast, because converting a float outside
  // int's range is undefined. A plotted row of 200 gives y = 170 and puts the tip, 30 lower, back
  // on 200.
  const int y = std::max(kGlyphTop, std::min(kGlyphBottom, int(std::max(-1e6f, std::min(1e6f, plotted)) - kGlyphRise)));
  fontDrawText(s, kFontTable, x - 6, y + 5, label, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  // The white triangle goes first and the smaller red one over it, which leaves a white outline.
  SDL_drawTriangle_TG(s, x - 4, y + 20, x + 1, y + 30, x + 6, y + 20, uiGetColor565(COLOR_WHITE), 0, 4);
  SDL_drawTriangle_TG(s, x - 2, y + 21, x + 1, y + 28, x + 4, y + 21, uiGetColor565(COLOR_RED), 0, 4);
}

// Glyphs of the markers of the mode that read `slot` from data.
void drawMarkersOf(int slot, SDL_Surface* s, const float* data, int count, float range, float bottom,
                   int inverted) {
  const int t = table();
  const Source own{data, count};
  for (int n = 0; n < MARKER_COUNT; ++n) {
    stMARKER& m = _table[t][n];
    // A point can lie past the end after the trace gets shorter. Such a marker stays on but is not
    // drawn until its point fits the data again.
    if (!m.on || _slot[t][n] != slot || m.point >= count) continue;
    // The values are refreshed before the glyph is placed, so the marker follows the samples being
    // drawn now instead of those of the last frame.
    updateValues(t, n, own);
    drawGlyph(s, m.point, m.value, count, range, bottom, inverted, m.label);
    // The reference value may come from another slot, yet it is placed with this trace's count and
    // scale.
    if (m.delta) drawGlyph(s, m.refPoint, m.refValue, count, range, bottom, inverted, m.refLabel);
  }
}

// "nan" formatting marks a value that is not a number.
bool notANumber(float v) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", v);
  return std::strcmp(text, "nan") == 0 || std::strcmp(text, "-nan") == 0;
}

// The display reads VSWR (no unit) or a level in dB.
bool vswrDisplay() {
  const int type = globalGetScaleType();
  return type == VIEW_VSWR || type == VIEW_PHASE;
}

// Prints the marker's stored values as they stand, so the caller has to run updateValues first, as
// markerFormatCell does.
void formatCell(char* out, std::size_t size, int n, const stMARKER& m) {
  const bool db = !vswrDisplay();
  const char* unit = db ? "dB" : "";
  if (!m.on) {
    std::snprintf(out, size, "M%d: --", n + 1);
    return;
  }
  if (dtfMode()) {
    // Distances are held in metres throughout; feet exist only in the printed text, through this
    // factor.
    const float factor = feet() ? kFeetPerMetre : 1.0f;
    if (m.delta) {
      std::snprintf(out, size, "D%d: %.1f%s/%.2f%s", n + 1, m.deltaX * factor, feet() ? "ft" : "M", m.deltaValue,
                    unit);
      return;
    }
    const float x = dtfGet()->fStartDistance * factor + markerGetStep() * factor * m.point;
    if (notANumber(m.value)) std::snprintf(out, size, "M%d: %.1f%s/ n/a", n + 1, x, feet() ? "ft" : "m");
    else std::snprintf(out, size, "M%d: %.1f%s/%.2f%s", n + 1, x, feet() ? "ft" : "m", m.value, unit);
    return;
  }
  if (m.delta) {
    std::snprintf(out, size, "D%d: %.1fMHz/%.2f%s", n + 1, m.deltaX, m.deltaValue, unit);
    return;
  }
  const float x = sweepStartMHz() + m.point * markerGetStep();
  if (notANumber(m.value)) std::snprintf(out, size, "M%d: %.1fMHz/ n/a", n + 1, x);
  else std::snprintf(out, size, "M%d: %.1fMHz/%.2f%s", n + 1, x, m.value, unit);
}

// Alpha blend of a colour over the rectangle, pixel by pixel.
void blendRect(SDL_Surface* s, int x0, int y0, int w, int h, std::uint8_t r, std::uint8_t g, std::uint8_t b,
               std::uint8_t alpha) {
  if (!s) return;
  // The rectangle is cut to the surface here and at the loop starts, so pixels outside it are
  // neither read nor written.
  const int x1 = std::min(int(s->w), x0 + w), y1 = std::min(int(s->h), y0 + h);
  if (SDL_MUSTLOCK(s)) SDL_LockSurface(s);
  for (int y = std::max(0, y0); y < y1; ++y) {
    for (int x = std::max(0, x0); x < x1; ++x) {
      std::uint8_t pr, pg, pb;
      SDL_GetRGB(uiGetPixel(s, x, y), s->format, &pr, &pg, &pb);
      // The products are computed as int, so they do not overflow eight bits. At alpha 130, 200
      // over 100 gives (26000 + 12500) / 255 = 150.
      auto mix = [alpha](std::uint8_t over, std::uint8_t under) {
        return std::uint8_t((over * alpha + under * (255 - alpha)) / 255);
      };
      SDL_putPixel(s, x, y, SDL_MapRGB(s->format, mix(r, pr), mix(g, pg), mix(b, pb)));
    }
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

// Inverse of bandmarkerPixelOf: on a sweep from 700 to 800 MHz, pixel 250 is 750 MHz.
float bandPixelMHz(int pixel) { return sweepStartMHz() + sweepSpanMHz() / BANDMARKER_PIXELS * pixel; }

// One sweep point per dial step, at least a pixel.
int bandStep() {
  // 101 points give 500 / 100 = 5 pixels a step and 201 give 2. Above 501 points the quotient
  // would drop to 0 and the dial would stand still, hence the floor of 1.
  const int points = vswrGet()->points;
  return (points != kFullPoints && points > 1) ? std::max(1, BANDMARKER_PIXELS / (points - 1)) : 1;
}

bool validBand(int i) { return i >= 0 && i < BANDMARKER_COUNT; }

}  // namespace

void markerSetHooks(const stMARKERHOOKS& hooks) { _hooks = hooks; }

// The result indexes the tables unchecked through table(), so each value returned here must stay
// below MARKER_TABLES.
int markerTableOf(int object) {
  switch (object) {
    case OBJECT_VSWR: return 0;
    case OBJECT_DTF: return 1;
    case OBJECT_IGAIN: return 3;
    case OBJECT_ILOSS: return 4;
    default: return 2;
  }
}

stMARKER* markerTable(int t) { return (t >= 0 && t < MARKER_TABLES) ? _table[t] : nullptr; }

// The pointer leads into the table of the mode shown at the time of the call; after a mode change
// it still points at the old mode's marker.
stMARKER* markerGet(int n) { return (n >= 0 && n < MARKER_COUNT) ? &_table[table()][n] : nullptr; }

// The tables are reset before the image is loaded, so the markers are usable even when the result
// is -1; markerDrawList then leaves out the panel.
int markerInit() {
  for (int t = 0; t < MARKER_TABLES; ++t) {
    for (int n = 0; n < MARKER_COUNT; ++n) {
      _table[t][n] = stMARKER{};
      // The labels are written only here. Code that switches markers off must clear single fields,
      // not the whole struct, or the glyphs lose their text.
      std::snprintf(_table[t][n].label, sizeof _table[t][n].label, "M%d", n + 1);
      std::snprintf(_table[t][n].refLabel, sizeof _table[t][n].refLabel, "D%d", n + 1);
      _slot[t][n] = _refSlot[t][n] = 0;
    }
    _currentCopy[t] = 0;
  }
  _current = 0;
  return uiLoadBitmap(&_panel, kPanelImage, 0, 0) == 1 ? 1 : -1;
}

void markerRelease() { uiFreeObject(&_panel); }

int markerSelect(int n) {
  if (n < 0 || n >= MARKER_COUNT) return 0;
  _current = n;
  _currentCopy[table()] = n;
  notifyMenus();
  return 1;
}

int markerGetCurrent() { return _current; }
int markerGetCurrentCopy(int t) { return (t >= 0 && t < MARKER_TABLES) ? _currentCopy[t] : 0; }
// Changes only the remembered choice; the marker in use follows when markerRestoreCurrent runs in
// that mode.
void markerSetCurrentCopy(int t, int n) {
  if (t >= 0 && t < MARKER_TABLES && n >= 0 && n < MARKER_COUNT) _currentCopy[t] = n;
}

// Call it after the new object is set, since table() decides whose remembered marker comes back.
void markerRestoreCurrent() {
  const int copy = _currentCopy[table()];
  if (copy >= 0 && copy < MARKER_COUNT) _current = copy;
  notifyMenus();
}

int markerOn(int state) {
  if (state != 0 && state != 1) return 0;
  current()->on = std::uint8_t(state);
  // Switching a marker on or off attaches it to the current trace, while its point and delta state
  // are kept.
  _slot[table()][_current] = traceGetCurrent();
  notifyMenus();
  return state;
}

int markerDelta(const float* data, int state) {
  stMARKER* m = current();
  if (state == 1) {
    // The reference is frozen where the marker stands now. Moving the marker afterwards opens up
    // the delta.
    m->refPoint = m->point;
    m->refValue = (data && m->point < shownPoints()) ? data[m->point] : 0.0f;
    // The reference keeps its own slot, so if the marker is later attached to another trace, the
    // delta compares the two traces.
    _refSlot[table()][_current] = _slot[table()][_current];
  } else {
    m->refValue = 0;
  }
  m->delta = std::uint8_t(state != 0);
  notifyMenus();
  return 1;
}

// Only the shown mode is affected. Points return to 0, while labels, slots and references are
// kept.
void markerAllOff() {
  for (stMARKER& m : _table[table()]) m.on = m.delta = 0, m.point = 0;
  notifyMenus();
}

int markerIsOn() { return current()->on; }
int markerIsDelta(int n) { return markerGet(n) ? markerGet(n)->delta : 0; }
int markerGetPoint(int n) { return markerGet(n) ? markerGet(n)->point : 0; }
float markerGetDeltaX(int n) { return markerGet(n) ? markerGet(n)->deltaX : 0.0f; }
int markerGetSlot(int n) { return (n >= 0 && n < MARKER_COUNT) ? _slot[table()][n] : 0; }
void markerSetSlot(int n, int slot) {
  if (n >= 0 && n < MARKER_COUNT && slot >= 0 && slot < TRACE_SLOTS) _slot[table()][n] = slot;
}

void markerSlotOff(int slot) {
  const int t = table();
  for (int n = 0; n < MARKER_COUNT; ++n)
    if (_slot[t][n] == slot) _table[t][n].on = 0;
  notifyMenus();
}

// A sweep of n points has n - 1 intervals: 700 to 800 MHz in 201 points gives 0.5 MHz. With fewer
// than two points the step is 0, which the setters must test before dividing by it.
float markerGetStep() {
  if (dtfMode()) return dtfGet()->fStopDistance / (kDtfPoints - 1);
  const int points = vswrGet()->points;
  return points > 1 ? sweepSpanMHz() / float(points - 1) : 0.0f;
}

// ---- positioning

int markerSetFreq(float mhz) {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "markerSetFreq");
  const float start = sweepStartMHz();
  // The limits are rounded to hundredths so that a value typed with two decimals is accepted at
  // the edges: with a start of 700.004, an entry of 700.00 still counts as inside.
  const float roundedStart = float(long(start * 100 + 0.5f)) / 100;
  const float roundedStop = float(long(float(vswrGet()->stop / 1e6) * 100 + 0.5f)) / 100;
  const float step = markerGetStep();
  if (mhz < roundedStart || mhz > roundedStop || step <= 0) return 0;
  // Adding 0.5 picks the nearest point: 700.3 MHz from 700 at a step of 0.5 gives 1.1, so point 1.
  // The clamp catches entries that only the rounded limits let through.
  current()->point = std::int16_t(clampPoint(long((mhz - start) / step + 0.5f), vswrGet()->points));
  return 1;
}

int markerSetDistance(float distance) {
  MF_ASSERT(pDTF != nullptr, "pDTF", "markerSetDistance");
  // The limits and the step are in metres, so feet are converted before they are compared.
  if (feet()) distance /= kFeetPerMetre;
  const stDTF* d = dtfGet();
  const float step = markerGetStep();
  if (distance < d->fStartDistance || distance > d->fStopDistance || step <= 0) return 0;
  current()->point = std::int16_t(clampPoint(long(distance / step), kDtfPoints));
  return 1;
}

void markerSetByPosition(int x, int n) {
  stMARKER* m = markerGet(n);
  if (!m) return;
  const int points = shownPoints();
  // Only while the Smith chart is shown does x count as a point index.
  const bool smith = statusGet()->smithMarkerOn && statusGet()->smithView == 1;
  const double factor = smith ? 1.0 : double(points) / kPlotW;
  // With 1001 points, x = 250 gives 500.5 and so point 500. The clamp covers a position outside
  // the plot.
  m->point = std::int16_t(clampPoint(long(x * factor), points));
}

int markerStepUp() {
  const int points = shownPoints();
  int p = current()->point + 1;
  // Stepping past the last point wraps to the first. So does a point left beyond the end by longer
  // data.
  if (p >= points) p = 0;
  current()->point = std::int16_t(p);
  // In this view the first four markers move together to the current marker's point.
  if (globalGetScaleType() == VIEW_AMPL)
    for (int n = 0; n < 4; ++n) _table[table()][n].point = std::int16_t(p);
  return p;
}

int markerStepDown() {
  const int points = shownPoints();
  int p = current()->point - 1;
  // Below 0 wraps to the last point, and a point left over from longer data lands there too: point
  // 900 with 501 points shown becomes 500.
  if (p < 0 || p >= points) p = points - 1;
  current()->point = std::int16_t(p);
  if (globalGetScaleType() == VIEW_AMPL)
    for (int n = 0; n < 4; ++n) _table[table()][n].point = std::int16_t(p);
  return p;
}

void markerRescale(float ratio) {
  // The sweep's points change the frequency tables; DTF always shows 501 points.
  for (int t = 0; t < MARKER_TABLES; ++t) {
    if (t == markerTableOf(OBJECT_DTF)) continue;
    for (stMARKER& m : _table[t]) {
      // Markers that are off keep their old point, which then counts in the former number of
      // points.
      if (!m.on) continue;
      m.point = std::int16_t(std::max(0.0f, m.point * ratio));
      m.refPoint = std::int16_t(std::max(0.0f, m.refPoint * ratio));
    }
  }
  stSTATUS* st = statusGet();
  st->smithMarkerPoint = std::int32_t(std::max(0.0f, st->smithMarkerPoint * ratio));
}

namespace {

// Index of the strict extreme among the first n valid values; 0 when none qualifies.
int extremeOf(int n, bool peak) {
  // The search runs over the trace the marker is attached to, which need not be the live one.
  const Source s = sourceOf(_slot[table()][_current]);
  const int count = s.data ? std::min(n, s.count) : 0;
  float best = peak ? kPeakStart : kValleyStart;
  int at = 0;
  for (int i = 0; i < count; ++i) {
    const float v = s.data[i];
    if (v < kInvalidBelow) continue;
    // The strict comparison keeps the first of several equal extremes. A NaN compares false both
    // ways and so is never picked.
    if (peak ? v > best : v < best) best = v, at = i;
  }
  return at;
}

// Reads both neighbours, so i must lie between 1 and the last index minus 1. Two equal samples
// side by side at the top do not count as a peak.
bool isTurn(const float* data, int i, int valley) {
  return valley ? (data[i] < data[i - 1] && data[i] < data[i + 1]) : (data[i] > data[i - 1] && data[i] > data[i + 1]);
}

}  // namespace

void markerPeak(int n) { current()->point = std::int16_t(extremeOf(n, true)); }
void markerValley(int n) { current()->point = std::int16_t(extremeOf(n, false)); }

int markerNextPeakRight(const float* data, int n, int valley) {
  if (!data) return 0;
  // The search starts one point beyond the marker, so repeated calls walk from peak to peak
  // instead of finding the same one again.
  for (int i = std::max(1, current()->point + 1); i <= n - 2; ++i) {
    if (!isTurn(data, i, valley)) continue;
    current()->point = std::int16_t(i);
    return i;
  }
  // 0 can only mean that nothing was found, since the first sample has no left neighbour and
  // cannot be a turn. The marker then stays where it was.
  return 0;
}

int markerNextPeakLeft(const float* data, int valley) {
  if (!data) return 0;
  // No length is passed in, so data must hold at least as many samples as the live trace shows.
  const int last = shownPoints() - 2;
  for (int i = std::min(last, current()->point - 1); i >= 1; --i) {
    if (!isTurn(data, i, valley)) continue;
    current()->point = std::int16_t(i);
    return i;
  }
  return 0;
}

float markerGetPosition() {
  const int p = current()->point;
  if (!dtfMode()) return sweepStartMHz() + p * markerGetStep();
  const float start = dtfGet()->fStartDistance;
  if (feet()) return start * kFeetPerMetre + markerGetStep() * kFeetPerMetre * p;
  return start + p * markerGetStep();
}

// Unlike markerGetPosition, the distance stays in metres whatever unit is selected. The value is
// read from the live trace even if the marker is attached to another slot. Either output may be
// null.
int markerGetDistance(int n, float* distance, float* value) {
  const stMARKER* m = markerGet(n);
  if (!m) return 0;
  if (distance) *distance = dtfGet()->fStartDistance + m->point * markerGetStep();
  if (value) *value = valueAt(liveSource(), m->point);
  return 1;
}

void markerLoadFromTrace(const stTRACEMARKERS& h) {
  const bool dtf = h.mode == MARKER_TRACE_DTF_MODE;
  const int points = dtf ? kDtfPoints : h.points;
  if (points < 1) return;
  const float range = dtf ? h.stopDistance - h.startDistance : h.spanMHz;
  for (int i = 0; i < MARKER_COUNT; ++i) {
    const std::uint32_t stored = dtf ? h.distance[i] : h.freq[i];
    // An empty position leaves that marker as it was; it is not switched off.
    if (stored == MARKER_NONE) continue;
    const float x = float(stored) / 100.0f;
    const float start = dtf ? h.startDistance : h.startMHz;
    // A zero or negative range (a damaged header) puts the marker at the start.
    const float at = (range > 0 && std::isfinite(range)) ? (x - start) / range * float(points - 1) : 0.0f;
    // The bounds come before the cast because an oversized float has no defined conversion to
    // long. For 750 MHz in a sweep starting at 700 with a span of 100 and 201 points, at is 100.
    const long point = std::isfinite(at) ? long(std::max(0.0f, std::min(at, float(points)))) : 0;
    // The last marker restored ends up as the current one. The tables are those of the mode on
    // screen, not of h.mode, so that mode has to be set before loading.
    _current = i;
    _currentCopy[table()] = i;
    stMARKER& m = _table[table()][i];
    m.point = std::int16_t(clampPoint(point, points));
    m.on = 1;
    _slot[table()][i] = traceGetCurrent();
  }
  notifyMenus();
}

// ---- band markers

void bandmarkerInit() {
  for (int i = 0; i < BANDMARKER_COUNT; ++i)
    _band[i] = stBANDMARKER{kBandDefaults[i][0], kBandDefaults[i][1], 0, 0};
  _bandSelected = 0;
}

const stBANDMARKER* bandmarkerGet(int i) { return validBand(i) ? &_band[i] : nullptr; }

void bandmarkerSetOn(int i, int on) {
  if (validBand(i)) _band[i].on = std::uint8_t(on != 0);
}

void bandmarkerClear(int i) {
  // Returns to the default edges, switched off and with the dial on the start edge; the selection
  // is not touched.
  if (validBand(i)) _band[i] = stBANDMARKER{kBandDefaults[i][0], kBandDefaults[i][1], 0, 0};
}

int bandmarkerGetSelected() { return _bandSelected; }
void bandmarkerSelect(int i) {
  if (validBand(i)) _bandSelected = i;
}
void bandmarkerSetEditStop(int i, int stop) {
  if (validBand(i)) _band[i].editStop = std::uint8_t(stop != 0);
}

void bandmarkerSetEdge(int i, int pixel) {
  if (!validBand(i)) return;
  stBANDMARKER& b = _band[i];
  if (b.editStop) {
    b.stop = std::max(kBandMinWidth, std::min(BANDMARKER_PIXELS, pixel));
    // The edited edge wins and pushes the other one along: with start at 150, setting stop to 120
    // moves start to 118. The lower limit on stop keeps start from going below 0.
    if (b.stop <= b.start + kBandMinWidth) b.start = b.stop - kBandMinWidth;
  } else {
    b.start = std::max(0, std::min(kBandStartMax, pixel));
    if (b.stop <= b.start + kBandMinWidth) b.stop = b.start + kBandMinWidth;
  }
}

int bandmarkerPixelOf(float mhz) {
  const float span = sweepSpanMHz();
  if (span <= 0) return -1;
  // 750 MHz in a sweep from 700 to 800 gives pixel 250. Both ends of the scale, 0 and 500, are
  // valid results.
  const float at = (mhz - sweepStartMHz()) / span * BANDMARKER_PIXELS;
  if (at < 0 || at > BANDMARKER_PIXELS) return -1;
  return int(at + 0.5f);
}

void bandmarkerMoveRight(int i) {
  if (!validBand(i) || !bandmarkerActive()) return;
  stBANDMARKER& b = _band[i];
  if (b.editStop) {
    // Moving stop to the right only widens the band, so no width check is needed here.
    b.stop = std::min(BANDMARKER_PIXELS, b.stop + bandStep());
    return;
  }
  // Start ends at 498, so pushing stop two pixels ahead of it cannot pass the chart's 500.
  b.start = std::min(kBandStartMax, b.start + bandStep());
  if (b.stop <= b.start + kBandMinWidth) b.stop = b.start + kBandMinWidth;
}

void bandmarkerMoveLeft(int i) {
  if (!validBand(i) || !bandmarkerActive()) return;
  stBANDMARKER& b = _band[i];
  if (!b.editStop) {
    b.start = std::max(0, b.start - bandStep());
    return;
  }
  b.stop = std::max(kBandMinWidth, b.stop - bandStep());
  if (b.stop <= b.start + kBandMinWidth) b.start = b.stop - kBandMinWidth;
}

// Gates the dial moves only; bandmarkerSetEdge works without it. With no menu hook connected, the
// band markers count as inactive.
int bandmarkerActive() {
  if (!frequencyMode() || !_hooks.currentMenu) return 0;
  const int menu = _hooks.currentMenu();
  return std::find(std::begin(kBandMenus), std::end(kBandMenus), menu) != std::end(kBandMenus) ? 1 : 0;
}

// ---- drawing

void markerDrawOnChart(SDL_Surface* s, const float* data, int count, float range, float bottom, int inverted) {
  drawMarkersOf(traceGetCurrent(), s, data, count, range, bottom, inverted);
}

void markerDrawTraceOnChart(int slot, SDL_Surface* s, const float* data, int count, float range, float bottom,
                            int inverted) {
  if (slot == traceGetCurrent()) return;  // the live trace's markers
  drawMarkersOf(slot, s, data, count, range, bottom, inverted);
}

void markerDrawList(SDL_Surface* s) {
  if (_panel.surface) {
    SDL_Rect at{kPanelX, kPanelY, 0, 0};
    SDL_BlitSurface(_panel.surface, nullptr, s, &at);
  }
  const int t = table();
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  for (int n = 0; n < MARKER_COUNT; ++n) {
    stMARKER& m = _table[t][n];
    const int y = 177 + 32 * n;
    char name[32], value[32];
    if (!m.on) {
      fontDrawText(s, kFontTable, 30, y, "MARKER OFF", white, TEXT_PLAIN);
      continue;
    }
    // An attached trace may not be on the chart, so its values are refreshed here instead of
    // relying on the glyph drawing.
    updateValues(t, n, sourceOf(_slot[t][n]));
    const bool db = !vswrDisplay();
    if (m.delta) {
      std::snprintf(name, sizeof name, "M%d [ D ] MHz/dB", n + 1);
      std::snprintf(value, sizeof value, "%.1f/%.2f", m.deltaX, m.deltaValue);
    } else {
      if (dtfMode()) std::snprintf(name, sizeof name, "M%d %s%s", n + 1, feet() ? "feet" : "Meter", db ? "/dB" : "");
      else std::snprintf(name, sizeof name, "M%d MHz%s", n + 1, db ? "/dB" : "");
      const int saved = _current;
      // markerGetPosition works on the current marker only, so _current is borrowed for the call
      // and put back. markerSelect would also overwrite the remembered choice and notify the
      // menus.
      _current = n;
      const float x = markerGetPosition();
      _current = saved;
      if (notANumber(m.value)) std::snprintf(value, sizeof value, "%.1f/ n/a", x);
      else std::snprintf(value, sizeof value, "%.1f/%.2f", x, m.value);
    }
    fontDrawText(s, kFontTable, 30, y, name, white, TEXT_PLAIN);
    fontDrawText(s, kFontTable, 30, y + 14, value, white, TEXT_PLAIN);
  }
}

void markerFormatCell(int n, char* out, std::size_t size) {
  const int t = table();
  if (n < 0 || n >= MARKER_COUNT || !out || size == 0) return;
  stMARKER& m = _table[t][n];
  if (m.on) updateValues(t, n, sourceOf(_slot[t][n]));
  formatCell(out, size, n, m);
}

void bandmarkerFormatEdge(int i, int stop, char* out, std::size_t size) {
  if (!validBand(i) || !out || size == 0) return;
  const stBANDMARKER& b = _band[i];
  const char* name = stop ? "Stop  " : "Start ";
  if (b.on) std::snprintf(out, size, "%s%.1fMHz", name, bandPixelMHz(stop ? b.stop : b.start));
  else std::snprintf(out, size, "%s-- MHz", name);
}

void markerDrawTable(SDL_Surface* s) {
  const int object = uiGetObject();
  if (object == OBJECT_POWER || object == OBJECT_RFSOURCE) return;
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  fontDrawText(s, kFontTable, 27, 418, "Marker", white, TEXT_PLAIN);
  fontDrawText(s, kFontTable, 30, 430, "Table", white, TEXT_PLAIN);
  for (int n = 0; n < MARKER_COUNT; ++n) {
    char cell[64];
    markerFormatCell(n, cell, sizeof cell);
    // Three cells to a row: n = 4 gives column 1, row 1, so x = 294 and y = 433.
    const int x = kTableX[n % 3], y = kTableY[n / 3];
    // The highlight is filled before the text, which it would otherwise cover.
    if (n == _current) uiFillRect(s, x - 3, y - 1, kCellW, kCellH, uiGetColor565(COLOR_SLATE));
    fontDrawText(s, kFontTable, x, y, cell, white, TEXT_PLAIN);
  }
}

void markerDrawSmith(SDL_Surface* s) {
  const int object = uiGetObject();
  if (object == OBJECT_POWER || object == OBJECT_RFSOURCE) return;
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  fontDrawText(s, kFontTable, 33, 418, "Smith", white, TEXT_PLAIN);
  fontDrawText(s, kFontTable, 30, 430, "Marker", white, TEXT_PLAIN);
  stSTATUS* st = statusGet();
  if (!st->smithMarkerOn) {
    fontDrawText(s, kFontTable, 115, 423, "Data Point : -- Point", white, TEXT_PLAIN);
    fontDrawText(s, kFontTable, 300, 423, "Frequency : -- MHz", white, TEXT_PLAIN);
    return;
  }
  const int points = vswrGet()->points;
  // The frequency is written back to the status as well as printed. The step is worked out from
  // the sweep here because markerGetStep returns metres in DTF mode.
  st->smithMarkerMHz = sweepStartMHz() + (points > 1 ? sweepSpanMHz() / float(points - 1) : 0.0f) * st->smithMarkerPoint;
  char text[64];
  // Points count from 0 inside and from 1 on screen.
  std::snprintf(text, sizeof text, "Data Point : %d Point", int(st->smithMarkerPoint) + 1);
  fontDrawText(s, kFontTable, 115, 423, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "Frequency : %.2f MHz", st->smithMarkerMHz);
  fontDrawText(s, kFontTable, 300, 423, text, white, TEXT_PLAIN);
}

void bandmarkerDraw(SDL_Surface* s) {
  if (!frequencyMode() || statusGet()->smithView == 1) return;
  for (int i = 0; i < BANDMARKER_COUNT; ++i) {
    const stBANDMARKER& b = _band[i];
    if (!b.on) continue;
    const int x = kPlotX + b.start;
    // The stop column itself is not shaded: the default band 50 to 101 covers columns 190 to 240.
    blendRect(s, x, kPlotY, b.stop - b.start, kPlotH, 0x44, 0x8c, 0xcb, kBandAlpha);
    char label[8];
    std::snprintf(label, sizeof label, "B%d", i + 1);
    fontDrawText(s, kFontTable, x - 17, 60, label, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  }
}

void bandmarkerDrawTable(SDL_Surface* s) {
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  fontDrawText(s, kFontTable, 27, 418, "Marker", white, TEXT_PLAIN);
  fontDrawText(s, kFontTable, 33, 430, "Band", white, TEXT_PLAIN);
  for (int i = 0; i < BANDMARKER_COUNT; ++i) {
    const int x = kTableX[i];
    char text[48];
    std::snprintf(text, sizeof text, "B%d :", i + 1);
    // Only the 30 pixels behind the name are highlighted; the edge texts start right after them.
    if (i == _bandSelected) uiFillRect(s, x - 3, kTableY[0] - 1, 30, kCellH, uiGetColor565(COLOR_SLATE));
    fontDrawText(s, kFontTable, x, kTableY[0], text, white, TEXT_PLAIN);
    bandmarkerFormatEdge(i, 0, text, sizeof text);
    fontDrawText(s, kFontTable, x + 30, kTableY[0], text, white, TEXT_PLAIN);
    bandmarkerFormatEdge(i, 1, text, sizeof text);
    fontDrawText(s, kFontTable, x + 30, kTableY[1], text, white, TEXT_PLAIN);
  }
}
