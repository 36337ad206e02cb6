// The DTF screen: the trace over distance, the axis and info line, and the
// side panel. Everything is copied out of the DTF context under its lock and
// drawn from the copy, so the worker never waits for the drawing.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/assertion.h"
#include "core/global.h"
#include "display/chart.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/dtf.h"
#include "dtf/window.h"
#include "platform/draw.h"

namespace {

constexpr int kFontLabels = 12;
constexpr int kStartLabelX = 130, kStopLabelX = 605, kAxisLabelY = 393;
constexpr int kAxisTitleY = 408;
constexpr int kPanelX = 20;
constexpr int kCalStateY = 65, kCalDateY = 80, kCalRangeY = 89;
// Rows of the side panel, top down, ending above the trace legend (row 323):
// the band name takes two value lines.
enum { ROW_DISTANCE, ROW_POINTS, ROW_SPAN, ROW_BAND, ROW_CABLE, ROW_LOSS, ROW_VELOCITY, PANEL_ROWS };
// Label rows, with values 13 pixels lower. The band row starts at 196, so its two name lines fall
// at 209 and 222, which is why the next label waits until 240. The loss and velocity rows carry
// their figure in the label itself and can sit 20 pixels apart.
constexpr int kPanelRowY[PANEL_ROWS] = {112, 140, 168, 196, 240, 270, 290};
constexpr int kPanelValueGap = 13;
// Two name lines share the 20 pixels under the label, set tight.
constexpr int kBandSecondLineGap = 13;

// Snapshot of one screen refresh. Distances stay in metres and the loss in dB per metre;
// conversion to feet happens at drawing time.
struct Frame {
  float rl[DTF_DISPLAY_POINTS];
  float vswr[DTF_DISPLAY_POINTS];
  cplx samples[DTF_MAX_POINTS];
  stSCALE vswrScale, rlScale;
  SDL_Rect rect;
  int display;
  bool feet;
  std::uint32_t points, window, limit;
  float startDistance, stopDistance, centreDistance;
  float velocity, cableLoss;
  float spanMHz;
  char startLabel[DTF_LABEL], stopLabel[DTF_LABEL], cableName[DTF_CABLE_NAME];
  int currentPoint;
  stBANDNAME band;
};

// The drawing routines below read this copy and not the context, so calling one of them on its own
// shows whatever copyFrame last stored.
Frame _frame;

// Takes the DTF lock itself, so the caller must not already hold it; the mutex is not recursive.
// The lock is released on return, before any drawing starts.
void copyFrame() {
  auto lock = dtfLock();
  const stDTF* d = dtfGet();
  std::copy(std::begin(d->rlDisplay), std::end(d->rlDisplay), _frame.rl);
  std::copy(std::begin(d->vswrDisplay), std::end(d->vswrDisplay), _frame.vswr);
  // Copies the measured points only. Entries past surveyPoint keep values from an earlier, longer
  // sweep, so readers must stop at _frame.points.
  std::copy(d->corrected, d->corrected + d->surveyPoint, _frame.samples);
  _frame.vswrScale = d->vswrScale;
  _frame.rlScale = d->rlScale;
  _frame.rect = d->chartRect;
  _frame.display = d->nDisplay;
  _frame.feet = d->nUnit == DTF_UNIT_FEET;
  _frame.points = d->surveyPoint;
  _frame.window = d->nWindow;
  _frame.limit = d->nDistanceLimit;
  _frame.startDistance = d->fStartDistance;
  _frame.stopDistance = d->fStopDistance;
  _frame.centreDistance = d->fCenterDistance;
  _frame.velocity = d->fVelocity;
  _frame.cableLoss = d->fCableLoss;
  _frame.spanMHz = float((pVSWR->stop - pVSWR->start) / 1e6);
  // Copies the whole arrays with their terminators; source and destination are declared with the
  // same size constants and must stay that way.
  std::memcpy(_frame.startLabel, d->szStartLabel, sizeof _frame.startLabel);
  std::memcpy(_frame.stopLabel, d->szStopLabel, sizeof _frame.stopLabel);
  std::memcpy(_frame.cableName, d->szCableName, sizeof _frame.cableName);
  // The sweep position and the frequency range come from the shared reflection context, not from
  // stDTF.
  _frame.currentPoint = pVSWR->currentPoint;
  _frame.band = bandGetName();
}

// Multiply a length in metres by this, but divide a per-metre figure by it.
float unitFactor() { return _frame.feet ? DTF_FEET_PER_METRE : 1.0f; }

void text(SDL_Surface* s, int x, int y, const char* t) {
  fontDrawText(s, kFontLabels, x, y, t, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
}

void textCentred(SDL_Surface* s, int centreX, int y, const char* t) {
  text(s, centreX - fontTextWidth(kFontLabels, t, -1) / 2, y, t);
}

// Direction 1 swaps the two labels to match the flipped trace: a scale with top 60 and bottom 0 is
// labelled 0.0 at the upper row and 60.0 at the lower.
void drawScaleTexts(SDL_Surface* s, const stSCALE& scale, int direction) {
  char top[16], bottom[16];
  std::snprintf(top, sizeof top, "%.1f", direction == 0 ? scale.top : scale.bottom);
  std::snprintf(bottom, sizeof bottom, "%.1f", direction == 0 ? scale.bottom : scale.top);
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  fontDrawTextRight(s, kFontLabels, 96, CHART_TOP_ROW - 6, top, white, TEXT_PLAIN, 40);
  fontDrawTextRight(s, kFontLabels, 96, CHART_BOTTOM_ROW - 6, bottom, white, TEXT_PLAIN, 40);
}

// The calibration state of the reflection sweep with its date and range.
// The sweep module decides the state (flag and temperature), as for the
// reflection screen.
void drawCalibration(SDL_Surface* s) {
  const stVSWR* v = vswrGet();
  const int font = systemGetFont(5);
  const int state = vswrCalState();
  // Without a calibration there is no date or range to show. The "Cal Off(T)" state does not stop
  // here and still shows both.
  if (state == CAL_STATE_OFF) {
    fontDrawText(s, font, kPanelX, kCalStateY, "Cal Off", uiGetColor(COLOR_RED), TEXT_PLAIN);
    return;
  }
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  fontDrawText(s, font, kPanelX, kCalStateY, state == CAL_STATE_ON ? "Cal On" : "Cal Off(T)", white, TEXT_PLAIN);
  const char* d = v->reflGrid.date;
  char line[64];
  // The highest index read is 18, hence at least 19 characters. The separators at 4, 7, 10, 13 and
  // 16 are replaced, so YYYY-MM-DD hh:mm:ss appears as YYYY/MM/DD hh:mm:ss. A shorter text drops
  // this row but keeps the range.
  if (std::strlen(d) >= 19) {
    std::snprintf(line, sizeof line, "%c%c%c%c/%c%c/%c%c %c%c:%c%c:%c%c", d[0], d[1], d[2], d[3], d[5], d[6], d[8],
                  d[9], d[11], d[12], d[14], d[15], d[17], d[18]);
    fontDrawText(s, font, kPanelX, kCalDateY, line, white, TEXT_PLAIN);
  }
  std::snprintf(line, sizeof line, "%.2f ~ %.2f", v->reflGrid.start / 1e6, v->reflGrid.stop / 1e6);
  fontDrawText(s, font, kPanelX, kCalRangeY, line, white, TEXT_PLAIN);
}

// A null value leaves the second line out.
void panelRow(SDL_Surface* s, int row, const char* label, const char* value) {
  const int y = kPanelRowY[row];
  text(s, kPanelX, y, label);
  if (value) text(s, kPanelX + 6, y + kPanelValueGap, value);
}

void drawSmith() {
  chartDrawSmithGrid();
  SDL_Surface* s = uiGetBuffer();
  chartDrawSmithTrace(s, _frame.samples, int(_frame.points), uiGetColor565(COLOR_YELLOW));
  drawCalibration(s);
}

}  // namespace

int dtfDraw() {
  SDL_Surface* s = uiGetBuffer();
  const bool vswr = _frame.display == DTF_DISPLAY_VSWR;
  const float* data = vswr ? _frame.vswr : _frame.rl;
  const stSCALE& scale = vswr ? _frame.vswrScale : _frame.rlScale;
  // Return loss grows downwards: a strong reflection stands up from the bottom.
  const int direction = vswr ? 0 : 1;
  const int live = chartOverlayLiveColour(COLOR_YELLOW);
  // The trace always has 501 display points, however many points the sweep measured.
  chartDraw2DLine(s, data, &_frame.rect, uiGetColor565(live), 0, float(DTF_DISPLAY_POINTS), scale.range, scale.top,
                  scale.bottom, direction);
  // stored traces, the limit line over them, then the markers
  chartDrawOverlayTraces(s);
  // The hook may be unset, in which case no limit line appears. The view's data points into _frame
  // and is overwritten by the next copyFrame, so a hook must not keep it.
  if (const auto limit = dtfGetLimitHooks().draw)
    limit(stDTFLIMITVIEW{data, _frame.display, scale, _frame.currentPoint, int(_frame.points), live});
  chartDrawOverlayMarkers(s, data, DTF_DISPLAY_POINTS, scale.range, scale.bottom, direction);
  drawScaleTexts(s, scale, direction);
  return 1;
}

void dtfDrawInfo() {
  SDL_Surface* s = uiGetBuffer();
  text(s, kStartLabelX, kAxisLabelY, _frame.startLabel);
  text(s, kStopLabelX, kAxisLabelY, _frame.stopLabel);
  char line[64];
  // Only the centre is converted here; the start and stop labels were copied as finished text. A
  // centre of 50 m reads 164.0 Feet.
  const float centre = _frame.centreDistance * unitFactor();
  if (_frame.feet) std::snprintf(line, sizeof line, "%.1f Feet", centre);
  else if (systemGetLanguage() == LANG_SPANISH) std::snprintf(line, sizeof line, "%.1f Metros", centre);
  else std::snprintf(line, sizeof line, "%.1f Meter", centre);
  const int middle = _frame.rect.x + _frame.rect.w / 2;
  textCentred(s, middle, kAxisLabelY, line);
  textCentred(s, middle, kAxisTitleY, _frame.feet ? "Distance (Feet)" : "Distance (Meter)");
  std::snprintf(line, sizeof line, "Window : %s", dtfWindowShortName(int(_frame.window)));
  fontDrawTextRight(s, kFontLabels, _frame.rect.x, kAxisTitleY, line, uiGetColor(COLOR_WHITE), TEXT_PLAIN,
                    _frame.rect.w);
}

void dtfDrawNonOverlay() {
  MF_ASSERT(pVSWR != nullptr, "pVSWR", "dtfDrawNonOverlay");
  SDL_Surface* s = uiGetBuffer();
  drawCalibration(s);
  char value[64];
  // The conversion to int drops the fraction: 101 m is 331.28 feet and shows as 331.
  if (_frame.feet) std::snprintf(value, sizeof value, "%d feet", int(float(_frame.limit) * DTF_FEET_PER_METRE));
  else std::snprintf(value, sizeof value, "%d meter", int(_frame.limit));
  panelRow(s, ROW_DISTANCE, "Max Distance :", value);
  std::snprintf(value, sizeof value, "%d Point", int(_frame.points));
  panelRow(s, ROW_POINTS, "Point :", value);
  std::snprintf(value, sizeof value, "%.2f MHz", _frame.spanMHz);
  panelRow(s, ROW_SPAN, "Span :", value);
  panelRow(s, ROW_BAND, "Band Name :", _frame.band.line1.c_str());
  // A long name takes a second line inside the row.
  text(s, kPanelX + 6, kPanelRowY[ROW_BAND] + kPanelValueGap + kBandSecondLineGap,
       _frame.band.line2.c_str());
  panelRow(s, ROW_CABLE, "Cable :", _frame.cableName);
  // A loss per foot is smaller than one per metre, so this divides: 0.328 dB per metre shows as
  // 0.1000 in feet.
  std::snprintf(value, sizeof value, "CL : %.4f", _frame.cableLoss / unitFactor());
  panelRow(s, ROW_LOSS, value, nullptr);
  std::snprintf(value, sizeof value, "VT : %.3f", _frame.velocity);
  panelRow(s, ROW_VELOCITY, value, nullptr);
}

// The copy must come first, since everything after it draws from _frame. The Smith view returns
// early, without the distance axis, the sweep progress or the fade-in.
int dtfDrawScreen() {
  copyFrame();
  if (statusGet()->smithView == 1) {
    drawSmith();
    return 1;
  }
  dtfDraw();
  chartDrawSweepProgress(uiGetBuffer(), _frame.currentPoint, int(_frame.points), false);
  dtfDrawInfo();
  dtfDrawNonOverlay();
  chartFadeIn();
  return 1;
}
