// Trace memory: four stored traces beside the live one. The current trace
// is the channel the live trace is shown as; the others are drawn from their
// stored data in their own colours.
#include "analysis/trace.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "analysis/state.h"
#include "core/assertion.h"
#include "core/global.h"
#include "display/chart.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/dtf.h"
#include "measure/survey.h"
#include "measure/vswr.h"

namespace {

// Position and size as x, y, width, height, in the order traceDraw reads them into an SDL_Rect. A
// capture does not write the rectangle, so a slot depends on resetSlot (or a loaded file) having
// set it.
constexpr std::int16_t kRect[4] = {140, 58, 500, 330};
constexpr int kDtfPoints = 501;
constexpr int kLegendX = 20, kLegendY = 323, kLegendLine = 12, kLegendFont = 12, kLegendWidth = 110;
constexpr int kLegendSmithDx = 10, kLegendSmithDy = 18, kCurrentMarkX = 13;
// One past the last channel index: traceSetRecallSlot takes it as "the live view" instead of a
// slot.
constexpr int kRecallLive = 4;
constexpr float kTinyPower = 1e-24f;  // floor of |S|^2 before the logarithm
// Inside the top of the plot, clear of HOLD and of the marker table below the chart.
constexpr int kHintX = 300, kHintY = 62, kHintBlink = 10;
constexpr const char* kExitHint = "[ Press \"Enter\" Key to Exit. ]";

// T1 to T4 come first and the spare slot last. Records stay in place for the whole run, so
// pointers from traceGet remain valid while their contents change.
stTRACE _slots[TRACE_SLOTS];
int _current = 0;
// The slot that the next traceCapture fills. It is separate from _current, which decides the live
// colour and which slot traceShow acts on.
int _captureTarget = 0;
// False only until a capture target has been chosen: traceCapture then searches for a slot itself.
// Nothing here sets it back to false, so later captures reuse _captureTarget until another
// function moves it.
bool _autoAssign = false;
int _recallSlot = 0;
// Only remembers the menu's choice. traceLoad goes by its own argument and does not read this.
bool _recallLive = false;
unsigned _hintPass = 0;
// Starts with null pointers, so each hook is tested before it is called and the traces work
// without a marker module.
stTRACEMARKERHOOKS _markers{};
TraceMenuNotice _menuNotice = nullptr;

void notifyMenus() {
  if (_menuNotice) _menuNotice();
}

// Leaves out the spare slot, which traceGet, traceGetMutable and traceClearSlot do accept.
bool validChannel(int n) { return n >= 0 && n < TRACE_CHANNELS; }
bool twoPortMode() { return uiGetObject() == OBJECT_IGAIN || uiGetObject() == OBJECT_ILOSS; }
// The test for stored data used throughout. Clearing a slot resets its state but leaves points,
// label and samples behind, so none of those alone shows that a slot is filled.
bool holdsData(const stTRACE& t) { return t.state == TRACE_HOLDS_DATA && t.points > 0; }

void resetSlot(int n) {
  stTRACE& t = _slots[n];
  t.shown = 0;
  t.state = 0;
  t.points = 0;
  std::snprintf(t.label, sizeof t.label, "TRACE CH %d", n + 1);
  std::copy(std::begin(kRect), std::end(kRect), t.rect);
}

// UTC, one byte per field. tm_year counts from 1900, so 2026 is 126 and is stored as 26;
// fileHeader puts the "20" back. A clock before 2000 gives year 0 instead of wrapping in the byte.
void stampTime(std::uint8_t* out) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  const int fields[] = {tm.tm_year - 100, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0, 0};
  for (int i = 0; i < 8; ++i) out[i] = std::uint8_t(std::max(0, fields[i]));
}

// x range, sweep, DTF parameters and limits of the moment.
void storeParameters(stTRACE& t) {
  const stVSWR* v = vswrGet();
  const stDTF* d = dtfGet();
  t.startMHz = float(v->start / 1e6);
  t.stopMHz = float(v->stop / 1e6);
  // Frequencies are the default x range; the DTF case below replaces them with distances.
  t.xStart = t.startMHz;
  t.xStop = t.stopMHz;
  t.dtfStep = d->fStep;
  t.dtfSpare = 0;
  t.distanceStep = d->fDistanceStep;
  t.velocity = d->fVelocity;
  t.cableLoss = d->fCableLoss;
  // The slot may hold the limits of an earlier capture. Outside DTF only the on/off flag is
  // stored, and the limit values stay 0.
  std::fill(std::begin(t.limit), std::end(t.limit), 0.0f);
  switch (uiGetObject()) {
    case OBJECT_DTF:
      t.xStart = d->fStartDistance;
      t.xStop = d->fStopDistance;
      t.limit[0] = d->limitVswr;
      t.limit[1] = d->limitRl;
      t.limitOn = d->limitState;
      break;
    case OBJECT_VSWR:
    case OBJECT_CABLE:
      t.limitOn = v->limitOn[CAL_SET_REFLECTION];
      break;
    case OBJECT_ILOSS:
      t.limitOn = v->limitOn[CAL_SET_LOSS];
      break;
    default:
      t.limitOn = v->limitOn[CAL_SET_GAIN];
      break;
  }
}

// A slot that is shown but empty is one waiting for a capture; hidden empty slots are passed over.
// With T1 filled, T2 hidden and T3 shown and empty, the result is 2. It is -1 when there is none.
int firstFreeShown() {
  for (int n = 0; n < TRACE_CHANNELS; ++n)
    if (_slots[n].shown && !holdsData(_slots[n])) return n;
  return -1;
}

// The difference (T3) or sum (T4) of T2 and T1 in dB through their complex samples.
void combine(int into, bool sum) {
  stTRACE& out = _slots[into];
  const stTRACE& t1 = _slots[0];
  const stTRACE& t2 = _slots[1];
  // Kept aside because the next line copies the whole T1 record, its shown flag included.
  const std::int16_t shown = out.shown;
  // Mode, scale type, limits, time and rectangle come from T1, so the result passes traceDrawable
  // under the same conditions as T1.
  out = t1;
  out.shown = shown;
  for (int k = 0; k < t1.points; ++k) {
    const cplx a = t1.complexData[k], b = t2.complexData[k];
    // Multiplying samples adds their dB values and dividing subtracts them. With |a|^2 = 10 (10
    // dB) and |b|^2 = 1000 (30 dB), the product gives 40 dB and the quotient 20 dB. A zero T1
    // sample gives 0 instead of a division by zero.
    const cplx z = sum ? b * a : (std::norm(a) > 0 ? b / a : cplx(0, 0));
    out.complexData[k] = z;
    // The squared magnitude takes 10 log10, the same as 20 log10 of the magnitude. The floor turns
    // a zero sample into -240 dB instead of minus infinity.
    out.data[k] = 10.0f * std::log10(std::max(kTinyPower, float(std::norm(z))));
  }
  std::snprintf(out.label, sizeof out.label, "%s", sum ? " T2 + T1" : " T2 - T1");
}

void legendText(int n, char* text, std::size_t size) {
  const stTRACE& t = _slots[n];
  if (!holdsData(t)) std::snprintf(text, size, "T%d: --", n + 1);
  else if (twoPortMode() && t.shown && n == 2) std::snprintf(text, size, "T%d: T2 - T1", n + 1);
  else if (twoPortMode() && t.shown && n == 3) std::snprintf(text, size, "T%d: T2 + T1", n + 1);
  else std::snprintf(text, size, "T%d:%s", n + 1, t.label);
  // Cut to the legend's width, ending in "...".
  if (fontTextWidth(kLegendFont, text, -1) > kLegendWidth) {
    std::size_t len = std::strlen(text);
    // Drops one character per pass and measures the rest with "..." in a separate buffer, so the
    // dots never become part of the text being shortened. If not even the dots fit, the text ends
    // up empty.
    while (len > 0) {
      text[--len] = '\0';
      char cut[TRACE_LABEL + 16];
      std::snprintf(cut, sizeof cut, "%s...", text);
      if (fontTextWidth(kLegendFont, cut, -1) <= kLegendWidth) {
        std::snprintf(text, size, "%s", cut);
        break;
      }
    }
  }
}

void legendLine(SDL_Surface* s, int n, int x, int y) {
  char text[TRACE_LABEL + 16];
  legendText(n, text, sizeof text);
  fontDrawText(s, kLegendFont, x, y, text, uiGetColor(TRACE_FIRST_COLOUR + n), TEXT_PLAIN);
  if (n == _current) fontDrawText(s, kLegendFont, kCurrentMarkX, y, ">", uiGetColor(TRACE_FIRST_COLOUR + n), TEXT_PLAIN);
}

}  // namespace

// The struct is copied, so the caller's own need not outlive the call.
void traceSetMarkerHooks(const stTRACEMARKERHOOKS& hooks) { _markers = hooks; }
void traceSetMenuNotice(TraceMenuNotice notice) { _menuNotice = notice; }

// Must run before the first capture is drawn, since it gives every slot its rectangle. T1 is left
// shown and empty, which is what firstFreeShown looks for on the first capture.
int traceInit() {
  for (int n = 0; n < TRACE_SLOTS; ++n) resetSlot(n);
  _current = 0;
  _slots[0].shown = 1;
  notifyMenus();
  return 1;
}

// Changes the live colour and the slot traceShow works on, but not the capture target;
// traceCaptureToCurrent and traceCaptureIntoCurrent move that.
int traceSelect(int n) {
  if (!validChannel(n)) return 0;
  _current = n;
  notifyMenus();
  return 1;
}

int traceGetCurrent() { return _current; }
int traceLiveColour() { return TRACE_FIRST_COLOUR + _current; }

// Returns the state that was set, so 0 stands both for a successful hide and for a refused value.
int traceShow(int on) {
  if (on != 0 && on != 1) return 0;
  _slots[_current].shown = std::int16_t(on);
  notifyMenus();
  return on;
}

// Samples, points and label stay in memory, unread because holdsData goes by the state. The menus
// are not told; callers that need it do so themselves.
void traceClearSlot(int n) {
  if (n >= 0 && n < TRACE_SLOTS) {
    _slots[n].shown = 0;
    _slots[n].state = 0;
  }
}

void traceClearAll(bool reset) {
  for (int n = 0; n < TRACE_SLOTS; ++n) traceClearSlot(n);
  _recallSlot = 0;
  // Without reset the traces are emptied but the current slot and capture target stay, and no slot
  // is shown. With reset T1 becomes current, shown and the capture target, and the next capture
  // goes there without a search.
  if (!reset) return;
  _current = 0;
  _slots[0].shown = 1;
  _captureTarget = 0;
  _autoAssign = true;
  if (_markers.allOff) _markers.allOff();
  notifyMenus();
}

// Counts hidden slots too, but not the spare one.
int traceCountValid() {
  int count = 0;
  for (int n = 0; n < TRACE_CHANNELS; ++n) count += holdsData(_slots[n]) ? 1 : 0;
  return count;
}

const stTRACE* traceGet(int slot) { return (slot >= 0 && slot < TRACE_SLOTS) ? &_slots[slot] : nullptr; }
stTRACE* traceGetMutable(int slot) { return (slot >= 0 && slot < TRACE_SLOTS) ? &_slots[slot] : nullptr; }

// Stored values are those of one mode and one scale type and are not converted. A trace therefore
// drops out while another view is on screen and comes back with its own. The shown flag is left
// for the caller to test.
int traceDrawable(int slot) {
  if (!validChannel(slot)) return 0;
  const stTRACE& t = _slots[slot];
  return holdsData(t) && t.mode == uiGetObject() && t.scaleType == globalGetScaleType() ? 1 : 0;
}

// An empty slot or a point out of range gives 0, which cannot be told from a stored 0.
float traceGetValue(int slot, int point) {
  const stTRACE* t = traceGet(slot);
  if (!t || !holdsData(*t) || point < 0 || point >= t->points) return 0.0f;
  return t->data[point];
}

namespace {

void catchInto(int slot, const cplx* complexData, const float* data, int points, float top, float bottom, int view) {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "traceCatch");
  MF_ASSERT(pDTF != nullptr, "pDTF", "traceCatch");
  // Tested before anything is written, so a refused capture leaves the slot as it was.
  if (!data || points <= 0 || points > TRACE_MAX_POINTS) return;
  stTRACE& t = _slots[slot];
  storeParameters(t);
  t.mode = std::uint16_t(uiGetObject());
  t.scaleType = globalGetScaleType();
  t.state = TRACE_HOLDS_DATA;
  t.shown = 1;
  t.points = std::int16_t(points);
  t.range = top - bottom;
  t.top = top;
  t.bottom = bottom;
  t.view = std::int16_t(view);
  std::copy(data, data + points, t.data);
  stampTime(t.time);
  // Copies a full array whatever `points` says, so the source must hold TRACE_MAX_POINTS entries.
  // Null copies nothing.
  if (complexData) std::copy(complexData, complexData + TRACE_MAX_POINTS, t.complexData);
}

// The data on screen with its samples into a slot, labelled "Current".
void catchShown(int slot) {
  int count = 0;
  float top = 0, bottom = 0;
  const float* data = globalGetSurveyInfo(&count, &top, &bottom, nullptr);
  // The DTF samples are fewer than a full slot: only what the record holds is copied.
  const cplx* complexData = uiGetObject() == OBJECT_DTF ? nullptr : globalGetCplxData();
  catchInto(slot, complexData, data, count, top, bottom, globalSurveyIsInvert());
  if (uiGetObject() == OBJECT_DTF) {
    // Held to the end of the block, so the sample count and the samples are read under one lock.
    const auto lock = dtfLock();
    const stDTF* d = dtfGet();
    std::copy(d->corrected, d->corrected + std::min<std::uint32_t>(d->surveyPoint, TRACE_MAX_POINTS),
              _slots[slot].complexData);
  }
  std::snprintf(_slots[slot].label, TRACE_LABEL, "Current");
}

// The amplitude view's two arrays at once, in its scale: the second (the
// running minimum) into T2 with marker 2, then the first (the running
// maximum) into T1 with marker 1. The running arrays are switched on by the
// first such capture.
int captureAmplitudePair() {
  vswrSetAmplitudeHold(true);
  int count = 0;
  float top = 0, bottom = 0;
  // Called only for the count and the scale; the returned data pointer is not used here.
  globalGetSurveyInfo(&count, &top, &bottom, nullptr);
  const float* arrays[] = {vswrAmplitudeMax(), vswrAmplitudeMin()};
  // T2 goes first so that T1 is filled last and is left as the current slot with marker 1
  // selected.
  for (int slot : {1, 0}) {
    _current = slot;
    _slots[slot].shown = 1;
    if (_markers.selectOn) _markers.selectOn(slot);
    catchInto(slot, nullptr, arrays[slot], count, top, bottom, VIEW_AMPL);
    std::snprintf(_slots[slot].label, TRACE_LABEL, "Current");
  }
  notifyMenus();
  return 1;
}

}  // namespace

void traceCatch(int which, const cplx* complexData, const float* data, int points, float top, float bottom,
                int view) {
  // A `which` of 0 fills the capture target, any other value the current slot.
  catchInto(which == 0 ? _captureTarget : _current, complexData, data, points, top, bottom, view);
}

int traceCapture() {
  if (statusGet()->recallView) return 0;
  // First capture only: takes the first shown empty slot and keeps it as the target. With none,
  // nothing is captured and the next call searches again.
  if (!_autoAssign) {
    const int free = firstFreeShown();
    if (free < 0) return 0;
    _captureTarget = free;
    _autoAssign = true;
  }
  if (!_slots[_captureTarget].shown) return 0;
  if (uiGetObject() == OBJECT_VSWR && globalGetScaleType() == VIEW_AMPL) return captureAmplitudePair();
  catchShown(_captureTarget);
  // Runs after the slot is filled because T3 and T4 are worked out from the T1 and T2 just stored.
  // It does nothing outside the two-port modes.
  traceMath();
  // T3/T4 of the math keep their own labels; the captured slot says "Current".
  std::snprintf(_slots[_captureTarget].label, TRACE_LABEL, "Current");
  notifyMenus();
  return 1;
}

// Stores the screen without touching T1 to T4. The spare slot is outside the channel range, so it
// is never drawn, counted or listed in the legend. Unlike traceCapture this also works in the
// recall view.
int traceCaptureSpare() {
  catchShown(TRACE_SPARE_SLOT);
  return holdsData(_slots[TRACE_SPARE_SLOT]) ? 1 : 0;
}

int traceCaptureIntoCurrent() {
  if (statusGet()->recallView) return 0;
  // Setting the target, the auto-assign mark and the shown flag first makes traceCapture skip its
  // search and pass its test for a hidden target.
  _captureTarget = _current;
  _autoAssign = true;
  _slots[_current].shown = 1;
  return traceCapture();
}

// Moves the capture target without capturing. With the target on T1 and T3 current, T1 is hidden
// and emptied, then T3 is emptied, shown and made the target. The old target has to be dealt with
// before _captureTarget is overwritten.
void traceCaptureToCurrent() {
  if (_markers.slotOff) _markers.slotOff(_captureTarget);
  if (_autoAssign) traceClearSlot(_captureTarget);
  traceClearSlot(_current);
  _captureTarget = _current;
  _autoAssign = true;
  _slots[_current].shown = 1;
  notifyMenus();
  if (_markers.restoreCurrent) _markers.restoreCurrent();
}

int traceGetCaptureTarget() { return _captureTarget; }

int traceMath() {
  if (!twoPortMode()) return 0;
  const stTRACE& t1 = _slots[0];
  const stTRACE& t2 = _slots[1];
  // Equal point counts are required because combine walks both traces by T1's count. When the test
  // fails, T3 and T4 keep what they had.
  if (!t1.shown || !t2.shown || !holdsData(t1) || !holdsData(t2) || t1.points != t2.points) return 0;
  if (_slots[2].shown) combine(2, false);
  if (_slots[3].shown) combine(3, true);
  return 1;
}

void traceSetRecallSlot(int n) {
  if (n == kRecallLive) {
    // The slot chosen earlier is kept, so traceGetRecallSlot still returns it.
    _recallLive = true;
    return;
  }
  if (!validChannel(n)) return;
  _recallLive = false;
  _recallSlot = n;
}

int traceGetRecallSlot() { return _recallSlot; }
bool traceRecallIntoLive() { return _recallLive; }

void traceLabelFromPath(const char* path, char* out, std::size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!path) return;
  // Both the search for the last slash and the copied text stay within the first TRACE_LABEL
  // characters. For "/usb/site/run7" the last slash is at 9, so the label starts at 10 and reads
  // "run7". A path ending in a slash gives an empty label.
  const std::size_t len = strnlen(path, TRACE_LABEL);
  std::size_t from = 0;
  for (std::size_t i = 0; i < len; ++i)
    if (path[i] == '/') from = i + 1;
  std::snprintf(out, size, "%.*s", int(len - from), path + from);
}

void traceDraw(SDL_Surface* s) {
  // In the recall view only T1 is drawn, because loadIntoLive puts the file there.
  const int last = statusGet()->recallView ? 1 : TRACE_CHANNELS;
  for (int n = 0; n < last; ++n) {
    const stTRACE& t = _slots[n];
    if (!t.shown || !traceDrawable(n)) continue;
    const SDL_Rect r{t.rect[0], t.rect[1], std::uint16_t(t.rect[2]), std::uint16_t(t.rect[3])};
    const int type = t.scaleType;
    const int inverted = (type == VIEW_RL || type == VIEW_CABLE) ? 1 : 0;
    float range = t.range, bottom = t.bottom;
    int count = t.points;
    if (t.mode == OBJECT_DTF) {
      // DTF slots follow the DTF scale of the moment.
      const stDTF* d = dtfGet();
      const stSCALE& scale = type == VIEW_VSWR ? d->vswrScale : d->rlScale;
      range = scale.range;
      bottom = scale.bottom;
      count = kDtfPoints;
    }
    // A trace with no height of scale cannot be placed on the chart, so neither its line nor its
    // markers are drawn.
    if (range == 0) continue;
    chartDraw2DLine(s, t.data, &r, uiGetColor565(TRACE_FIRST_COLOUR + n), 0, float(count), range, t.top, bottom,
                    inverted);
    // Called after the line so that the markers lie on top, with the same count and scale the line
    // was drawn with.
    if (_markers.drawSlot) _markers.drawSlot(n, s, t.data, count, range, bottom, inverted);
  }
}

void traceDrawLegend(SDL_Surface* s) {
  const int object = uiGetObject();
  if (object == OBJECT_POWER || object == OBJECT_RFSOURCE) return;
  const bool smith = statusGet()->smithView == 1;
  for (int n = 0; n < TRACE_CHANNELS; ++n) {
    const int x = kLegendX + (smith ? kLegendSmithDx : 0);
    // The Smith view shifts the whole legend. T3, for example, moves from y = 323 + 24 = 347 to
    // 365.
    const int y = kLegendY + kLegendLine * n + (smith ? kLegendSmithDy : 0);
    legendLine(s, n, x, y);
  }
}

void traceLegendText(int n, char* out, std::size_t size) {
  if (!validChannel(n) || !out || size == 0) return;
  // Built in a full-size buffer first, since the shortening in legendText needs the room; only the
  // result is cut to the caller's size.
  char text[TRACE_LABEL + 16];
  legendText(n, text, sizeof text);
  std::snprintf(out, size, "%s", text);
}

void traceDrawExitHint(SDL_Surface* s) {
  if (!statusGet()->recallView) return;
  // Counts draw calls, not time: five passes on, five off, so the blink rate follows the redraw
  // rate.
  if (++_hintPass % kHintBlink < kHintBlink / 2)
    fontDrawText(s, kLegendFont, kHintX, kHintY, kExitHint, uiGetColor(COLOR_YELLOW), TEXT_PLAIN);
}


// ---- the trace-file image of a slot

namespace {

constexpr double kMarkerRound = 0.005;  // distance positions: to the nearest centimetre
constexpr double kEdgeRound = 0.5;
constexpr double kLimitCap1 = 65.0, kLimitCap2 = 60.0;
constexpr double kVelocityScale = 1000.0, kLossScale = 10000.0;  // the file's velocity and loss fields
constexpr double kSampleScale = 1000000.0;                        // and its complex samples
constexpr float kDtfDisplaySpan = 500.0f;  // DTF display points - 1, and the band markers' pixels

// Float to the integer fields: truncated, saturated, 0 for what is not a number.
std::int32_t toI32(double v) {
  // Infinity also gives 0; only finite values are saturated.
  if (!std::isfinite(v)) return 0;
  // Limited before the cast, because converting a double outside the integer's range is undefined
  // in C++. 3e9 becomes 2147483647, and -1.9 becomes -1.
  return std::int32_t(std::max(-2147483648.0, std::min(2147483647.0, std::trunc(v))));
}
std::uint32_t toU32(double v) {
  if (!std::isfinite(v)) return 0;
  return std::uint32_t(std::max(0.0, std::min(4294967295.0, std::trunc(v))));
}

// A text into a fixed field, cut to fit and terminated.
template <std::size_t N>
void copyField(char (&dst)[N], const char* src) {
  // At most N - 1 characters are read and copied, which leaves room for the terminator. Bytes
  // after the terminator keep their old content.
  const std::size_t n = strnlen(src, N - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
}

const char* modeName(int object) {
  switch (object) {
    case OBJECT_VSWR: return "VSWR";
    case OBJECT_DTF: return "DTF";
    case OBJECT_CABLE: return "Cable Loss";
    case OBJECT_IGAIN: return "Insertion Gain";
    case OBJECT_ILOSS: return "Insertion Loss";
    default: return "";
  }
}

// The first 14 digits of a calibration date text ("2026-12-15 08:30:00").
void calDigits(const char* date, char* out, std::size_t size) {
  std::size_t n = 0;
  // Stops one short of `size` to leave room for the terminator, so the size of the field sets how
  // many digits are kept. The example becomes "20261215083000".
  for (const char* c = date; *c && n + 1 < size; ++c)
    if (*c >= '0' && *c <= '9') out[n++] = *c;
  out[n] = '\0';
}

void fileHeader(const stTRACE& t, stTRACEFILE& f) {
  const stSYSTEM* sys = systemGet();
  std::snprintf(f.date, sizeof f.date, "20%02d%02d%02d", t.time[0] % 100, t.time[1] % 100, t.time[2] % 100);
  std::snprintf(f.time, sizeof f.time, "%02d%02d%02d", t.time[3] % 100, t.time[4] % 100, t.time[5] % 100);
  copyField(f.label, t.label);
  copyField(f.modeName, modeName(t.mode));
  copyField(f.maker, "Korvale");
  // Larger than the file's field, so that copyField makes the final cut.
  char model[sizeof f.model + 8];
  systemGetModelName(model, sizeof model);
  copyField(f.model, model);
  std::snprintf(f.version, sizeof f.version, "%.3f", double(APP_VERSION));
  copyField(f.none, "None");
  copyField(f.serial, sys->serialNumber);
  copyField(f.signature, "NV2");
  copyField(f.userName, sys->userName);
  copyField(f.bandName, bandGetTraceName().c_str());
  f.dateFormat = sys->dateFormat;
}

// Takes range, scale and limits from the slot. What a slot does not record (unit, calibration
// state, mean, window, hold, bias tee) comes from the instrument at the moment of saving, not of
// capture.
void fileSweep(const stTRACE& t, stTRACEFILE& f) {
  const stVSWR* v = vswrGet();
  const stDTF* d = dtfGet();
  const bool dtf = t.mode == OBJECT_DTF;
  const bool twoPort = t.mode == OBJECT_IGAIN || t.mode == OBJECT_ILOSS;
  f.dtfFlag = dtf ? 2 : 1;
  f.scaleCode = std::uint8_t(std::max(0, traceScaleCode(t.scaleType)));
  f.modeCode = std::uint8_t(traceModeCode(t.mode));
  f.unit = std::uint8_t(d->nUnit);
  f.sweepStatus = v->calTemperatureOk;
  // Calibration sets: 0 for DTF and the one-port modes, 1 for insertion gain, 2 for insertion
  // loss.
  f.calOn = v->calValid[dtf || !twoPort ? 0 : (t.mode == OBJECT_IGAIN ? 1 : 2)] ? 1 : 0;
  calDigits(twoPort ? v->twoPortGrid.date : v->reflGrid.date, f.calDate, sizeof f.calDate);
  const float mean = dtf ? (t.scaleType == 0 ? d->fMeanVswr : d->fMeanRl)
                         : v->average[std::max(0, std::min(7, int(t.view)))];
  f.mean = toI32(double(mean) * 100);
  const double spanMHz = double(t.stopMHz) - double(t.startMHz);
  // There is one interval fewer than points: 201 points over 400 MHz are 2 MHz apart. A DTF slot
  // brings the step stored at its capture.
  const double step = dtf ? double(t.dtfStep) : (t.points > 1 ? spanMHz / (t.points - 1) : 0);
  f.maxDistance = toI32(traceFileMaxDistance(t.velocity, step));
  f.dtfStart = toI32(double(dtf ? t.xStart : d->fStartDistance) * 100);
  f.dtfStop = toI32(double(dtf ? t.xStop : d->fStopDistance) * 100);
  f.points = std::uint32_t(t.points);
  // Rounded because a float in MHz may lie just below the intended value: 0.7 is held as
  // 0.69999999, which truncation would turn into 699999 Hz instead of 700000.
  f.startHz = toU32(std::round(double(t.startMHz) * 1e6));
  f.stopHz = toU32(std::round(double(t.stopMHz) * 1e6));
  // The fields are unsigned, so a start above the stop must give a span of 0 and not wrap around.
  f.spanHz = f.stopHz - std::min(f.startHz, f.stopHz);
  // The small addition offsets float error before toI32 truncates. A factor of 0.82 is held as
  // 0.81999999 and would be stored as 819; with it the product is 820.1, stored as 820. The loss
  // fields below do the same after scaling.
  f.velocity = toI32((double(t.velocity) + 0.0001) * kVelocityScale);
  f.loss1G = toI32(double(t.cableLoss) * kLossScale + 0.1);
  f.loss2G = toI32(double(d->fCableLoss2G) * kLossScale + 0.1);
  f.scaleTop = toI32(double(t.top) * 100);
  f.scaleBottom = toI32(double(t.bottom) * 100);
  f.hold = vswrGetHold() ? 1 : 0;
  f.limitOn = t.limitOn ? 1 : 0;
  const double l1 = t.limit[0], l2 = t.limit[1];
  // The first limit is capped at 65 except for insertion gain, the second at 60 except for
  // insertion loss. A DTF limit of 70 is thus stored as 6500.
  f.limit[0] = toI32((l1 > kLimitCap1 && t.mode != OBJECT_IGAIN ? kLimitCap1 : l1) * 100);
  f.limit[1] = toI32((l2 > kLimitCap2 && t.mode != OBJECT_ILOSS ? kLimitCap2 : l2) * 100);
  f.limit[2] = toI32(double(t.limit[2]) * 100);
  f.view = std::uint8_t(t.view);
  f.window = d->nWindow;
  f.biasTeeOn = systemGet()->biasTeeOn ? 1 : 0;
}

void fileData(const stTRACE& t, stTRACEFILE& f) {
  const double step = t.points > 1 ? (double(t.stopMHz) - double(t.startMHz)) / (t.points - 1) : 0;
  for (int k = 0; k < t.points; ++k) {
    // Stored in hundredths of a MHz: with a start of 700 MHz and a step of 0.5, point 3 is 701.5
    // MHz and is written as 70150.
    f.freq[k] = toU32((double(t.startMHz) + step * k) * 100);
    f.re[k] = toI32(double(t.complexData[k].real()) * kSampleScale);
    f.im[k] = toI32(double(t.complexData[k].imag()) * kSampleScale);
  }
}

// Marker blocks, band markers and the status marker.
void fileMarkers(int slot, const stTRACE& t, stTRACEFILE& f) {
  std::fill(std::begin(f.markerFreq), std::end(f.markerFreq), TRACE_NO_MARKER);
  std::fill(std::begin(f.markerDist), std::end(f.markerDist), TRACE_NO_MARKER);
  std::fill(std::begin(f.deltaFreqValue), std::end(f.deltaFreqValue), TRACE_NO_MARKER);
  std::fill(std::begin(f.deltaDistValue), std::end(f.deltaDistValue), TRACE_NO_MARKER);
  // Zeroed, so without a read hook every marker and band counts as off.
  stTRACEMARKERSTATE m{};
  if (_markers.read) _markers.read(m);
  // The spare slot holds what was on screen, so it is saved with the markers of the current slot.
  const int owner = slot == TRACE_SPARE_SLOT ? _current : slot;
  const double spanMHz = double(t.stopMHz) - double(t.startMHz);
  const double freqStep = t.points > 1 ? spanMHz / (t.points - 1) : 0;
  const double stopDistance = t.mode == OBJECT_DTF ? t.xStop : dtfGet()->fStopDistance;
  for (int i = 0; i < TRACE_FILE_MARKERS; ++i) {
    const auto& mk = m.marker[i];
    if (mk.on && mk.slot == owner) {
      f.markerFreq[i] = toU32((freqStep * mk.point + t.startMHz) * 100);
      // The point is a position on the 500 intervals of the distance display. With a stop distance
      // of 50 m, point 123 is 12.3 m; the rounding makes it 1230.5, stored as 1230.
      f.markerDist[i] = toU32((stopDistance / kDtfDisplaySpan * mk.point + kMarkerRound) * 100);
    }
    f.deltaFreq[i] = f.deltaDist[i] = mk.delta ? 1 : 0;
    if (mk.delta) f.deltaFreqValue[i] = f.deltaDistValue[i] = toU32(double(mk.deltaX) * 100);
  }
  const stSTATUS* st = statusGet();
  if (st->smithView) {
    // The Smith view records its own marker in the set of the trace's kind.
    const bool dtf = t.mode == OBJECT_DTF;
    std::uint32_t* pos = dtf ? f.markerDist : f.markerFreq;
    std::uint8_t* flags = dtf ? f.deltaDist : f.deltaFreq;
    std::uint32_t* deltas = dtf ? f.deltaDistValue : f.deltaFreqValue;
    // Clears what the loop above wrote in this set, so that only the Smith marker remains, in the
    // first place.
    std::fill(pos, pos + TRACE_FILE_MARKERS, TRACE_NO_MARKER);
    pos[0] = toU32(double(st->smithMarkerMHz) * 100 + kEdgeRound);
    std::fill(flags, flags + TRACE_FILE_MARKERS, std::uint8_t(0));
    std::fill(deltas, deltas + TRACE_FILE_MARKERS, 0u);
  }
  for (int j = 0; j < TRACE_BAND_MARKERS; ++j) {
    const auto& b = m.band[j];
    // Band edges are pixels, 0 to 500 across the sweep. From 700 to 1200 MHz, pixel 250 is 950 MHz
    // and is stored as 95000.
    const auto edge = [&](int pixel) {
      return toU32((spanMHz / kDtfDisplaySpan * pixel + t.startMHz) * 100 + kEdgeRound);
    };
    f.bandStart[j] = b.on ? edge(b.start) : TRACE_NO_MARKER;
    f.bandStop[j] = b.on ? edge(b.stop) : TRACE_NO_MARKER;
    // One bit per band marker: the first and third together give 5.
    if (b.on) f.bandOn |= std::uint8_t(1u << j);
  }
  f.smithView = st->smithView ? 1 : 0;
  // One field with two meanings: the Smith marker's frequency while that marker is on, otherwise
  // the bias-tee voltage.
  f.statusMarkerValue = st->smithMarkerOn ? toU32(double(st->smithMarkerMHz) * 100)
                                          : std::uint32_t(systemGet()->biasVoltage);
  f.statusMarkerPoint = st->smithMarkerOn ? std::uint16_t(st->smithMarkerPoint) : 0;
}

}  // namespace

int traceBuildFileImage(int slot, TraceImage& image) {
  const stTRACE* t = traceGet(slot);
  // A mode without a file code cannot be stored. The limit on points protects the fixed arrays
  // that fileData fills.
  if (!t || !holdsData(*t) || t->points > TRACE_MAX_POINTS || traceModeCode(t->mode) == 0) return 0;
  // Value-initialised, which the steps below rely on: bandOn is only OR-ed into, and sample
  // entries past the last point are not written.
  auto f = std::make_unique<stTRACEFILE>();
  fileHeader(*t, *f);
  fileSweep(*t, *f);
  fileData(*t, *f);
  fileMarkers(slot, *t, *f);
  traceFileEncode(*f, image);
  return 1;
}


// ---- saving and loading trace files

int traceSave(int slot, const char* path, int where) {
  stTRACE* t = traceGetMutable(slot);
  if (!t || !path || !holdsData(*t) || (where != TRACE_SAVE_INTERNAL && where != TRACE_SAVE_USB)) return 0;
  char kept[TRACE_LABEL];
  std::memcpy(kept, t->label, sizeof kept);
  // The image takes its label from the slot, so the file's name has to be set before the image is
  // built. After a successful save the slot keeps the new label.
  copyField(t->label, traceFileLabel(path).c_str());
  TraceImage image;
  int result = traceBuildFileImage(slot, image);
  if (result == 1) result = traceFileWrite(path, image, where == TRACE_SAVE_USB);
  // A refused or failed save leaves the slot as it was.
  if (result != 1) std::memcpy(t->label, kept, sizeof kept);
  return result;
}

namespace {

constexpr double kHz = 1e6;
constexpr double kValueScale = 100.0;
constexpr int kScaleTypes = 8;

// What the state snapshot does not bring back on leaving the recall view. It is filled only when
// the view is entered and used up by traceExitRecall.
struct stRECALLKEPT {
  bool valid;  // a load entered the view (and took the snapshot)
  stTRACE slot0;
  int current;
  bool hold;
  std::uint32_t smithMarkerOn;
  std::int32_t smithMarkerPoint;
  float smithMarkerMHz;
};
stRECALLKEPT _kept{};

// Reverses traceScaleCode by trying each type in turn; an unknown code falls back to type 0.
int scaleTypeOfCode(int code) {
  for (int type = 0; type < kScaleTypes; ++type)
    if (traceScaleCode(type) == code) return type;
  return 0;
}

// The displayed quantity of a sample for a scale type of the current mode.
float sampleValue(int scaleType, cplx c) {
  return scaleType == VIEW_VSWR ? vswrVSWR(c.real(), c.imag()) : vswrReturnLoss(c.real(), c.imag());
}

// Two digits of a text field; 0 when they are not digits.
std::uint8_t digits(const char* text) {
  const int hi = text[0] - '0', lo = text[1] - '0';
  return (hi >= 0 && hi <= 9 && lo >= 0 && lo <= 9) ? std::uint8_t(hi * 10 + lo) : 0;
}

// The DTF display of a DTF file, recalculated from its samples.
bool dtfValues(const stTRACEFILE& f, const cplx* samples, int scaleType, float* out) {
  const float startMHz = float(f.startHz / kHz), stopMHz = float(f.stopHz / kHz);
  // Undoes the scaling of fileSweep: a stored velocity of 820 becomes 0.82, a stop distance of
  // 5000 becomes 50 m.
  const stDTFPARAMS params{startMHz, stopMHz, (startMHz + stopMHz) / 2, f.points, float(f.dtfStop / kValueScale),
                           float(f.velocity / kVelocityScale), float(f.loss1G / kLossScale), float(f.loss2G / kLossScale),
                           f.window};
  std::vector<float> rl(kDtfPoints), vswr(kDtfPoints);
  if (dtfRecalculate(params, samples, rl.data(), vswr.data()) != 1) return false;
  const std::vector<float>& shown = scaleType == VIEW_VSWR ? vswr : rl;
  std::copy(shown.begin(), shown.end(), out);
  return true;
}

// The file as a slot record, its data in the scale type given (a current
// file: from its samples; an older one holds the values themselves).
bool slotFromFile(const stTRACEFILE& f, const char* path, int scaleType, bool scaleOfFile, stTRACE& t) {
  const int points = int(f.points);
  const bool dtf = f.modeCode == traceModeCode(OBJECT_DTF);
  const bool current = traceSignatureCurrent(f.signature);
  t.mode = std::uint16_t(traceObjectOfCode(f.modeCode));
  t.shown = 1;
  t.state = TRACE_HOLDS_DATA;
  t.view = std::int16_t(f.view);
  t.scaleType = scaleType;
  // Runs over the whole slot so that entries past the file's points are zero. In an older file the
  // `re` field holds displayed values, so its samples are zeroed as well.
  for (int k = 0; k < TRACE_MAX_POINTS; ++k)
    t.complexData[k] = k < points && current ? cplx(float(f.re[k] / kSampleScale), float(f.im[k] / kSampleScale))
                                             : cplx(0, 0);
  if (!current) {
    t.points = std::int16_t(points);
    for (int k = 0; k < points; ++k) t.data[k] = float(f.re[k] / kValueScale);
  } else if (dtf) {
    // The slot holds the recalculated display, 501 values however many samples the file has.
    t.points = kDtfPoints;
    // On failure the record is only partly filled. Callers pass a temporary one and drop it, so no
    // slot is affected.
    if (!dtfValues(f, t.complexData, scaleType, t.data)) return false;
  } else {
    t.points = std::int16_t(points);
    for (int k = 0; k < points; ++k) t.data[k] = sampleValue(scaleType, t.complexData[k]);
  }
  // The file's scale fits only values in the file's own view. For another view the scale on screen
  // is used, so the right mode must already be set.
  if (scaleOfFile) {
    t.top = float(f.scaleTop / kValueScale);
    t.bottom = float(f.scaleBottom / kValueScale);
  } else {
    globalGetSurveyInfo(nullptr, &t.top, &t.bottom, nullptr);
  }
  t.range = t.top - t.bottom;
  traceLabelFromPath(path, t.label, sizeof t.label);
  t.startMHz = float(f.startHz / kHz);
  t.stopMHz = float(f.stopHz / kHz);
  t.xStart = dtf ? float(f.dtfStart / kValueScale) : t.startMHz;
  t.xStop = dtf ? float(f.dtfStop / kValueScale) : t.stopMHz;
  t.dtfStep = points > 1 ? (t.stopMHz - t.startMHz) / float(points - 1) : 0;
  t.dtfSpare = 0;
  t.distanceStep = t.xStop / float(kDtfPoints - 1);
  t.velocity = float(f.velocity / kVelocityScale);
  t.cableLoss = float(f.loss1G / kLossScale);
  std::copy(std::begin(kRect), std::end(kRect), t.rect);
  // Reverses the header texts: "20260307" is read from its third character as 26, 3, 7.
  const std::uint8_t time[8] = {digits(f.date + 2), digits(f.date + 4), digits(f.date + 6), digits(f.time),
                                digits(f.time + 2), digits(f.time + 4), 0, 0};
  std::copy(std::begin(time), std::end(time), t.time);
  for (int i = 0; i < 3; ++i) t.limit[i] = float(f.limit[i] / kValueScale);
  t.limitOn = f.limitOn;
  return true;
}

// Step 6 of a load: the file's range against the current one.
int rangeMismatch(const stTRACEFILE& f) {
  if (f.modeCode == traceModeCode(OBJECT_DTF)) {
    // Compared in whole centimetres after the same truncation as in the file, so 50.004 m matches
    // 50 m. Only the stop distance counts, not the start.
    if (f.dtfStop != toI32(double(dtfGet()->fStopDistance) * 100)) {
      std::printf("Distance Range doesn't Match...\n\r");
      return TRACE_DISTANCE_MISMATCH;
    }
    return 0;
  }
  const stVSWR* v = vswrGet();
  if (f.startHz != v->start || f.stopHz != v->stop) {
    std::printf("Frequency Range doesn't Match...\n\r");
    return TRACE_FREQ_MISMATCH;
  }
  return 0;
}

// The first of T1-T4 without data, or -1.
int firstEmpty() {
  // Unlike firstFreeShown this accepts hidden slots too.
  for (int n = 0; n < TRACE_CHANNELS; ++n)
    if (!holdsData(_slots[n])) return n;
  return -1;
}

void loadIntoSlot(const stTRACE& t) {
  const std::int16_t shown = 1;
  _slots[_recallSlot] = t;
  _slots[_recallSlot].shown = shown;
  // The next capture would overwrite the trace just loaded, so the target moves to the first empty
  // slot. If all four are full it stays.
  if (_recallSlot == _captureTarget) {
    const int free = firstEmpty();
    if (free >= 0) _captureTarget = free;
  }
  notifyMenus();
}

// The sweep plan and scale of the file for the live view (frequency modes).
void applySweep(const stTRACEFILE& f, const stTRACE& t) {
  stVSWR* v = vswrGet();
  // With a reversed range or fewer than two points the current plan is kept; the scale and data
  // are still applied.
  if (f.startHz <= f.stopHz && f.points >= 2) {
    v->start = f.startHz;
    v->stop = f.stopHz;
    v->centre = vswrMidpoint(f.startHz, f.stopHz);
    v->span = f.stopHz - f.startHz;
    v->points = std::int32_t(f.points);
    vswrRefreshPlan();
  }
  vswrSetScaleType(t.scaleType);
  v->scale[t.scaleType] = stSCALE{t.top, t.bottom, t.range};
  // The live arrays show the file as if it had just been measured.
  for (int k = 0; k < t.points; ++k) {
    const cplx c = t.complexData[k];
    v->corrected[k] = c;
    v->vswr[k] = vswrVSWR(c.real(), c.imag());
    v->returnLoss[k] = vswrReturnLoss(c.real(), c.imag());
    v->cableLoss[k] = v->returnLoss[k];
    // The shown array takes the slot's own values, which matters for an older file: its samples
    // are zero and the values worked out from them do not show the trace.
    float* shown = t.scaleType == VIEW_VSWR ? v->vswr : t.scaleType == VIEW_CABLE ? v->cableLoss : v->returnLoss;
    shown[k] = t.data[k];
  }
  v->currentPoint = 0;
  v->pointsMeasured = v->points - 1;
}

// The DTF parameters, display and scale of the file for the live view.
void applyDtf(const stTRACEFILE& f, const stTRACE& t) {
  dtfSetUnit(f.unit);
  dtfSetWindow(f.window);
  const float startMHz = float(f.startHz / kHz), stopMHz = float(f.stopHz / kHz);
  if (dtfSetStopFreq(stopMHz, 0) != 1 || dtfSetStartFreq(startMHz, 0) != 1) dtfSetStopFreq(stopMHz, 0);
  dtfSetSurveyPoint(int(f.points));
  const float metres = float(f.dtfStop / kValueScale);
  // The file holds metres; the distance is passed in the unit set at the top of this function.
  dtfSetDistance(f.unit == DTF_UNIT_FEET ? metres * DTF_FEET_PER_METRE : metres);
  dtfSetDisplay(t.scaleType == VIEW_VSWR ? DTF_DISPLAY_VSWR : DTF_DISPLAY_RL);
  // Covers the direct writes into the DTF record; the setter calls come before it.
  const auto lock = dtfLock();
  stDTF* d = dtfGet();
  stSCALE& scale = t.scaleType == VIEW_VSWR ? d->vswrScale : d->rlScale;
  scale = stSCALE{t.top, t.bottom, t.range};
  float* shown = t.scaleType == VIEW_VSWR ? d->vswrDisplay : d->rlDisplay;
  std::copy(t.data, t.data + kDtfPoints, shown);
  std::copy(t.complexData, t.complexData + std::min<std::uint32_t>(f.points, TRACE_MAX_POINTS), d->corrected);
}

// Step 7: the live instrument kept, the file's mode and parameters shown.
int loadIntoLive(const stTRACEFILE& f, const char* path) {
  stSTATUS* st = statusGet();
  const int liveObject = uiGetObject();
  const bool entering = !st->recallView;
  // Taken before the mode changes, and only on entry. Loading a second file from within the recall
  // view must not replace the snapshot of the user's setup with that of the first file.
  if (entering) stateSaveNOverlay();
  // The file's values are those of its own mode.
  uiSetObject(traceObjectOfCode(f.modeCode));
  auto t = std::make_unique<stTRACE>();
  // Filled before anything else changes, so a failed load only has to put the mode back.
  if (!slotFromFile(f, path, scaleTypeOfCode(f.scaleCode), true, *t)) {
    uiSetObject(liveObject);
    return TRACE_INVALID;
  }
  // Must come before the lines below, which overwrite T1, the current slot, the hold and the Smith
  // marker being saved here.
  if (entering)
    _kept = stRECALLKEPT{true, _slots[0], _current, vswrGetHold(), st->smithMarkerOn, st->smithMarkerPoint,
                         st->smithMarkerMHz};
  st->recallView = 1;
  dtfSetRecallView(true);
  vswrSetHold(true);
  st->smithMarkerOn = 0;
  _slots[0] = *t;
  _current = 0;
  if (t->mode == OBJECT_DTF) applyDtf(f, *t);
  else applySweep(f, *t);
  if (_markers.allOff) _markers.allOff();
  if (_markers.loadFromFile) _markers.loadFromFile(f);
  notifyMenus();
  return 1;
}

}  // namespace

int traceLoad(const char* path, bool intoLive) {
  if (!path) return TRACE_READ_FAILED;
  auto f = std::make_unique<stTRACEFILE>();
  const int opened = traceFileOpen(path, *f);
  if (opened != TRACE_FILE_OK) return opened;
  const int object = traceObjectOfCode(f->modeCode);
  // Only a slot needs the mode to match; the live view switches to the file's mode.
  if (object != uiGetObject() && !intoLive) {
    std::printf("Mode doesn't Match...\n\r");
    return TRACE_MODE_MISMATCH;
  }
  // Worked out before the live branch, so its message is printed for a live load too, though only
  // a slot load is refused for it.
  const int mismatch = rangeMismatch(*f);
  if (intoLive) return loadIntoLive(*f, path);
  if (mismatch) return mismatch;
  auto t = std::make_unique<stTRACE>();
  // A current file gives the values of the view on screen from its samples;
  // an older one holds the values of its own view only.
  const int fileType = scaleTypeOfCode(f->scaleCode);
  const int scaleType = traceSignatureCurrent(f->signature) ? globalGetScaleType() : fileType;
  if (!slotFromFile(*f, path, scaleType, scaleType == fileType, *t)) return TRACE_INVALID;
  loadIntoSlot(*t);
  return 1;
}

int traceExitRecall() {
  stSTATUS* st = statusGet();
  if (!st->recallView) return 0;
  st->recallView = 0;
  dtfSetRecallView(false);
  // Restores once only. T1 and the markers come back first, then the setup snapshot, then the
  // hold. The restart asks for a new sweep, since the live arrays were filled from the file.
  if (_kept.valid) {
    _kept.valid = false;
    _slots[0] = _kept.slot0;
    _current = _kept.current;
    st->smithMarkerOn = _kept.smithMarkerOn;
    st->smithMarkerPoint = _kept.smithMarkerPoint;
    st->smithMarkerMHz = _kept.smithMarkerMHz;
    stateLoadNOverlay();
    vswrSetHold(_kept.hold);
    vswrRequestRestart();
  }
  notifyMenus();
  if (_markers.restoreCurrent) _markers.restoreCurrent();
  return 1;
}

// Loops up to TRACE_CHANNELS leave the spare slot out because it lies at the end of the array.
static_assert(TRACE_SPARE_SLOT == TRACE_SLOTS - 1, "the spare slot is the last");
