// Limit lines of the frequency modes and of DTF. Levels from files or the
// remote link are outside input: a scale without height places no line, and
// a level far off the plot is kept off it before it becomes a row.
#include "analysis/limit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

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

enum { ITEM_GAIN_LEVEL = 901, ITEM_GAIN_SWITCH = 905, ITEM_GAIN_MULTI = 906,
       ITEM_DTF_LEVEL = 911, ITEM_DTF_LEVEL_DB = 913, ITEM_DTF_SWITCH = 915,
       ITEM_CABLE_LEVEL = 921, ITEM_CABLE_SWITCH = 925, ITEM_CABLE_MULTI = 926,
       ITEM_REFL_LEVEL = 951, ITEM_REFL_SWITCH = 955 };

stLIMITMENUHOOKS _menu{};
std::array<std::int16_t, DTF_LIMIT_MARKS> _dtfMarks;
bool _dtfMarksReady = false;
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
  const stVSWR* v = vswrGet();
  switch (view) {
    case VIEW_VSWR: return v->vswr[point];
    case VIEW_CABLE: return v->cableLoss[point];
    default: return v->returnLoss[point];
  }
}

// Levels below the line pass in the views where larger is better.
bool failsLevel(int view, float value, float level) {
  return view == VIEW_RL ? value < level : value > level;
}

// How far a level lies from the edge its rows are counted from.
float offsetOf(int view, float level, const stSCALE& scale) {
  return (view == VIEW_RL || view == VIEW_CABLE) ? level - scale.bottom : scale.top - level;
}

// Pixels of one colour in the plot area, repainted where `hit` says so.
template <typename Hit>
void repaint(SDL_Surface* s, std::uint32_t from, std::uint32_t to, Hit hit) {
  if (!s || s->format->BytesPerPixel != 2) return;
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) < 0) return;
  const int right = std::min(kPlotRight, s->w - 1), bottom = std::min(kPlotBottom, s->h - 1);
  for (int y = kPlotTop; y <= bottom; ++y) {
    auto* row = reinterpret_cast<Uint16*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
    for (int x = kPlotLeft; x <= right; ++x)
      if (row[x] == from && hit(x, y)) row[x] = Uint16(to);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

void drawLine(SDL_Surface* s, int row, float level) {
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
    const int u = mslUpperRow(x - kPlotLeft), l = mslLowerRow(x - kPlotLeft);
    return (upper && u != MSL_NO_ROW && y < u) || (lower && l != MSL_NO_ROW && y > l);
  });
}

// A new VSWR level keeps its return-loss form, and the reverse.
void syncForms(int view) {
  stVSWR* v = vswrGet();
  if (view == VIEW_VSWR) v->limitRl = vswrVSWRtoRL(v->limitVswr);
  if (view == VIEW_RL) v->limitVswr = std::min(vswrRLtoVSWR(v->limitRl), VSWR_LIMIT_MAX);
}

int stepLevel(int sign) {
  if (!vswrLimitOn()) return 0;
  const int view = currentView();
  float* level = vswrLimitLevel(view);
  float low, high;
  if (!level || !vswrLimitRange(view, &low, &high)) return 0;
  const float step = vswrGet()->scale[view].range / kPlotHeight;
  // The return-loss line rises as its level falls.
  const float next = *level + (view == VIEW_RL ? -sign : sign) * step;
  if (!(next >= low && next <= high)) return 0;
  *level = next;
  syncForms(view);
  limitRefreshMenuItems();
  return 1;
}

// The limit in the form of the display shown.
struct DtfLimit {
  int display;
  float level;
  bool on;
};

DtfLimit dtfLimitNow() {
  auto lock = dtfLock();
  const stDTF* d = dtfGet();
  return {d->nDisplay, d->nDisplay == DTF_DISPLAY_VSWR ? d->limitVswr : d->limitRl, d->limitState != 0};
}

void resetDtfMarks() {
  _dtfMarks.fill(VSWR_PASS);
  _dtfMarksReady = true;
}

int stepDtf(int sign) {
  {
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

bool vswrLimitRange(int view, float* low, float* high) {
  switch (view) {
    case VIEW_VSWR: *low = DTF_VSWR_LIMIT_MIN, *high = VSWR_LIMIT_MAX; return true;
    case VIEW_RL: *low = 0, *high = DTF_RL_LIMIT_MAX; return true;
    case VIEW_CABLE: *low = 0, *high = 30; return true;
    case VIEW_GAIN: case VIEW_LOSS: *low = -100, *high = 100; return true;
    default: return false;
  }
}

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

int vswrCheckLimit(int point) {
  stVSWR* v = vswrGet();
  if (point < 0 || point >= VSWR_MAX_POINTS || !vswrLimitOn()) return 1;
  const int view = currentView();
  const float value = valueAt(view, point);
  if (vswrMultiLimitActive()) {
    const bool fails = mslFails(float(vswrPointFrequency(point) / 1e6), value);
    v->failMark[point] = fails ? VSWR_FAIL : VSWR_PASS;
    return 1;
  }
  const float* level = vswrLimitLevel(view);
  if (level) v->failMark[point] = failsLevel(view, value, *level) ? VSWR_FAIL : VSWR_PASS;
  return 1;
}

bool limitRow(float offsetFromEdge, const stSCALE& scale, int* row) {
  if (!(scale.range > 0)) return false;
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
  const std::uint32_t trace = uiGetColor565(traceSlot), red = uiGetColor565(COLOR_RED);
  if (vswrMultiLimitActive()) {
    repaintMultiLimit(s, trace, red);
    return;
  }
  const float* level = vswrLimitLevel(view);
  int row;
  if (!level || !limitRow(offsetOf(view, *level, scale), scale, &row)) return;
  const bool below = view == VIEW_CABLE;
  repaint(s, trace, red, [&](int, int y) { return below ? y > row : y < row; });
  drawLine(s, row, *level);
}

void vswrLimitSweepEnd() {
  const stVSWR* v = vswrGet();
  if (!vswrLimitOn()) return;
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
    const stMSLRANGE range{float(v->start / 1e6), float(v->stop / 1e6), growsUp ? scale.bottom : scale.top,
                           growsUp ? scale.top : scale.bottom};
    mslDraw(s, range, growsUp ? 1 : 0);
  }
  vswrRefreshLimit(s, view, scale, traceSlot);
}

// ---- DTF

int dtfSetUpperLimit(float value) {
  {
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
    d->limitVswr = std::min(returnLossToVswr(rl), VSWR_LIMIT_MAX);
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

void dtfUpdateLimit() {
  resetDtfMarks();
  _dtfAlarmed = false;
  limitRefreshMenuItems();
}

bool dtfLimitEvaluate(const stDTFLIMITVIEW& view) {
  if (!view.data) return false;
  const float level = dtfLimitNow().level;
  bool failed = false;
  for (int i = 0; i < DTF_LIMIT_JUDGED; ++i) {
    const float v = view.data[i];
    const bool fails = view.display == DTF_DISPLAY_VSWR ? v > level : v < level;
    _dtfMarks[std::size_t(i)] = fails ? VSWR_FAIL : VSWR_PASS;
    failed |= fails;
  }
  return failed;
}

void dtfRefreshLimit(SDL_Surface* s, const stDTFLIMITVIEW& view) {
  if (!s) return;
  const float level = dtfLimitNow().level;
  const bool vswr = view.display == DTF_DISPLAY_VSWR;
  int row;
  if (!limitRow(vswr ? view.scale.top - level : level - view.scale.bottom, view.scale, &row)) return;
  repaint(s, uiGetColor565(view.traceSlot), uiGetColor565(COLOR_RED), [&](int, int y) { return y < row; });
  drawLine(s, row, level);
}

void dtfLimitDraw(const stDTFLIMITVIEW& view) {
  if (!dtfLimitNow().on) return;
  if (!vswrGetHold()) {
    const bool failed = dtfLimitEvaluate(view);
    // One alarm per sweep: the last point stays current for a while.
    const bool lastPoint = view.points > 0 && view.currentPoint == view.points - 1;
    if (lastPoint && failed && !_dtfAlarmed) wavePlay(WAVE_LIMIT, WAVE_ASYNC);
    _dtfAlarmed = lastPoint && (failed || _dtfAlarmed);
  }
  dtfRefreshLimit(uiGetBuffer(), view);
}

const std::int16_t* dtfLimitMarks() {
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
  if (const float* level = vswrLimitLevel(view)) {
    std::snprintf(text, sizeof text, "%.2f%s", *level, view == VIEW_VSWR ? "" : "dB");
    const int item = twoPortMode(mode) ? ITEM_GAIN_LEVEL : mode == OBJECT_CABLE ? ITEM_CABLE_LEVEL : ITEM_REFL_LEVEL;
    showText(item, text);
  }
  showSwitch(ITEM_REFL_SWITCH, v->limitOn[0] != 0);
  showSwitch(ITEM_CABLE_SWITCH, v->limitOn[1] != 0);
  showSwitch(ITEM_GAIN_SWITCH, v->limitOn[limitFamily(mode == OBJECT_ILOSS ? OBJECT_ILOSS : OBJECT_IGAIN)] != 0);
  const bool multi = systemGet()->menuFlags[kMenuFlagMultiLimit] == 1;
  showSwitch(ITEM_GAIN_MULTI, multi);
  showSwitch(ITEM_CABLE_MULTI, multi);
  const DtfLimit d = dtfLimitNow();
  const bool vswr = d.display == DTF_DISPLAY_VSWR;
  const float shown = std::min(d.level, vswr ? VSWR_LIMIT_MAX : DTF_RL_LIMIT_MAX);
  std::snprintf(text, sizeof text, "%.2f%s", shown, vswr ? "" : "dB");
  showText(ITEM_DTF_LEVEL, text);
  showText(ITEM_DTF_LEVEL_DB, text);
  showSwitch(ITEM_DTF_SWITCH, d.on);
}
