// The reflection and transmission screens: one sweep pass, then the view,
// the progress line, the information panel (calibration state, plan, bias
// tee) and the Smith view with its marker readout.
#include "measure/vswr_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/global.h"
#include "display/chart.h"
#include "display/font.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "platform/draw.h"
#include "services/errorscript.h"

namespace {

constexpr int kFontLabels = 12;
// The calibration date and range fit the panel's width only in the small face.
constexpr int kFontCalDetails = 8, kCalDateY = 80, kCalRangeY = 91;
constexpr int kPanelX = 20, kPanelY = 65;
// Counted in drawing passes, not in time.
constexpr int kBlinkEvery = 10, kBlinkEveryHeld = 50;
constexpr int kTextHold = 181;
// Above the trace legend (rows 323-370), four lines with the diagnostic codes.
constexpr int kBiasTeeY = 262, kBiasTeeLine = 14;
// The marker table fills rows 415-445 under the chart: the plan labels keep
// to one row above it, the sweep time goes to the side panel.
constexpr int kLabelsY = 396, kSpanDx = 290;

// Counts the passes of drawCalibrationState, which the sweep and Smith screens share, and times
// the blinking.
unsigned _panelPass = 0;

SDL_Rect chartRect() { return SDL_Rect{CHART_X, CHART_Y, CHART_W, CHART_H}; }

// A direction other than 0 swaps the two texts, so the labels follow a trace that is drawn upside
// down.
void drawScaleTexts(SDL_Surface* s, const stSCALE& scale, int direction) {
  char top[16], bottom[16];
  const float first = direction == 0 ? scale.top : scale.bottom;
  const float last = direction == 0 ? scale.bottom : scale.top;
  std::snprintf(top, sizeof top, "%.1f", first);
  std::snprintf(bottom, sizeof bottom, "%.1f", last);
  fontDrawTextRight(s, kFontLabels, 96, CHART_Y - 6, top, uiGetColor(COLOR_WHITE), TEXT_PLAIN, 40);
  fontDrawTextRight(s, kFontLabels, 96, CHART_BOTTOM_ROW - 6, bottom, uiGetColor(COLOR_WHITE), TEXT_PLAIN, 40);
}

// The data on screen as the accessors tell it: losses grow downwards.
struct ViewPlot {
  // Points into the array owned by the measurement; the plot keeps no copy, so it shows whatever
  // the sweep last wrote.
  const float* data;
  int count;
  stSCALE scale;
  int direction;
};

// Collects array, limits and direction for the current view in one place, so that the trace, limit
// line, markers and scale texts all use the same values. The range is worked out from the two
// limits.
ViewPlot shownPlot() {
  ViewPlot p{};
  p.data = globalGetSurveyInfo(&p.count, &p.scale.top, &p.scale.bottom, nullptr);
  p.scale.range = p.scale.top - p.scale.bottom;
  p.direction = globalSurveyIsInvert();
  return p;
}

// The horizontal axis runs from 0 to count, so the number of points decides how far apart they
// lie. The slot is a palette index, not a colour value.
void drawArray(SDL_Surface* s, const float* data, int count, const stSCALE& scale, int direction, int slot) {
  const SDL_Rect r = chartRect();
  chartDraw2DLine(s, data, &r, uiGetColor565(slot), 0, float(count), scale.range, 0, scale.bottom, direction);
}

void drawTrace(SDL_Surface* s, const ViewPlot& p, int slot) {
  drawArray(s, p.data, p.count, p.scale, p.direction, slot);
}

// Test level of the sweep over its running maximum (blue) and minimum (red) while kept.
void drawAmplitude(SDL_Surface* s) {
  const stVSWR* v = vswrGet();
  const stSCALE& scale = v->scale[VIEW_AMPL];
  // The held extremes are drawn first so that the yellow line of the current sweep stays visible
  // where they meet.
  if (vswrGetAmplitudeHold()) {
    drawArray(s, vswrAmplitudeMax(), v->points, scale, 0, COLOR_BLUE);
    drawArray(s, vswrAmplitudeMin(), v->points, scale, 0, COLOR_RED);
  }
  drawArray(s, vswrAmplitudeArray(), v->points, scale, 0, COLOR_YELLOW);
  chartDrawOverlayMarkers(s, vswrAmplitudeArray(), v->points, scale.range, scale.bottom, 0);
  drawScaleTexts(s, scale, 0);
}

void drawPlanLabels(SDL_Surface* s) {
  const stVSWR* v = vswrGet();
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  char text[64];
  std::snprintf(text, sizeof text, "Start %s", v->startLabel);
  // With a zero span the start and stop labels are shown without their "Start" and "Stop" words.
  fontDrawText(s, kFontLabels, CHART_X, kLabelsY, v->span == 0 ? v->startLabel : text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "Stop %s", v->stopLabel);
  fontDrawTextRight(s, kFontLabels, CHART_X, kLabelsY, v->span == 0 ? v->stopLabel : text, white, TEXT_PLAIN,
                    CHART_W);
  std::snprintf(text, sizeof text, "Center %s", v->centreLabel);
  fontDrawText(s, kFontLabels, CHART_X + 150, kLabelsY, text, white, TEXT_PLAIN);
  fontDrawText(s, kFontLabels, CHART_X + kSpanDx, kLabelsY, v->spanLabel, white, TEXT_PLAIN);
  fontDrawText(s, kFontLabels, kPanelX, kLabelsY, v->sweepTimeLabel, white, TEXT_PLAIN);
}

// Marks the 0 dB row with a triangle on each side of the chart, both pointing inwards. With 0
// outside the scale the mark stays at the nearer edge. For a scale from 10 down to -30 the range
// is 40, so the row lies 30 / 40 of the chart height above the bottom row.
void drawZeroDbTriangles(SDL_Surface* s, const stSCALE& scale) {
  int row;
  if (scale.top <= 0) row = CHART_TOP_ROW;
  else if (scale.bottom >= 0) row = CHART_BOTTOM_ROW;
  else row = int(CHART_BOTTOM_ROW - (0 - scale.bottom) * CHART_H / scale.range);
  const std::uint32_t red = uiGetColor565(COLOR_RED);
  SDL_drawTriangle_TG(s, 135, row - 4, 135, row + 4, 140, row, red, 0, 4);
  SDL_drawTriangle_TG(s, 646, row - 4, 646, row + 4, 641, row, red, 0, 4);
}

// The calibration state at the top of the information panel; "Cal Off" blinks.
void drawCalibrationState(SDL_Surface* s) {
  const stVSWR* v = vswrGet();
  const int font = systemGetFont(5);
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  const int state = vswrCalState();
  // Counted in each state, so the blink phase does not restart when the calibration goes off.
  ++_panelPass;
  if (state == CAL_STATE_OFF) {
    const unsigned every = vswrGetHold() ? kBlinkEveryHeld : kBlinkEvery;
    // The text is left out on one pass in ten, or one in fifty while the sweep is held, so it
    // shows on passes 1 to 9 and is missing on pass 10.
    if (_panelPass % every != 0) fontDrawText(s, font, kPanelX, kPanelY, "Cal Off", uiGetColor(COLOR_RED), TEXT_PLAIN);
    return;
  }
  fontDrawText(s, font, kPanelX, kPanelY, state == CAL_STATE_ON ? "Cal On" : "Cal Off(T)", white, TEXT_PLAIN);
  const bool twoPort = vswrTwoPortMode();
  // Date and range must come from the grid that the current mode corrects with, as each grid has
  // its own.
  const stCALGRID& g = twoPort ? v->twoPortGrid : v->reflGrid;
  char date[VSWR_LABEL];
  const char* d = g.date;
  // The stored date is read by position as YYYY-MM-DD. Format 1 gives MM/DD/YYYY and format 2
  // DD/MM/YYYY. The length test protects the reads up to index 9; a shorter date or another format
  // is shown as stored.
  if (v->dateFormatAtCal == 1 && std::strlen(d) >= 10)
    std::snprintf(date, sizeof date, "%c%c/%c%c/%c%c%c%c", d[5], d[6], d[8], d[9], d[0], d[1], d[2], d[3]);
  else if (v->dateFormatAtCal == 2 && std::strlen(d) >= 10)
    std::snprintf(date, sizeof date, "%c%c/%c%c/%c%c%c%c", d[8], d[9], d[5], d[6], d[0], d[1], d[2], d[3]);
  else std::snprintf(date, sizeof date, "%s", d);
  fontDrawText(s, kFontCalDetails, kPanelX, kCalDateY, date, white, TEXT_PLAIN);
  fontDrawText(s, kFontCalDetails, kPanelX, kCalRangeY, g.range, white, TEXT_PLAIN);
}

// Shows "Off", the set voltage when no sensing is present, or else the measured volts and
// milliamps. Diagnostic logging adds two more lines below.
void drawBiasTee(SDL_Surface* s) {
  const stSYSTEM* sys = systemGet();
  const stSTATUS* st = statusGet();
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  char text[32];
  if (!sys->biasTeeOn) std::snprintf(text, sizeof text, "Off");
  else if (!st->biasSensePresent) std::snprintf(text, sizeof text, "%dV", int(sys->biasVoltage));
  else std::snprintf(text, sizeof text, "%.2fV/%dmA", st->biasTeeVolts, int(st->biasTeeMilliamps));
  fontDrawText(s, kFontLabels, kPanelX, kBiasTeeY, "BiasTee:", white, TEXT_PLAIN);
  fontDrawText(s, kFontLabels, kPanelX, kBiasTeeY + kBiasTeeLine, text, white, TEXT_PLAIN);
  if (!vswrGetDiagnosticLogging()) return;
  // The ADC codes and the voltage register code behind the values, then the
  // volts and the current before the floor of small currents.
  std::snprintf(text, sizeof text, "%d, %d, %d", int(st->biasTeeVoltageCode), int(st->biasTeeCurrentCode),
                devhalBiasVoltageCode(int(sys->biasVoltage)));
  fontDrawText(s, kFontLabels, kPanelX, kBiasTeeY + 2 * kBiasTeeLine, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "%.2f, %d", st->biasTeeVolts, int(st->biasTeeRawMilliamps));
  fontDrawText(s, kFontLabels, kPanelX, kBiasTeeY + 3 * kBiasTeeLine, text, white, TEXT_PLAIN);
}

}  // namespace

// vswrDraw has to run first, because everything after it draws the arrays and the current point
// which that pass leaves behind.
int chartDrawSweepScreen() {
  SDL_Surface* s = uiGetBuffer();
  // Must be read before vswrDraw moves the sweep on, as the end of a sweep is found by comparing
  // the two positions.
  const int pointBefore = vswrGet()->currentPoint;
  vswrDraw();
  const stVSWR* v = vswrGet();
  // The sweep has wrapped when the point number goes down, for example from 190 to 5.
  const bool complete = v->currentPoint < pointBefore || (v->currentPoint == 0 && pointBefore != 0);
  if (vswrGetHold()) fontDrawText(s, systemGetFont(3), 194, 66, errscGetText(kTextHold), uiGetColor(COLOR_YELLOW), TEXT_PLAIN);

  switch (globalGetScaleType()) {
    case VIEW_BOTH:
      // Both arrays share the chart but keep their own scales, and this view draws no scale texts.
      drawArray(s, v->vswr, v->points, v->scale[VIEW_VSWR], 0, COLOR_YELLOW);
      drawArray(s, v->returnLoss, v->points, v->scale[VIEW_RL], 0, COLOR_GREEN);
      // markers of each array
      chartDrawOverlayMarkers(s, v->vswr, v->points, v->scale[VIEW_VSWR].range, v->scale[VIEW_VSWR].bottom, 0);
      chartDrawOverlayMarkers(s, v->returnLoss, v->points, v->scale[VIEW_RL].range, v->scale[VIEW_RL].bottom, 0);
      break;
    case VIEW_AMPL:
      drawAmplitude(s);
      break;
    default: {
      const ViewPlot p = shownPlot();
      // The overlay code chooses the palette slot of the live trace, and the limit hook receives
      // the same slot.
      const int live = chartOverlayLiveColour(COLOR_YELLOW);
      drawTrace(s, p, live);
      // stored traces, the limit line over them, then the markers
      chartDrawOverlayTraces(s);
      const int type = globalGetScaleType();
      // The hook is optional and may be empty.
      if (const auto limits = vswrGetLimitHooks().draw) limits(type, p.scale, p.direction, live);
      chartDrawOverlayMarkers(s, p.data, p.count, p.scale.range, p.scale.bottom, p.direction);
      drawScaleTexts(s, p.scale, p.direction);
      // Only these two views hold signed dB values, where 0 divides gain from loss.
      if (type == VIEW_GAIN || type == VIEW_LOSS) drawZeroDbTriangles(s, p.scale);
    }
  }
  chartDrawSweepProgress(s, v->currentPoint, v->points, complete);
  drawCalibrationState(s);
  drawPlanLabels(s);
  drawBiasTee(s);
  chartFadeIn();
  return 1;
}

// Runs a sweep pass like the other screen, then draws the corrected values as they are, without
// the derived VSWR and return loss arrays.
int chartDrawSmithScreen() {
  vswrDraw();
  chartDrawSmithGrid();
  SDL_Surface* s = uiGetBuffer();
  const stVSWR* v = vswrGet();
  chartDrawSmithTrace(s, v->corrected, v->points, uiGetColor565(COLOR_YELLOW));
  drawCalibrationState(s);
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  const stSTATUS* st = statusGet();
  fontDrawText(s, kFontLabels, 20, 120, "Reflection Coefficient", white, TEXT_PLAIN);
  fontDrawText(s, kFontLabels, 20, 190, "Impedance", white, TEXT_PLAIN);
  char text[64];
  // With the marker off the fields show dashes, and the early return skips the marker circle and
  // the VSWR and return loss line.
  if (!st->smithMarkerOn) {
    fontDrawText(s, kFontLabels, 30, 140, "Rho : --", white, TEXT_PLAIN);
    fontDrawText(s, kFontLabels, 30, 160, "Phase : -- degree", white, TEXT_PLAIN);
    fontDrawText(s, kFontLabels, 30, 210, "R : --", white, TEXT_PLAIN);
    fontDrawText(s, kFontLabels, 30, 230, "X : --", white, TEXT_PLAIN);
    return 1;
  }
  // The marker point may lie beyond the current sweep: with 201 points, 250 becomes 200. The outer
  // limit of 0 is applied last, so a sweep without points still gives a valid index.
  const int k = std::max(0, std::min(int(st->smithMarkerPoint), v->points - 1));
  int mx, my;
  chartSmithPixel(v->corrected[k], mx, my);
  SDL_drawCircle_TG(s, mx, my, 4, uiGetColor565(COLOR_RED), 0, 4);
  // Computed from the same stored value that places the circle, so picture and numbers agree. VSWR
  // and return loss arrive already capped at 65 and 60.
  const stSMITH m = vswrSmithValues(v->corrected[k].real(), v->corrected[k].imag());
  std::snprintf(text, sizeof text, "Rho : %.4f", m.rho);
  fontDrawText(s, kFontLabels, 30, 140, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "Phase : %.2f degree", m.phaseDeg);
  fontDrawText(s, kFontLabels, 30, 160, text, white, TEXT_PLAIN);
  // R and X are printed as ratios to the reference impedance.
  std::snprintf(text, sizeof text, "R : %.4f", m.r);
  fontDrawText(s, kFontLabels, 30, 210, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "X : %.4f", m.x);
  fontDrawText(s, kFontLabels, 30, 230, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "%.2f : 1", m.vswr);
  fontDrawText(s, kFontLabels, 72, 260, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "%.2f dB", m.returnLoss);
  // The offset comes from a fixed sample text rather than the printed VSWR, so the dB value does
  // not move sideways as the digits change.
  fontDrawText(s, kFontLabels, 72 + fontTextWidth(kFontLabels, "00.00 : 1 ", -1), 260, text, white, TEXT_PLAIN);
  return 1;
}
