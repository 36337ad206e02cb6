#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/assertion.h"
#include "core/global.h"
#include "device/rfpath.h"
#include "display/font.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/errorscript.h"
#include "platform/draw.h"

namespace {

constexpr int kProgressY = 390;
constexpr int kProgressFull = 501;
constexpr float kProgressWidth = 500.0f;
constexpr int kFontLabels = 12;
// The calibration date and range fit the panel's width only in the small face.
constexpr int kFontCalDetails = 8, kCalDateY = 80, kCalRangeY = 91;
constexpr int kSmithX = 250, kSmithY = 56;
constexpr int kSmithPanelX = 206;
constexpr int kPanelX = 20, kPanelY = 65;
constexpr int kBlinkEvery = 10, kBlinkEveryHeld = 50;
constexpr int kTextHold = 181;

float _lowerFreq = 25.0f, _upperFreq = 4000.0f;
bool _fadePending = true;
stSCREENOBJ _smith{};
unsigned _panelPass = 0;

int plot(SDL_Surface* target, const float* data, const SDL_Rect* rect, std::uint32_t colour, float count,
         float range, float offset, int direction, bool clamp) {
  MF_ASSERT(target != nullptr, "pTarget", "chart");
  MF_ASSERT(data != nullptr, "pChartData", "chart");
  MF_ASSERT(rect != nullptr, "sdlRect", "chart");
  const float n = count - 1.0f;
  const float baseline = direction == 0 ? float(rect->y + rect->h) : float(rect->y);
  const float xscale = float(rect->w) / n;
  const float yscale = float(rect->h) / range;
  auto row = [&](float d) {
    int y = int(direction == 0 ? baseline - d * yscale : baseline + d * yscale);
    if (clamp) {
      if (y <= CHART_TOP_ROW - 1) y = CHART_TOP_ROW;
      if (y >= CHART_BOTTOM_ROW) y = CHART_BOTTOM_ROW;
    }
    return y;
  };
  for (int i = 0; float(i) < n; ++i) {
    const int x0 = int(float(i) * xscale), x1 = int(float(i + 1) * xscale);
    const int y0 = row(data[i] - offset), y1 = row(data[i + 1] - offset);
    SDL_drawLine_TG(target, rect->x + x0, y0, rect->x + x1, y1, colour, 0, 0);
  }
  return 1;
}

SDL_Rect chartRect() { return SDL_Rect{CHART_X, CHART_Y, CHART_W, CHART_H}; }

// The array of a view, its scale and its direction (losses grow downwards).
struct ViewPlot {
  const float* data;
  const stSCALE* scale;
  int direction;
};

ViewPlot viewPlot(int view) {
  stVSWR* v = vswrGet();
  switch (view) {
    case VIEW_RL: return {v->returnLoss, &v->scale[VIEW_RL], 1};
    case VIEW_CABLE: return {v->cableLoss, &v->scale[VIEW_CABLE], 1};
    case VIEW_GAIN: case VIEW_LOSS: return {v->returnLoss, &v->scale[view], 0};
    default: return {v->vswr, &v->scale[VIEW_VSWR], 0};
  }
}

void drawTrace(SDL_Surface* s, const ViewPlot& p, int slot) {
  const SDL_Rect r = chartRect();
  plot(s, p.data, &r, uiGetColor565(slot), float(vswrGet()->points), p.scale->range, p.scale->bottom, p.direction,
       true);
}

void drawScaleTexts(SDL_Surface* s, const stSCALE& scale, int direction) {
  char top[16], bottom[16];
  const float first = direction == 0 ? scale.top : scale.bottom;
  const float last = direction == 0 ? scale.bottom : scale.top;
  std::snprintf(top, sizeof top, "%.1f", first);
  std::snprintf(bottom, sizeof bottom, "%.1f", last);
  fontDrawTextRight(s, kFontLabels, 96, CHART_Y - 6, top, uiGetColor(COLOR_WHITE), TEXT_PLAIN, 40);
  fontDrawTextRight(s, kFontLabels, 96, CHART_BOTTOM_ROW - 6, bottom, uiGetColor(COLOR_WHITE), TEXT_PLAIN, 40);
}

void drawPlanLabels(SDL_Surface* s) {
  const stVSWR* v = vswrGet();
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  char text[64];
  std::snprintf(text, sizeof text, "Start %s", v->startLabel);
  fontDrawText(s, kFontLabels, CHART_X, 396, v->span == 0 ? v->startLabel : text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "Stop %s", v->stopLabel);
  fontDrawTextRight(s, kFontLabels, CHART_X, 396, v->span == 0 ? v->stopLabel : text, white, TEXT_PLAIN, CHART_W);
  std::snprintf(text, sizeof text, "Center %s", v->centreLabel);
  fontDrawText(s, kFontLabels, CHART_X + 150, 396, text, white, TEXT_PLAIN);
  fontDrawText(s, kFontLabels, CHART_X + 150, 410, v->spanLabel, white, TEXT_PLAIN);
  fontDrawText(s, kFontLabels, CHART_X, 410, v->sweepTimeLabel, white, TEXT_PLAIN);
}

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
  ++_panelPass;
  if (state == CAL_STATE_OFF) {
    const unsigned every = vswrGetHold() ? kBlinkEveryHeld : kBlinkEvery;
    if (_panelPass % every != 0) fontDrawText(s, font, kPanelX, kPanelY, "Cal Off", uiGetColor(COLOR_RED), TEXT_PLAIN);
    return;
  }
  fontDrawText(s, font, kPanelX, kPanelY, state == CAL_STATE_ON ? "Cal On" : "Cal Off(T)", white, TEXT_PLAIN);
  const bool twoPort = vswrTwoPortMode();
  const stCALGRID& g = twoPort ? v->twoPortGrid : v->reflGrid;
  char date[VSWR_LABEL];
  const char* d = g.date;
  if (v->dateFormatAtCal == 1 && std::strlen(d) >= 10)
    std::snprintf(date, sizeof date, "%c%c/%c%c/%c%c%c%c", d[5], d[6], d[8], d[9], d[0], d[1], d[2], d[3]);
  else if (v->dateFormatAtCal == 2 && std::strlen(d) >= 10)
    std::snprintf(date, sizeof date, "%c%c/%c%c/%c%c%c%c", d[8], d[9], d[5], d[6], d[0], d[1], d[2], d[3]);
  else std::snprintf(date, sizeof date, "%s", d);
  fontDrawText(s, kFontCalDetails, kPanelX, kCalDateY, date, white, TEXT_PLAIN);
  fontDrawText(s, kFontCalDetails, kPanelX, kCalRangeY, g.range, white, TEXT_PLAIN);
}

void drawBiasTee(SDL_Surface* s) {
  const stSYSTEM* sys = systemGet();
  const std::uint32_t white = uiGetColor(COLOR_WHITE);
  char text[32];
  if (!sys->biasTeeOn) std::snprintf(text, sizeof text, "Off");
  else if (!statusGet()->biasSensePresent) std::snprintf(text, sizeof text, "%dV", int(sys->biasVoltage));
  else std::snprintf(text, sizeof text, "%.2fV/%dmA", statusGet()->biasTeeVolts, int(statusGet()->biasTeeMilliamps));
  fontDrawText(s, kFontLabels, kPanelX, 360, "BiasTee:", white, TEXT_PLAIN);
  fontDrawText(s, kFontLabels, kPanelX, 374, text, white, TEXT_PLAIN);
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
  _fadePending = false;
  SDL_Surface* back = uiGetBuffer();
  for (int alpha = 0; alpha <= 240; alpha += 40) {
    SDL_SetAlpha(back, SDL_SRCALPHA | SDL_RLEACCEL, Uint8(alpha));
    uiUpdateScreen();
  }
  SDL_SetAlpha(back, 0, 255);
}

int chartDrawSweepScreen() {
  SDL_Surface* s = uiGetBuffer();
  const int pointBefore = vswrGet()->currentPoint;
  vswrDraw();
  const stVSWR* v = vswrGet();
  const bool complete = v->currentPoint < pointBefore || (v->currentPoint == 0 && pointBefore != 0);
  if (vswrGetHold()) fontDrawText(s, systemGetFont(3), 194, 66, errscGetText(kTextHold), uiGetColor(COLOR_YELLOW), TEXT_PLAIN);

  switch (v->view) {
    case VIEW_BOTH: {
      const SDL_Rect r = chartRect();
      plot(s, v->vswr, &r, uiGetColor565(COLOR_YELLOW), float(v->points), v->scale[VIEW_VSWR].range,
           v->scale[VIEW_VSWR].bottom, 0, true);
      plot(s, v->returnLoss, &r, uiGetColor565(COLOR_GREEN), float(v->points), v->scale[VIEW_RL].range,
           v->scale[VIEW_RL].bottom, 0, true);
      break;
    }
    case VIEW_PHASE: case VIEW_AMPL:
      break;
    default: {
      const ViewPlot p = viewPlot(v->view);
      drawTrace(s, p, COLOR_YELLOW);
      drawScaleTexts(s, *p.scale, p.direction);
      if (v->view == VIEW_GAIN || v->view == VIEW_LOSS) drawZeroDbTriangles(s, *p.scale);
    }
  }
  chartDrawSweepProgress(s, v->currentPoint, v->points, complete);
  drawCalibrationState(s);
  drawPlanLabels(s);
  drawBiasTee(s);
  chartFadeIn();
  return 1;
}

void chartSmithPixel(cplx g, int& x, int& y) {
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
  if (!st->smithMarkerOn) {
    fontDrawText(s, kFontLabels, 30, 140, "Rho : --", white, TEXT_PLAIN);
    fontDrawText(s, kFontLabels, 30, 160, "Phase : -- degree", white, TEXT_PLAIN);
    fontDrawText(s, kFontLabels, 30, 210, "R : --", white, TEXT_PLAIN);
    fontDrawText(s, kFontLabels, 30, 230, "X : --", white, TEXT_PLAIN);
    return 1;
  }
  const int k = std::max(0, std::min(int(st->smithMarkerPoint), v->points - 1));
  int mx, my;
  chartSmithPixel(v->corrected[k], mx, my);
  SDL_drawCircle_TG(s, mx, my, 4, uiGetColor565(COLOR_RED), 0, 4);
  const stSMITH m = vswrSmithValues(v->corrected[k].real(), v->corrected[k].imag());
  std::snprintf(text, sizeof text, "Rho : %.4f", m.rho);
  fontDrawText(s, kFontLabels, 30, 140, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "Phase : %.2f degree", m.phaseDeg);
  fontDrawText(s, kFontLabels, 30, 160, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "R : %.4f", m.r);
  fontDrawText(s, kFontLabels, 30, 210, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "X : %.4f", m.x);
  fontDrawText(s, kFontLabels, 30, 230, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "%.2f : 1", m.vswr);
  fontDrawText(s, kFontLabels, 72, 260, text, white, TEXT_PLAIN);
  std::snprintf(text, sizeof text, "%.2f dB", m.returnLoss);
  fontDrawText(s, kFontLabels, 72 + fontTextWidth(kFontLabels, "00.00 : 1 ", -1), 260, text, white, TEXT_PLAIN);
  return 1;
}
