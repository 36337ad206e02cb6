// Every hook a lower layer owns, connected in one place: what calls up,
// and who answers.
#include "app/hooks.h"

#include "analysis/limit.h"
#include "analysis/marker.h"
#include "analysis/trace.h"
#include "app/mainloop.h"
#include "core/events.h"
#include "core/global.h"
#include "device/rfpath.h"
#include "display/chart.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "maintenance/update.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "power/powermeter.h"
#include "power/rfsource.h"
#include "menu/settings.h"
#include "services/msgqueue.h"
#include "services/rtc.h"
#include "services/wave.h"
#include "storage/file.h"

namespace {

int writeSettingsFile(const char* instrumentPath, const void* data, std::size_t size) {
  return fileWriteFlash(instrumentPath, data, size);
}

void keepTwoPortCopy(bool on) { vswrGet()->twoPortSwitch = on ? 1 : 0; }

// One measurement leaves the synthesizer and the level DAC on the source frequency.
void tuneSource(double hz) {
  cplx ignored;
  vswrMeasure(&ignored, hz);
}

// A hardware alarm: its red message, then the alarm sound.
void queueAlarm(const char* text) {
  mqueueAdd(text, 0, 0, uiGetColor(COLOR_RED));
  wavePlay(WAVE_LIMIT, WAVE_ASYNC);
}

void playErrorSound() { wavePlay(WAVE_ERROR, WAVE_ASYNC); }

bool openMenu(int id) {
  if (!menuscMenuExists(id)) return false;
  menuscOpen(id);
  return true;
}

void keepObjectCopy(int object) { vswrGet()->mode = object; }

static_assert(SURVEY_DTF_POINTS == DTF_DISPLAY_POINTS, "the DTF display points");

// What the DTF record shows: its scalars copied under its lock (callers do not
// hold it), its arrays by reference, as the DTF screen itself reads them.
stSURVEYDTF dtfShown() {
  const auto lock = dtfLock();
  stDTF* d = dtfGet();
  return {int(d->nDisplay), d->corrected, d->vswrDisplay, d->rlDisplay, d->vswrScale, d->rlScale,
          d->fMeanVswr,     d->fMeanRl};
}

void showFontProgress() { uiBootMessage("Initializing UI & FONT..."); }

// A new short standard changes every corrected sample the DTF result came from.
void forgetDtfState() {
  const auto lock = dtfLock();
  dtfGet()->status2 = 0;
}

// Menu items shown by lower modules: a text, a choice, a kind.
void showItemText(int itemId, const char* text) { menuUpdateItem(itemId, 0, text, MENU_UPDATE_TEXT); }
void showItemChoice(int itemId, int index) { menuUpdateItem(itemId, index, "", MENU_UPDATE_INDEX); }
void changeItemKind(int itemId, int kind) { menuChangeItemProperty(itemId, kind); }
// The limit switches show the choice "On" (0) or "Off" (1).
void checkLimitPoint(int point) { vswrCheckLimit(point); }
void showLimitSwitch(int itemId, bool on) { menuUpdateItem(itemId, on ? 0 : 1, "", MENU_UPDATE_INDEX); }

}  // namespace

namespace {

// Markers and stored traces over a view's chart.
void connectAnalysis() {
  chartSetOverlay(stCHARTOVERLAY{traceDraw, markerDrawOnChart, traceLiveColour});
  markerSetHooks(stMARKERHOOKS{menuActMarkerItems, menuscCurrentMenuId});
  traceSetMarkerHooks(stTRACEMARKERHOOKS{markerAllOff, markerSlotOff, markerRestoreCurrent, markerDrawTraceOnChart});
  traceSetMenuNotice(menuActTraceItems);
}

}  // namespace

void appConnectHooks() {
  eventSetPump(mainProcessEvent);
  systemSetFileWriter(writeSettingsFile);
  systemSetModelNotice(systemShowModel);
  devhalSetPathHooks(stRFPATHHOOKS{keepTwoPortCopy, tuneSource, queueAlarm, vswrCalTemperatureCheck});
  uiSetObjectNotice(keepObjectCopy);
  fontSetFirstFontNotice(showFontProgress);
  mqueueSetQuiet(vswrGetDiagnosticLogging);
  rtcSetClockNotice(systemWake);
  vswrSetMenuHooks(stVSWRMENUHOOKS{menuscGetCurSelChildID, openMenu});
  globalSetDtfSource(dtfShown);
  vswrSetShortDoneNotice(forgetDtfState);
  msgboxSetErrorSound(playErrorSound);
  vswrSetLimitHooks(stVSWRLIMITHOOKS{checkLimitPoint, vswrLimitSweepEnd, vswrLimitDraw});
  dtfSetLimitHooks(stDTFLIMITHOOKS{dtfLimitDraw, dtfUpdateLimit});
  limitSetMenuHooks(stLIMITMENUHOOKS{showItemText, showLimitSwitch});
  connectAnalysis();
  pmSetMenuHooks(stPMMENUHOOKS{showItemText, showItemChoice, changeItemKind});
  rfsourceSetMenuHook(showItemText);
  menuActSetFirmwareUpdate(updateFirmware);
}
