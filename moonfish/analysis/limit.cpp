// Limit lines of the frequency modes and of DTF. Levels from files or the
// remote link are outside input: a scale without height places no line, and
// a level far off the plot is kept off it before it becomes a row.
#include "analysis/limit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/msl.h"
#include "core/global.h"
#include "display/chart.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/numeric/cplx.h"
#include "measure/survey.h"
#include "services/wave.h"

namespace {

constexpr int kPlotLeft = 140, kPlotRight = 639, kPlotTop = CHART_TOP_ROW, kPlotBottom = 387;
constexpr float kPlotHeight = 330.0f;
constexpr int kBarWidth = 500, kBarHeight = 2;
constexpr int kLineLastRow = 388;  // a line on the bottom edge still shows
constexpr int kTextX = 160, kTextAbove = 17;
constexpr float kRowFar = 100000.0f;
constexpr int kMenuFlagMultiLimit = 1;  // byte 1651 of the settings record

enum { ITEM_GAIN_LEVEL = 901, ITEM_GAIN_LOWER = 902, ITEM_DTF_LOWER = 912, ITEM_CABLE_LOWER = 922,
       ITEM_REFL_LOWER = 952, ITEM_GAIN_SWITCH = 905, ITEM_GAIN_MULTI = 906,
       ITEM_DTF_LEVEL = 911, ITEM_DTF_LEVEL_DB = 913, ITEM_DTF_SWITCH = 915,
       ITEM_CABLE_LEVEL = 921, ITEM_CABLE_SWITCH = 925, ITEM_CABLE_MULTI = 926,
       ITEM_REFL_LEVEL = 951, ITEM_REFL_SWITCH = 955 };

// Both hooks are null until limitSetMenuHooks() is called; showText() and showSwitch() then do
// nothing.
stLIMITMENUHOOKS _menu{};
std::array<std::int16_t, DTF_LIMIT_MARKS> _dtfMarks;
bool _dtfMarksReady = false;
// True while the alarm for the current stay on the last point has already sounded; dtfLimitDraw()
// keeps it, and dtfUpdateLimit() clears it.
bool _dtfAlarmed = false;

void showText(int item, const char* text) {
  if (_menu.showText) _menu.showText(item, text);
}
void showSwitch(int item, bool on) {
  if (_menu.showSwitch) _menu.showSwitch(item, on);
}

int currentView() { return globalGetScaleType(); }

bool twoPortMode(int mode) { return mode == OBJECT_IGAIN || mode == OBJECT_ILOSS; }

// The value of view `view` at a measured point.
float valueAt(int view, int point) {
  // Views other than VSWR and cable loss, the two-port ones included, are read from returnLoss.
  const stVSWR* v = vswrGet();
  switch (view) {
    case VIEW_VSWR: return v->vswr[point];
    case VIEW_CABLE: return v->cableLoss[point];
    default: return v->returnLoss[point];
  }
}

// Levels below the line pass in the views where larger is better.
bool failsLevel(int view, float value, float level) {
  // With a level of 15 in VIEW_RL, 12 fails and 20 passes; with a level of 2 in VIEW_VSWR, 2.5
  // fails. A value equal to the level passes, and so does NaN, as both comparisons are false for
  // it.
  return view == VIEW_RL ? value < level : value > level;
}

// Past the lower limit: on its good side, which is the far side of the level.
bool failsLower(int view, float value, float lower) {
  // With a lower limit of 40 in VIEW_RL, 45 fails: together with a level of 15, the values from 15
  // to 40 pass.
  return view == VIEW_RL ? value > lower : value < lower;
}

// Where the lower limit's own range ends on the good side: there it is off.
float lowerNone(int view) {
  float low, high;
  if (!vswrLimitRange(view, &low, &high)) return 0;
  return view == VIEW_RL ? high : low;
}

bool lowerActiveAt(int view, float lower) {
  // The limit is off exactly at the end lowerNone() returns: 60 in VIEW_RL, 1 in VIEW_VSWR. So
  // there is no separate switch, and storing that end value turns it off.
  return view == VIEW_RL ? lower < lowerNone(view) : lower > lowerNone(view);
}

// How far a level lies from the edge its rows are counted from.
float offsetOf(int view, float level, const stSCALE& scale) {
  // Return loss and cable loss grow downwards on the plot, so their rows are counted from
  // scale.bottom, the value at the top edge. The others are counted from scale.top. limitRow()
  // turns the result into a row.
  return (view == VIEW_RL || view == VIEW_CABLE) ? level - scale.bottom : scale.top - level;
}

// Pixels of one colour in the plot area, repainted where `hit` says so.
template <typename Hit>
void repaint(SDL_Surface* s, std::uint32_t from, std::uint32_t to, Hit hit) {
  // Rows are read as Uint16, so a surface with another pixel size is left untouched.
  if (!s || s->format->BytesPerPixel != 2) return;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) < 0) return;
  const int right = std::min(kPlotRight, s->w - 1), bottom = std::min(kPlotBottom, s->h - 1);
  for (int y = kPlotTop; y <= bottom; ++y) {
    // pitch counts bytes, so the row offset is added to a byte pointer before the cast to pixels.
    auto* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = kPlotLeft; x <= right; ++x)
      if (row[x] == from && hit(x, y)) row[x] = Uint16(to);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

// One colour replaced by another in n pixels, sixteen at a time: most words
// of the plot hold no trace pixel and are passed over with one test.
void replaceColour(Uint16* p, int n, Uint16 from, Uint16 to) {
  constexpr std::uint64_t kLanes = 0x0001000100010001ull, kHighBits = 0x8000800080008000ull;
  constexpr int kWords = 4, kBlock = 4 * kWords;
  // Copies the colour into all four 16-bit lanes; a lane holds at most 65535, so nothing carries
  // into the next one.
  const std::uint64_t pattern = kLanes * from;
  // Non-zero when a lane of the word holds `from`.
  auto holds = [&](const Uint16* q) {
    std::uint64_t word;
    // memcpy reads the four pixels without asking for 8-byte alignment or breaking the aliasing
    // rules.
    std::memcpy(&word, q, sizeof word);
    const std::uint64_t x = word ^ pattern;
    // After the XOR a matching lane is 0. Subtracting 1 makes it 0xFFFF, and its high bit survives
    // the mask with ~x. A borrow can flag a higher lane wrongly, but only when a lower lane is 0
    // already, so the test of the whole word stays exact.
    return (x - kLanes) & ~x & kHighBits;
  };
  int i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    if ((holds(p + i) | holds(p + i + 4) | holds(p + i + 8) | holds(p + i + 12)) == 0) continue;
    std::replace(p + i, p + i + kBlock, from, to);
  }
  // Handles the pixels left after the last full block: a plot row of 500 pixels has 31 blocks of
  // 16 and 4 pixels here.
  std::replace(p + i, p + n, from, to);
}

// The same for whole rows first..last, as this runs on every frame with a limit line.
void repaintRows(SDL_Surface* s, std::uint32_t from, std::uint32_t to, int first, int last) {
  if (!s || s->format->BytesPerPixel != 2) return;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) < 0) return;
  const int right = std::min(kPlotRight, s->w - 1);
  last = std::min({last, kPlotBottom, s->h - 1});
  // The test of right keeps the pixel count from going negative on a surface narrower than
  // kPlotLeft. A range of rows wholly outside the plot leaves the loop empty.
  for (int y = std::max(first, kPlotTop); y <= last && kPlotLeft <= right; ++y) {
    auto* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    replaceColour(row + kPlotLeft, right + 1 - kPlotLeft, Uint16(from), Uint16(to));
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

// Repaints the trace past a level's row and draws the line there; the trace
// fails below the row when `below`, else above it.
void markRow(SDL_Surface* s, std::uint32_t trace, std::uint32_t red, int row, bool below, float level);

void drawLine(SDL_Surface* s, int row, float level) {
  // markRow() has repainted before this, so a level off the plot draws no line but can still turn
  // the whole trace red. The test also keeps the row small enough for the Sint16 in the rectangle.
  if (row < kPlotTop || row > kLineLastRow) return;
  SDL_Rect bar{Sint16(kPlotLeft), Sint16(row), Uint16(kBarWidth), Uint16(kBarHeight)};
  SDL_FillRect(s, &bar, uiGetColor565(COLOR_GREEN));
  char text[48];
  std::snprintf(text, sizeof text, "Limit Level %.2f", level);
  fontDrawText(s, systemGetFont(0), kTextX, row - kTextAbove, text, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
}

void repaintMultiLimit(SDL_Surface* s, std::uint32_t trace, std::uint32_t red) {
  const int mode = mslMode();
  const bool upper = mode == MSL_BOTH || mode == MSL_UPPER, lower = mode == MSL_BOTH || mode == MSL_LOWER;
  repaint(s, trace, red, [&](int x, int y) {
    // The multi-segment rows are looked up by column from the left edge of the plot, hence the
    // subtraction. A column where a line has no row is not judged against that line.
    const int u = mslUpperRow(x - kPlotLeft), l = mslLowerRow(x - kPlotLeft);
    return (upper && u != MSL_NO_ROW && y < u) || (lower && l != MSL_NO_ROW && y > l);
  });
}

void markRow(SDL_Surface* s, std::uint32_t trace, std::uint32_t red, int row, bool below, float level) {
  // The level's own row is left out on either side, so a trace lying exactly on the line is not
  // repainted.
  if (below) repaintRows(s, trace, red, row + 1, kPlotBottom);
  else repaintRows(s, trace, red, kPlotTop, row - 1);
  drawLine(s, row, level);
}

// A new VSWR level keeps its return-loss form, and the reverse.
void syncForms(int view) {
  // Call this after storing a level: the form of `view` is the source, and the other form is
  // overwritten from it. Views other than VSWR and return loss have no second form and change
  // nothing.
  stVSWR* v = vswrGet();
  if (view == VIEW_VSWR) {
    v->limitRl = vswrVSWRtoRL(v->limitVswr);
    v->lowerRl = vswrLowerRlOf(v->lowerVswr);
  }
  if (view == VIEW_RL) {
    v->limitVswr = std::min(vswrRLtoVSWR(v->limitRl), VSWR_LIMIT_MAX);
    v->lowerVswr = vswrLowerVswrOf(v->lowerRl);
  }
}

int stepLevel(int sign) {
  if (!vswrLimitOn()) return 0;
  const int view = currentView();
  float* level = vswrLimitLevel(view);
  float low, high;
  if (!level || !vswrLimitRange(view, &low, &high)) return 0;
  // One plot pixel in units of the scale: a range of 33 dB gives steps of 0.1 dB.
  const float step = vswrGet()->scale[view].range / kPlotHeight;
  // The return-loss line rises as its level falls.
  const float next = *level + (view == VIEW_RL ? -sign : sign) * step;
  // A step that would leave the range is refused, not shortened: from 59.95 a step of 0.1 toward
  // 60 changes nothing. The negated form refuses NaN as well.
  if (!(next >= low && next <= high)) return 0;
  *level = next;
  syncForms(view);
  limitRefreshMenuItems();
  return 1;
}

// The limit in the form of the display shown.
struct DtfLimit {
  int display;
  float level, lower;
  bool on;
  // The lower limit reads as that of the frequency view of the same form.
  int view() const { return display == DTF_DISPLAY_VSWR ? VIEW_VSWR : VIEW_RL; }
  bool lowerActive() const { return lowerActiveAt(view(), lower); }
};

// Copies the limit out under one lock, so level, lower limit and switch belong to the same display
// and callers can use them without holding the lock.
DtfLimit dtfLimitNow() {
  auto lock = dtfLock();
  const stDTF* d = dtfGet();
  const bool vswr = d->nDisplay == DTF_DISPLAY_VSWR;
  return {d->nDisplay, vswr ? d->limitVswr : d->limitRl, vswr ? d->lowerVswr : d->lowerRl, d->limitState != 0};
}

void resetDtfMarks() {
  _dtfMarks.fill(VSWR_PASS);
  _dtfMarksReady = true;
}

int stepDtf(int sign) {
  {
    // The lock must end with this block: dtfUpdateLimit() takes dtfLock() again through
    // limitRefreshMenuItems() and dtfLimitNow().
    auto lock = dtfLock();
    stDTF* d = dtfGet();
    if (!d->limitState) return 0;
    const bool vswr = d->nDisplay == DTF_DISPLAY_VSWR;
    const stSCALE& scale = vswr ? d->vswrScale : d->rlScale;
    const float step = scale.range / kPlotHeight;
    float& level = vswr ? d->limitVswr : d->limitRl;
    // Up moves the line up: more VSWR, less return loss.
    const float next = level + (vswr ? sign : -sign) * step;
    const float low = vswr ? DTF_VSWR_LIMIT_MIN : 0.0f, high = vswr ? VSWR_LIMIT_MAX : DTF_RL_LIMIT_MAX;
    if (!(next >= low && next <= high)) return 0;
    level = next;
  }
  dtfUpdateLimit();
  return 1;
}

}  // namespace

// Modes not listed, OBJECT_DTF among them, fall into family 0 and so use the reflection switch in
// stVSWR. The DTF line has its own switch, limitState.
int limitFamily(int mode) {
  switch (mode) {
    case OBJECT_CABLE: return 1;
    case OBJECT_IGAIN: return 2;
    case OBJECT_ILOSS: return 3;
    default: return 0;
  }
}

bool vswrLimitOn() { return vswrGet()->limitOn[limitFamily(uiGetObject())] != 0; }

void vswrSetLimitOn(bool on) {
  vswrGet()->limitOn[limitFamily(uiGetObject())] = on ? 1 : 0;
  limitRefreshMenuItems();
}

// On false, low and high are not written, so callers must test the result before they read them.
bool vswrLimitRange(int view, float* low, float* high) {
  switch (view) {
    case VIEW_VSWR: *low = DTF_VSWR_LIMIT_MIN, *high = VSWR_LIMIT_MAX; return true;
    case VIEW_RL: *low = 0, *high = DTF_RL_LIMIT_MAX; return true;
    case VIEW_CABLE: *low = 0, *high = 30; return true;
    case VIEW_GAIN: case VIEW_LOSS: *low = -100, *high = 100; return true;
    default: return false;
  }
}

// The pointer leads into the shared stVSWR state. Writing through it skips the range check,
// syncForms() and the menu refresh that vswrSetLimitLevel() does.
float* vswrLimitLevel(int view) {
  stVSWR* v = vswrGet();
  switch (view) {
    case VIEW_VSWR: return &v->limitVswr;
    case VIEW_RL: return &v->limitRl;
    case VIEW_CABLE: return &v->limitCable;
    case VIEW_GAIN: return &v->limitGain;
    case VIEW_LOSS: return &v->limitLoss;
    default: return nullptr;
  }
}

int vswrSetUpperLimit(double value) { return vswrSetLimitLevel(currentView(), value); }

float* vswrLowerLevel(int view) {
  stVSWR* v = vswrGet();
  switch (view) {
    case VIEW_VSWR: return &v->lowerVswr;
    case VIEW_RL: return &v->lowerRl;
    case VIEW_CABLE: return &v->lowerCable;
    case VIEW_GAIN: return &v->lowerGain;
    case VIEW_LOSS: return &v->lowerLoss;
    default: return nullptr;
  }
}

bool vswrLowerActive(int view) {
  const float* lower = vswrLowerLevel(view);
  return lower && lowerActiveAt(view, *lower);
}

int vswrSetLowerLimit(double value) { return vswrSetLowerLevel(currentView(), value); }

// The result has three values, and LIMIT_LOWER_CROSSED is not zero, so callers must compare with 1
// to see whether the limit was stored. With a return-loss level of 15, a lower limit of 40 is
// stored, 10 or 15 is refused as crossed, and 60 is stored and turns the limit off.
int vswrSetLowerLevel(int view, double value) {
  float* lower = vswrLowerLevel(view);
  const float* level = vswrLimitLevel(view);
  float low, high;
  if (!lower || !level || !vswrLimitRange(view, &low, &high) || !(value >= low && value <= high)) return 0;
  // Off (the range's good end) is always allowed; a line must stay on the good side.
  if (lowerActiveAt(view, float(value)) && !failsLower(view, float(value), *level)) return LIMIT_LOWER_CROSSED;
  *lower = float(value);
  syncForms(view);
  limitRefreshMenuItems();
  return 1;
}

int vswrSetLimitLevel(int view, double value) {
  float* level = vswrLimitLevel(view);
  float low, high;
  if (!level || !vswrLimitRange(view, &low, &high) || !(value >= low && value <= high)) return 0;
  *level = float(value);
  syncForms(view);
  limitRefreshMenuItems();
  return 1;
}

int vswrLimitUp() { return stepLevel(1); }
int vswrLimitDown() { return stepLevel(-1); }

// The result says nothing about pass or fail; the verdict goes into failMark[point]. With testing
// off or an index outside the array, the old mark stays as it was.
int vswrCheckLimit(int point) {
  stVSWR* v = vswrGet();
  if (point < 0 || point >= VSWR_MAX_POINTS || !vswrLimitOn()) return 1;
  const int view = currentView();
  const float value = valueAt(view, point);
  if (vswrMultiLimitActive()) {
    // The frequency is divided by 1e6 to match the start and stop that vswrLimitDraw() hands to
    // mslDraw().
    const bool fails = mslFails(float(vswrPointFrequency(point) / 1e6), value);
    v->failMark[point] = fails ? VSWR_FAIL : VSWR_PASS;
    return 1;
  }
  const float* level = vswrLimitLevel(view);
  if (!level) return 1;
  const bool fails = failsLevel(view, value, *level) ||
                     (vswrLowerActive(view) && failsLower(view, value, *vswrLowerLevel(view)));
  v->failMark[point] = fails ? VSWR_FAIL : VSWR_PASS;
  return 1;
}

bool limitRow(float offsetFromEdge, const stSCALE& scale, int* row) {
  if (!(scale.range > 0)) return false;
  // On a VSWR scale from 1 to 4, a level of 2 has an offset of 2, so its row is 2 * 330 / 3 = 220
  // below kPlotTop. The clamp to kRowFar comes before the conversion, because turning a float
  // beyond the range of int into an int is undefined.
  const float y = offsetFromEdge * kPlotHeight / scale.range + kPlotTop;
  if (std::isnan(y)) return false;
  *row = int(std::max(-kRowFar, std::min(kRowFar, y)));
  return true;
}

bool vswrMultiLimitActive() {
  return systemGet()->menuFlags[kMenuFlagMultiLimit] == 1 && twoPortMode(uiGetObject()) && vswrLimitOn();
}

void vswrRefreshLimit(SDL_Surface* s, int view, const stSCALE& scale, int traceSlot) {
  if (!s || !vswrLimitOn()) return;
  // Trace pixels are found by exact colour, so the trace must already be on the surface, drawn in
  // the colour of traceSlot.
  const std::uint32_t trace = uiGetColor565(traceSlot), red = uiGetColor565(COLOR_RED);
  // The multi-segment lines replace the single level and its lower limit; none of the code below
  // runs with them.
  if (vswrMultiLimitActive()) {
    repaintMultiLimit(s, trace, red);
    return;
  }
  const float* level = vswrLimitLevel(view);
  int row;
  if (!level || !limitRow(offsetOf(view, *level, scale), scale, &row)) return;
  // Cable loss grows downwards: its level fails below the line, its lower limit above.
  const bool below = view == VIEW_CABLE;
  markRow(s, trace, red, row, below, *level);
  if (vswrLowerActive(view) && limitRow(offsetOf(view, *vswrLowerLevel(view), scale), scale, &row))
    markRow(s, trace, red, row, !below, *vswrLowerLevel(view));
}

void vswrLimitSweepEnd() {
  const stVSWR* v = vswrGet();
  if (!vswrLimitOn()) return;
  // Uses the same bound as vswrCheckLimit(), so the scan stays within the marks that function can
  // write, whatever points says.
  const int points = std::min(v->points, VSWR_MAX_POINTS);
  if (std::any_of(v->failMark, v->failMark + points, [](std::int16_t m) { return m == VSWR_FAIL; }))
    wavePlay(WAVE_LIMIT, WAVE_ASYNC);
}

void vswrLimitDraw(int view, const stSCALE& scale, int direction, int traceSlot) {
  SDL_Surface* s = uiGetBuffer();
  if (vswrMultiLimitActive()) {
    const stVSWR* v = vswrGet();
    // direction: 1 when the view's values grow downwards (its top edge shows the bottom value).
    const bool growsUp = direction == 0;
    // With direction 1 the two ends change places: a scale from 0 to 30 is passed as 30, then 0.
    const stMSLRANGE range{float(v->start / 1e6), float(v->stop / 1e6), growsUp ? scale.bottom : scale.top,
                           growsUp ? scale.top : scale.bottom};
    mslDraw(s, range, growsUp ? 1 : 0);
  }
  vswrRefreshLimit(s, view, scale, traceSlot);
}

// ---- DTF

int dtfSetUpperLimit(float value) {
  {
    // Display, range check and write share one lock, so the value is stored in the form it was
    // checked for. A refused value returns from here and leaves marks and alarm state alone.
    auto lock = dtfLock();
    stDTF* d = dtfGet();
    const bool vswr = d->nDisplay == DTF_DISPLAY_VSWR;
    const float low = vswr ? DTF_VSWR_LIMIT_MIN : 0.0f, high = vswr ? VSWR_LIMIT_MAX : DTF_RL_LIMIT_MAX;
    if (!(value >= low && value <= high)) return 0;
    (vswr ? d->limitVswr : d->limitRl) = value;
  }
  dtfUpdateLimit();
  return 1;
}

int dtfSetLimitDb(float rl) {
  if (!(rl >= 0 && rl <= DTF_RL_LIMIT_MAX)) return 0;
  {
    auto lock = dtfLock();
    stDTF* d = dtfGet();
    d->limitRl = rl;
    // Both forms are written whatever the display shows: 20 dB also stores a VSWR of about 1.22.
    // The cap is needed near 0 dB, where the VSWR grows without bound.
    d->limitVswr = std::min(returnLossToVswr(rl), VSWR_LIMIT_MAX);
  }
  dtfUpdateLimit();
  return 1;
}

int dtfSetLowerLimit(float value) {
  {
    auto lock = dtfLock();
    stDTF* d = dtfGet();
    const bool vswr = d->nDisplay == DTF_DISPLAY_VSWR;
    const int view = vswr ? VIEW_VSWR : VIEW_RL;
    const float low = vswr ? DTF_VSWR_LIMIT_MIN : 0.0f, high = vswr ? VSWR_LIMIT_MAX : DTF_RL_LIMIT_MAX;
    if (!(value >= low && value <= high)) return 0;
    // With a VSWR level of 2, a lower limit of 1.5 is stored and 2.5 is refused. A value of 1
    // turns the limit off and skips the comparison.
    if (lowerActiveAt(view, value) && !failsLower(view, value, vswr ? d->limitVswr : d->limitRl))
      return LIMIT_LOWER_CROSSED;
    (vswr ? d->lowerVswr : d->lowerRl) = value;
  }
  dtfUpdateLimit();
  return 1;
}

int dtfLimitUp() { return stepDtf(1); }
int dtfLimitDown() { return stepDtf(-1); }

int dtfSetLimitOn(bool on) {
  {
    auto lock = dtfLock();
    dtfGet()->limitState = on ? 1 : 0;
  }
  dtfUpdateLimit();
  return 1;
}

// Must be called without dtfLock() held, as the menu refresh takes it. Clearing _dtfAlarmed lets a
// changed limit sound again even while the sweep still stands on its last point.
void dtfUpdateLimit() {
  resetDtfMarks();
  _dtfAlarmed = false;
  limitRefreshMenuItems();
}

bool dtfLimitEvaluate(const stDTFLIMITVIEW& view) {
  if (!view.data) return false;
  const DtfLimit limit = dtfLimitNow();
  const int form = view.display == DTF_DISPLAY_VSWR ? VIEW_VSWR : VIEW_RL;
  const bool lower = limit.lowerActive();
  bool failed = false;
  // view.data must hold at least DTF_LIMIT_JUDGED values. The marks from that index up are not
  // written here and keep what resetDtfMarks() gave them.
  for (int i = 0; i < DTF_LIMIT_JUDGED; ++i) {
    const float v = view.data[i];
    const bool fails = failsLevel(form, v, limit.level) || (lower && failsLower(form, v, limit.lower));
    _dtfMarks[std::size_t(i)] = fails ? VSWR_FAIL : VSWR_PASS;
    // The loop goes on after a failure, since every judged mark has to be renewed.
    failed |= fails;
  }
  return failed;
}

void dtfRefreshLimit(SDL_Surface* s, const stDTFLIMITVIEW& view) {
  if (!s) return;
  const DtfLimit limit = dtfLimitNow();
  const bool vswr = view.display == DTF_DISPLAY_VSWR;
  const std::uint32_t trace = uiGetColor565(view.traceSlot), red = uiGetColor565(COLOR_RED);
  auto offset = [&](float level) { return vswr ? view.scale.top - level : level - view.scale.bottom; };
  int row;
  if (!limitRow(offset(limit.level), view.scale, &row)) return;
  // Both displays fail above the level's row, as high VSWR and low return loss both lie toward the
  // top; the lower limit fails below its row.
  markRow(s, trace, red, row, false, limit.level);
  if (limit.lowerActive() && limitRow(offset(limit.lower), view.scale, &row)) markRow(s, trace, red, row, true, limit.lower);
}

void dtfLimitDraw(const stDTFLIMITVIEW& view) {
  if (!dtfLimitNow().on) return;
  // On hold the marks and the alarm state stay frozen, but the repaint and the line below still
  // follow the current level.
  if (!vswrGetHold()) {
    const bool failed = dtfLimitEvaluate(view);
    // One alarm per sweep: the last point stays current for a while.
    const bool lastPoint = view.points > 0 && view.currentPoint == view.points - 1;
    if (lastPoint && failed && !_dtfAlarmed) wavePlay(WAVE_LIMIT, WAVE_ASYNC);
    // With 500 points and a failure, the first draw at point 499 sounds and sets the flag, and
    // further draws there stay silent. Once the current point moves elsewhere the flag drops,
    // ready for the next sweep.
    _dtfAlarmed = lastPoint && (failed || _dtfAlarmed);
  }
  dtfRefreshLimit(uiGetBuffer(), view);
}

const std::int16_t* dtfLimitMarks() {
  // Covers a read before any limit was set. The pointer refers to the static array, so its
  // contents change with each later evaluation or reset.
  if (!_dtfMarksReady) resetDtfMarks();
  return _dtfMarks.data();
}

// ---- menu items

void limitSetMenuHooks(const stLIMITMENUHOOKS& hooks) { _menu = hooks; }

void limitRefreshMenuItems() {
  const stVSWR* v = vswrGet();
  const int mode = uiGetObject();
  const int view = currentView();
  char text[32];
  // A view without a level leaves the text of its menu item as it was.
  if (const float* level = vswrLimitLevel(view)) {
    std::snprintf(text, sizeof text, "%.2f%s", *level, view == VIEW_VSWR ? "" : "dB");
    const int item = twoPortMode(mode) ? ITEM_GAIN_LEVEL : mode == OBJECT_CABLE ? ITEM_CABLE_LEVEL : ITEM_REFL_LEVEL;
    showText(item, text);
  }
  if (const float* lower = vswrLowerLevel(view)) {
    std::snprintf(text, sizeof text, "%.2f%s", *lower, view == VIEW_VSWR ? "" : "dB");
    const int item = twoPortMode(mode) ? ITEM_GAIN_LOWER : mode == OBJECT_CABLE ? ITEM_CABLE_LOWER : ITEM_REFL_LOWER;
    showText(item, text);
  }
  showSwitch(ITEM_REFL_SWITCH, v->limitOn[0] != 0);
  showSwitch(ITEM_CABLE_SWITCH, v->limitOn[1] != 0);
  // Gain and loss share one menu switch: it shows the loss family in OBJECT_ILOSS and the gain
  // family in the other modes.
  showSwitch(ITEM_GAIN_SWITCH, v->limitOn[limitFamily(mode == OBJECT_ILOSS ? OBJECT_ILOSS : OBJECT_IGAIN)] != 0);
  const bool multi = systemGet()->menuFlags[kMenuFlagMultiLimit] == 1;
  showSwitch(ITEM_GAIN_MULTI, multi);
  showSwitch(ITEM_CABLE_MULTI, multi);
  const DtfLimit d = dtfLimitNow();
  const bool vswr = d.display == DTF_DISPLAY_VSWR;
  // Caps the text only; the stored level is not changed.
  const float shown = std::min(d.level, vswr ? VSWR_LIMIT_MAX : DTF_RL_LIMIT_MAX);
  std::snprintf(text, sizeof text, "%.2f%s", shown, vswr ? "" : "dB");
  showText(ITEM_DTF_LEVEL, text);
  showText(ITEM_DTF_LEVEL_DB, text);
  std::snprintf(text, sizeof text, "%.2f%s", d.lower, vswr ? "" : "dB");
  showText(ITEM_DTF_LOWER, text);
  showSwitch(ITEM_DTF_SWITCH, d.on);
}
