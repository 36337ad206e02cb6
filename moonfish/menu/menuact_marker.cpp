// Dispatcher group of the trace memory, the markers, the band markers, the
// Smith marker and the peak search, and the menu items that show their state.
#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/marker.h"
#include "analysis/trace.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuact_group.h"
#include "menu/menuscript.h"

namespace {

// These handlers turn presses on the trace, marker, band marker, Smith marker and peak search
// items into calls on the trace, marker and survey modules. menuActMarkerRows ties item ids to
// handlers, and a handler serving several ids works out its target from the id it receives. On/off
// handlers read the item's position through toggledOn, while number entries ask, parse, check and
// store before the item text is updated. Nothing is cached here: menuActMarkerItems and
// menuActTraceItems read the modules' current state and write it back into the menu.
constexpr int kItemTrace = 301, kItemTraceShown = 304;
constexpr int kItemMarker = 401, kItemMarkerOn = 402, kItemDelta = 403, kItemPosition = 408;
constexpr int kItemSmithOn = 471, kItemSmithFreq = 472;
constexpr int kMenuTrace = 300, kMenuTraceSelect = 350, kMenuTraceSelectTwoPort = 380;
// Positions are needed besides the ids because setTraceMenuItems can overwrite an item's id with
// 0, after which a lookup by id would no longer find it.
constexpr int kCaptureIndex = 1, kToCurrentIndex = 3;  // items 302 and 307 of menu 300
constexpr int kItemCapture = 302, kItemToCurrent = 307;
constexpr int kKindLabel = 3000, kKindInert = 3500;
constexpr int kTextPositionTitle = 166;
constexpr int kOnIndex = 0;  // "On | Off" items
const char* const kMHz = "MHz";

bool twoPortMode() { return uiGetObject() == OBJECT_IGAIN || uiGetObject() == OBJECT_ILOSS; }
int onIndex(bool on) { return on ? kOnIndex : 1 - kOnIndex; }

// The toggle of the item that ran, read as on/off.
bool toggledOn(int itemId) { return menuActToggleItem(itemId) == kOnIndex; }

const float* shownData(int* count) { return globalGetSurveyInfo(count, nullptr, nullptr, nullptr); }

// False means cancelled or not a number, and the caller then leaves its setting alone. The parse
// runs only after the dialog was confirmed.
bool askNumber(int itemId, const char* unit, double current, double& value) {
  std::string typed;
  return menuActAsk(itemId, menuActText(kTextPositionTitle), menuActFormat("%.2f", current), unit, MENUACT_STEP,
                    typed) &&
         menuActParseDouble(typed, value);
}

// ---- trace memory

// The channel menu of the mode; the item keeps pointing at it.
int traceChannelMenu(int) {
  const int next = twoPortMode() ? kMenuTraceSelectTwoPort : kMenuTraceSelect;
  if (stMENUITEM* item = menuscFindItem(kItemTrace)) item->nextId = next;
  // The menu is switched right here, which is why this handler returns MENUACT_STAY where the
  // others return MENUACT_NAVIGATE.
  menuscSetCurrentByID(next);
  return MENUACT_STAY;
}

int traceCaptureItem(int) {
  traceCaptureIntoCurrent();
  return MENUACT_NAVIGATE;
}

int traceShownItem(int itemId) {
  traceShow(toggledOn(itemId) ? 1 : 0);
  return MENUACT_NAVIGATE;
}

int traceClearItem(int) {
  traceClearAll(true);
  return MENUACT_NAVIGATE;
}

int traceMathItem(int) {
  traceMath();
  return MENUACT_NAVIGATE;
}

int traceToCurrentItem(int) {
  traceCaptureToCurrent();
  return MENUACT_NAVIGATE;
}

// Capture and "to current" act on T1-T4, except the computed T3 and T4 of the two-port modes.
void setTraceMenuItems(int trace) {
  stMENU* menu = menuscFindMenu(kMenuTrace);
  // The highest position used below is 3, so a menu of fewer than four items is left untouched.
  if (!menu || menu->count <= kToCurrentIndex) return;
  // Traces count from 0, so 2 and 3 are T3 and T4.
  const bool inert = twoPortMode() && trace >= 2;
  const int ids[][2] = {{kCaptureIndex, kItemCapture}, {kToCurrentIndex, kItemToCurrent}};
  for (const auto& id : ids) {
    stMENUITEM* item = menu->items[std::size_t(id[0])].get();
    // Id and kind are written on every call, in both directions, so selecting T1 after T3 in a
    // two-port mode brings the two items back.
    item->id = inert ? 0 : id[1];
    item->kind = inert ? kKindInert : kKindLabel;
  }
}

int traceSelectItem(int itemId) {
  // Both channel menus map to traces 0-3: 353 gives 353 - 351 = 2, and 383 gives 383 - 381 = 2.
  // The larger base must be tested first.
  const int trace = itemId >= 381 ? itemId - 381 : itemId - 351;
  if (traceSelect(trace) == 1) setTraceMenuItems(trace);
  return MENUACT_NAVIGATE;
}

// ---- markers

int markerOnItem(int itemId) {
  markerOn(toggledOn(itemId) ? 1 : 0);
  return MENUACT_NAVIGATE;
}

int markerDeltaItem(int itemId) {
  const bool on = toggledOn(itemId);
  markerDelta(shownData(nullptr), on ? 1 : 0);
  return MENUACT_NAVIGATE;
}

int markerAllOffItem(int) {
  markerAllOff();
  return MENUACT_NAVIGATE;
}

// The same item takes a distance in DTF mode and a frequency in the other modes, so unit and
// setter are both chosen by the mode.
int markerPositionItem(int itemId) {
  double value = 0;
  const bool dtf = uiGetObject() == OBJECT_DTF;
  const bool feet = dtfGet()->nUnit == DTF_UNIT_FEET;
  const char* unit = dtf ? (feet ? "ft" : "m") : kMHz;
  if (!askNumber(itemId, unit, markerGetPosition(), value)) return MENUACT_NAVIGATE;
  const int accepted = dtf ? markerSetDistance(float(value)) : markerSetFreq(float(value));
  if (accepted != 1) return MENUACT_NAVIGATE;
  // A typed position shows the marker there.
  if (!markerIsOn()) markerOn(1);
  // The position is read back from the marker instead of repeating the typed value, so the item
  // shows what the marker really holds.
  menuUpdateItem(itemId, markerGetPosition(), unit, MENU_UPDATE_FLOAT2);
  return MENUACT_NAVIGATE;
}

int markerSelectItem(int itemId) {
  // Ids 451-455 give markers 0-4; 461 lies outside that run and stands for marker 5, shown as M6.
  markerSelect(itemId == 461 ? 5 : itemId - 451);
  return MENUACT_NAVIGATE;
}

int smithMarkerItem(int itemId) {
  statusGet()->smithMarkerOn = toggledOn(itemId) ? 1 : 0;
  return MENUACT_NAVIGATE;
}

int smithFrequencyItem(int itemId) {
  const stVSWR* v = vswrGet();
  const double start = v->start / 1e6, stop = v->stop / 1e6;
  stSTATUS* st = statusGet();
  double value = 0;
  if (!askNumber(itemId, kMHz, st->smithMarkerMHz, value)) return MENUACT_NAVIGATE;
  // Fewer than two points or an empty span would make the step below a division by zero or a zero
  // step, so these are refused together with values outside the sweep.
  if (value < start || value > stop || v->points < 2 || stop <= start) return MENUACT_NAVIGATE;
  const double step = (stop - start) / (v->points - 1);
  // The value snaps to the nearest sweep point. With 100-200 MHz and 101 points the step is 1 MHz,
  // so 150.4 gives int(50.4 + 0.5) = 50 and 150 MHz is stored.
  st->smithMarkerPoint = std::min(v->points - 1, int((value - start) / step + 0.5));
  st->smithMarkerMHz = float(start + step * st->smithMarkerPoint);
  menuUpdateItem(itemId, st->smithMarkerMHz, kMHz, MENU_UPDATE_FLOAT2);
  return MENUACT_NAVIGATE;
}

// ---- band markers

// 361, 362 and 371 switch B1-B3 (and select it); 372 and 492 choose the edge
// the dial moves; 491 switches the selected one.
int bandSwitchItem(int itemId) {
  const int band = itemId == 361 ? 0 : itemId == 362 ? 1 : itemId == 371 ? 2 : bandmarkerGetSelected();
  // Selecting comes first, so the band just switched is also the one that bandEdgeItem and
  // bandFrequencyItem act on next.
  bandmarkerSelect(band);
  bandmarkerSetOn(band, toggledOn(itemId) ? 1 : 0);
  return MENUACT_NAVIGATE;
}

int bandEdgeItem(int itemId) {
  const int band = bandmarkerGetSelected();
  // The first choice of the item edits the start edge, the other one the stop edge.
  bandmarkerSetEditStop(band, toggledOn(itemId) ? 0 : 1);
  return MENUACT_NAVIGATE;
}

int bandSelectItem(int itemId) {
  const int index = menuActToggleItem(itemId);
  if (index >= 0) bandmarkerSelect(index);
  return MENUACT_NAVIGATE;
}

int bandFrequencyItem(int itemId) {
  const int band = bandmarkerGetSelected();
  const stBANDMARKER* b = bandmarkerGet(band);
  const stVSWR* v = vswrGet();
  const double spanMHz = (double(v->stop) - v->start) / 1e6;
  const int edge = b->editStop ? b->stop : b->start;
  double value = 0;
  // Edges are kept as pixels, so the proposed frequency is worked out from the sweep. For a
  // 100-300 MHz sweep, an edge at half of BANDMARKER_PIXELS proposes 200.00.
  if (!askNumber(itemId, kMHz, v->start / 1e6 + spanMHz / BANDMARKER_PIXELS * edge, value)) return MENUACT_NAVIGATE;
  const int pixel = bandmarkerPixelOf(float(value));
  // A negative pixel means that the frequency has no place on the display; the edge then stays
  // where it was.
  if (pixel < 0) return MENUACT_NAVIGATE;
  bandmarkerSetEdge(band, pixel);
  menuUpdateItem(itemId, value, kMHz, MENU_UPDATE_FLOAT2);
  return MENUACT_NAVIGATE;
}

// ---- peak search; a display drawn upside down exchanges peak and valley

int nextPeakItem(int itemId) {
  int count = 0;
  const float* data = shownData(&count);
  const int valley = globalSurveyIsInvert();
  if (itemId == 501) markerNextPeakRight(data, count, valley);
  else markerNextPeakLeft(data, valley);
  return MENUACT_NAVIGATE;
}

int extremeItem(int itemId) {
  int count = 0;
  shownData(&count);
  // The two conditions act as an exclusive or: 503 finds the peak on a normal display and the
  // valley on an inverted one, and 504 does the reverse.
  const bool peak = (itemId == 503) != (globalSurveyIsInvert() != 0);
  if (peak) markerPeak(count);
  else markerValley(count);
  return MENUACT_NAVIGATE;
}

}  // namespace

// Call this after marker state changed by another way than its own item; menuActStateApplied does
// so once a setup was loaded.
void menuActMarkerItems() {
  char text[16];
  std::snprintf(text, sizeof text, "M%d", markerGetCurrent() + 1);
  menuUpdateItem(kItemMarker, 0, text, MENU_UPDATE_TEXT);
  menuUpdateItem(kItemMarkerOn, onIndex(markerIsOn() != 0), "", MENU_UPDATE_INDEX);
  menuUpdateItem(kItemDelta, onIndex(markerIsDelta(markerGetCurrent()) != 0), "", MENU_UPDATE_INDEX);
  menuUpdateItem(kItemSmithOn, onIndex(statusGet()->smithMarkerOn != 0), "", MENU_UPDATE_INDEX);
  // Item 491 has no band of its own and shows the state of the selected one, so it must be
  // refreshed whenever the selection changes.
  const int bandItems[][2] = {{361, 0}, {362, 1}, {371, 2}, {491, bandmarkerGetSelected()}};
  for (const auto& item : bandItems) menuUpdateItem(item[0], onIndex(bandmarkerGet(item[1])->on != 0), "", MENU_UPDATE_INDEX);
}

void menuActTraceItems() {
  char text[16];
  std::snprintf(text, sizeof text, "T%d", traceGetCurrent() + 1);
  menuUpdateItem(kItemTrace, 0, text, MENU_UPDATE_TEXT);
  menuUpdateItem(kItemTraceShown, onIndex(traceGet(traceGetCurrent())->shown != 0), "", MENU_UPDATE_INDEX);
}

// Before adding an id to a row, check the handler's id arithmetic: traceSelectItem and
// markerSelectItem compute an index from it, and the two-way handlers treat an unknown id as their
// second case.
MenuActionRows menuActMarkerRows() {
  return {
      {{301}, traceChannelMenu},
      {{302}, traceCaptureItem},
      {{304}, traceShownItem},
      {{305}, traceClearItem},
      {{306}, traceMathItem},
      {{307}, traceToCurrentItem},
      {{351, 352, 353, 354, 381, 382, 383, 384}, traceSelectItem},
      {{361, 362, 371, 491}, bandSwitchItem},
      {{372, 492}, bandEdgeItem},
      {{485}, bandSelectItem},
      {{363, 373, 493}, bandFrequencyItem},
      {{402}, markerOnItem},
      {{403}, markerDeltaItem},
      {{404}, markerAllOffItem},
      {{405}, nullptr},  // opens the band-marker menu
      {{408}, markerPositionItem},
      {{451, 452, 453, 454, 455, 461}, markerSelectItem},
      {{471}, smithMarkerItem},
      {{472}, smithFrequencyItem},
      {{501, 502}, nextPeakItem},
      {{503, 504}, extremeItem},
  };
}
