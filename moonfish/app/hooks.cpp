// Every hook a lower layer owns, connected in one place: what calls up,
// and who answers.
#include "app/hooks.h"

#include <algorithm>
#include <iterator>

#include "analysis/limit.h"
#include "analysis/marker.h"
#include "analysis/state.h"
#include "analysis/trace.h"
#include "app/mainloop.h"
#include "core/events.h"
#include "core/global.h"
#include "device/rfpath.h"
#include "display/chart.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/dtf.h"
#include "maintenance/update.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "menu/listbox.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuact_group.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "power/powermeter.h"
#include "power/rfsource.h"
#include "menu/settings.h"
#include "remote/dispatch.h"
#include "remote/link.h"
#include "remote/services.h"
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
// A band list uploaded by the PC replaces the favourites.
void reloadBandFavourites(const char* instrumentPath) { bandFavoriteLoad(instrumentPath); }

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

static_assert(TRACE_FILE_MARKERS == MARKER_COUNT, "a trace file records every marker of a mode");
static_assert(TRACE_BAND_MARKERS == BANDMARKER_COUNT, "a trace file records every band marker");
static_assert(TRACE_MARKERS == MARKER_TRACE_POSITIONS, "the marker blocks of a trace file");

// The markers of the current mode as a trace file records them.
void readMarkersForFile(stTRACEMARKERSTATE& out) {
  for (int i = 0; i < MARKER_COUNT; ++i) {
    const stMARKER* m = markerGet(i);
    out.marker[i] = {m->on != 0, m->delta != 0, m->point, markerGetSlot(i), m->deltaX};
  }
  for (int j = 0; j < BANDMARKER_COUNT; ++j) {
    const stBANDMARKER* b = bandmarkerGet(j);
    out.band[j] = {b->on != 0, b->start, b->stop};
  }
}

// The header fields markerLoadFromTrace reads, from a recalled file.
void selectMarkerOn(int n) {
  markerSelect(n);
  markerOn(1);
}

void loadMarkersFromFile(const stTRACEFILE& f) {
  stTRACEMARKERS h{};
  h.mode = f.modeCode;
  h.startMHz = float(f.startHz / 1e6);
  h.spanMHz = float(f.spanHz / 1e6);
  h.points = int(f.points);
  h.startDistance = float(f.dtfStart / 100.0);
  h.stopDistance = float(f.dtfStop / 100.0);
  std::copy(std::begin(f.markerFreq), std::end(f.markerFreq), h.freq);
  std::copy(std::begin(f.markerDist), std::end(f.markerDist), h.distance);
  markerLoadFromTrace(h);
}

// Markers and stored traces over a view's chart.
void connectAnalysis() {
  chartSetOverlay(stCHARTOVERLAY{traceDraw, markerDrawOnChart, traceLiveColour});
  markerSetHooks(stMARKERHOOKS{menuActMarkerItems, menuscCurrentMenuId});
  traceSetMarkerHooks(stTRACEMARKERHOOKS{markerAllOff, markerSlotOff, markerRestoreCurrent, markerDrawTraceOnChart,
                                         readMarkersForFile, loadMarkersFromFile, selectMarkerOn});
  traceSetMenuNotice(menuActTraceItems);
  listSetRecallTargetHook(traceSetRecallSlot);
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
  vswrSetCalSetNotice(menuActSaveLastState);
  stateSetHooks(stSTATEHOOKS{menuActStateApplied});
  msgboxSetErrorSound(playErrorSound);
  menuSetBandFavouriteCount(bandFavoriteGetCount);
  bandSetStateSaveHook(menuActSaveLastState);
  remoteSetBandReload(reloadBandFavourites);
  vswrSetLimitHooks(stVSWRLIMITHOOKS{checkLimitPoint, vswrLimitSweepEnd, vswrLimitDraw});
  dtfSetLimitHooks(stDTFLIMITHOOKS{dtfLimitDraw, dtfUpdateLimit});
  limitSetMenuHooks(stLIMITMENUHOOKS{showItemText, showLimitSwitch});
  connectAnalysis();
  pmSetMenuHooks(stPMMENUHOOKS{showItemText, showItemChoice, changeItemKind});
  rfsourceSetMenuHook(showItemText);
  linkSetDispatcher(linkDispatch);
  vswrSetBetweenPointsHook(remotePass);
  mainSetRemoteServices(stREMOTESERVICES{[] { textCommandService(); }, [] { binaryCommandService(); }});
  menuActSetSerialReopen(linkSerialReopen);
  menuActSetFirmwareUpdate(updateFirmware);
}
