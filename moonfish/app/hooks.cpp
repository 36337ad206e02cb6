// Every hook a lower layer owns, connected in one place: what calls up,
// and who answers.
#include "app/hooks.h"

#include "app/mainloop.h"
#include "core/events.h"
#include "core/global.h"
#include "device/rfpath.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "menu/menu.h"
#include "menu/menuscript.h"
#include "power/powermeter.h"
#include "power/rfsource.h"
#include "menu/settings.h"
#include "services/msgqueue.h"
#include "services/rtc.h"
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

void queueAlarm(const char* text) { mqueueAdd(text, 0, 0, uiGetColor(COLOR_RED)); }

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

void showItemText(int itemId, const char* text) { menuUpdateItem(itemId, 0, text, MENU_UPDATE_TEXT); }
void showItemChoice(int itemId, int index) { menuUpdateItem(itemId, index, "", MENU_UPDATE_INDEX); }
void changeItemKind(int itemId, int kind) { menuChangeItemProperty(itemId, kind); }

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
  pmSetMenuHooks(stPMMENUHOOKS{showItemText, showItemChoice, changeItemKind});
  rfsourceSetMenuHook(showItemText);
}
