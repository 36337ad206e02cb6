// The frame composer: each pass copies the bottom layers (the mode's
// background, the soft-key column and the title, kept in the layer cache),
// draws the clock and the message line, then the screen of the current mode
// through its draw routine (or the system page, or the selection menus'
// picture).
#include "menu/frame.h"

#include <SDL.h>

#include "analysis/marker.h"
#include "analysis/trace.h"
#include "core/assertion.h"
#include "core/global.h"
#include "device/device.h"
#include "device/rfpath.h"
#include "display/font.h"
#include "display/layercache.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "measure/vswr_screen.h"
#include "menu/menu.h"
#include "menu/menuscript.h"
#include "menu/settings.h"
#include "power/powermeter.h"
#include "power/rfsource.h"
#include "services/msgqueue.h"
#include "services/rtc.h"

namespace {

constexpr int kFontTitle = 9, kFontSmall = 12;
constexpr int kTitleY = 22, kTitleX = 267, kTitleCentredX = 300, kSmithTitleX = 282;
// The Smith view clears the chart area of the background picture.
constexpr int kSmithClearX = 141, kSmithClearY = 55, kSmithClearW = 503, kSmithClearH = 342;
constexpr int kSelectMenuGain = 17000, kSelectMenuPower = 18000, kSystemMenu = 2000;

const char* companyLine(int oem) {
  switch (oem) {
    case 0: return "Korvale Co.,Ltd.";
    case 1: return "Ulma Instrument";
    case 2: return "VA Dududeruder Er.,Uri.";
    case 3: return "ZOLT";
    default: return "";
  }
}

// Measurement screens whose draw routine runs the sweep.
int drawSweepScreen() {
  return statusGet()->smithView == 1 ? chartDrawSmithScreen() : chartDrawSweepScreen();
}

const char* titleFor(int object, int view, int& x) {
  x = kTitleX;
  const int menu = menuscCurrentMenuId();
  if (statusGet()->smithView == 1 && object <= OBJECT_CABLE) {
    x = kSmithTitleX;
    return "Smith Chart";
  }
  if (menu == kSystemMenu) { x = kTitleCentredX; return "SYSTEM"; }
  if (menu == kSelectMenuGain) { x = kTitleCentredX; return "Gain / Loss"; }
  if (menu == kSelectMenuPower) { x = kTitleCentredX; return "PM / SG"; }
  switch (object) {
    case OBJECT_VSWR: {
      static const char* const kViews[] = {"VSWR - VSWR", "VSWR - Return Loss", "VSWR - Both", "VSWR - Phase",
                                           "VSWR - Amplitude"};
      return (view >= 0 && view <= 4) ? kViews[view] : "VSWR - Return Loss";
    }
    case OBJECT_DTF: return view == VIEW_VSWR ? "DTF - VSWR" : "DTF - Return Loss";
    case OBJECT_CABLE: return "Cable Loss(1 Port)";
    case OBJECT_POWER: return "Power Meter";
    case OBJECT_ILOSS: return "Insertion Loss";
    case OBJECT_IGAIN: return "Insertion Gain";
    case OBJECT_RFSOURCE: return "RF Source";
    default: return "";
  }
}

// The modes whose port carries the bias tee: its monitor runs on every frame.
bool hasBiasTee(int object) {
  return object == OBJECT_VSWR || object == OBJECT_DTF || object == OBJECT_CABLE || object == OBJECT_ILOSS ||
         object == OBJECT_IGAIN;
}

// The layers under the rest of the frame; they stay in the layer cache until
// what they show changes. The clock and the message line, drawn over them,
// share no pixel with the cleared Smith chart, and the clock is white like
// the title: drawing these layers first leaves the same frame.
struct BottomLayers {
  int object;
  bool smith;
  const char* title;
  int titleX;
};

BottomLayers bottomLayersNow(int object) {
  BottomLayers b{object, statusGet()->smithView == 1, nullptr, kTitleX};
  const int view = object == OBJECT_DTF ? int(dtfGet()->nDisplay) : vswrGet()->view;
  b.title = titleFor(object, view, b.titleX);
  return b;
}

const LayerKey& keyOf(const BottomLayers& b) {
  static LayerKey key;  // keeps its room from frame to frame
  key.clear();
  key.add(b.object).add(b.smith).add(b.titleX).add(b.title);
  menuDescribe(key);
  return key;
}

void drawBottomLayers(SDL_Surface* s, const BottomLayers& b) {
  uiFillRect(s, 0, 0, UI_SCREEN_W, UI_SCREEN_H, uiGetColor565(COLOR_BLACK));
  uiDrawObject(s, b.object);
  menuDrawPanel(s);
  menuDraw(s, MENU_X, MENU_Y);
  if (b.smith) uiFillRect(s, kSmithClearX, kSmithClearY, kSmithClearW, kSmithClearH, uiGetColor565(COLOR_BLACK));
  fontDrawText(s, kFontTitle, b.titleX, kTitleY, b.title, uiGetColor(COLOR_WHITE), TEXT_HEAVY);
}

void refreshDeviceStatus(int object) {
  if (!devhalIsOpen()) return;
  devhalStatusRefresh();
  if (hasBiasTee(object)) devhalBiasTeeMonitor();
}

// Trace labels, the marker box of the moment, band markers and the recall view's exit hint.
void drawAnalysis(SDL_Surface* back) {
  traceDrawLegend(back);
  if (statusGet()->smithView == 1) markerDrawSmith(back);
  else if (bandmarkerActive()) bandmarkerDrawTable(back);
  else markerDrawTable(back);
  bandmarkerDraw(back);
  traceDrawExitHint(back);
}

}  // namespace

void frameInit() {
  for (int row : {OBJECT_VSWR, OBJECT_CABLE, OBJECT_ILOSS, OBJECT_IGAIN}) uiSetDrawRoutine(row, drawSweepScreen);
  uiSetDrawRoutine(OBJECT_DTF, dtfDrawScreen);  // the DTF worker sweeps; Smith view included
  uiSetDrawRoutine(OBJECT_POWER, pmDraw);
  uiSetDrawRoutine(OBJECT_RFSOURCE, rfsourceDraw);
}

void uiDrawCompanyLine() {
  SDL_Surface* back = uiGetBuffer();
  fontDrawText(back, kFontSmall, 18, 15, companyLine(systemGetOEM()), uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  rtcDraw(back, 18, 32);
}

int uiDrawAllObject() {
  SDL_Surface* back = uiGetBuffer();
  if (!back) return -1;
  systemSleepCheck();
  const int object = uiGetObject();
  MF_ASSERT(object >= 0 && object < UI_ROWS, "pObject", "ui");
  const stSCREENOBJ& row = *uiGetObjectRow(object);
  const BottomLayers layers = bottomLayersNow(object);
  layerCacheCompose(back, keyOf(layers), [&](SDL_Surface* s) { drawBottomLayers(s, layers); });
  rtcDraw(back, 18, 32);
  mqueueDraw(back, 20, 455);
  refreshDeviceStatus(object);
  drawAnalysis(back);
  const int menu = menuscCurrentMenuId();
  if (menu == kSelectMenuGain || menu == kSelectMenuPower) {
    uiDrawSelectMenu(back);
  } else if (systemDrawInfo() == 0 && row.draw) {
    row.draw();
  }
  fontDrawText(back, kFontSmall, 18, 15, companyLine(systemGetOEM()), uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  return 1;
}
