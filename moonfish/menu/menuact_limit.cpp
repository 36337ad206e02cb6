// Menu actions of the limit menus (900 two-port, 910 DTF, 920 cable loss,
// 950 reflection): level entries, the switches and the multi-segment file.
#include <cstdio>
#include <string>

#include "analysis/limit.h"
#include "analysis/msl.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "menu/menuact.h"
#include "menu/menuact_group.h"
#include "menu/listbox.h"
#include "storage/file.h"

namespace {

constexpr int kTextUpperLimit = 159;
constexpr int kTextLowerLimit = 160;
constexpr int kTextLowerCrossed = 387;
constexpr int kTextNoFile = 10;
constexpr int kMenuFlagMultiLimit = 1;  // byte 1651 of the settings record
constexpr const char* kMslFolder = "/korvale/save/msl/";
constexpr const char* kMslFolderUsb = "/mnt/usb/";
constexpr const char* kMslExtension = ".msl";
constexpr const char* kDb = "dB";

bool twoPort() { return uiGetObject() == OBJECT_IGAIN || uiGetObject() == OBJECT_ILOSS; }

// Asks for a level under its title, showing the current one; true with the typed value.
bool askLevel(int itemId, int title, float current, const char* unit, double& value) {
  std::string typed;
  return menuActAsk(itemId, menuActText(title), menuActFormat("%.2f", current), unit, MENUACT_STEP, typed) &&
         menuActParseDouble(typed, value);
}

bool askLevel(int itemId, float current, const char* unit, double& value) {
  return askLevel(itemId, kTextUpperLimit, current, unit, value);
}

void refuseRange(float low, float high, int title = kTextUpperLimit) {
  menuActRefuse(menuActFormat("%s {%.0f <= Limit <= %.0f}", menuActText(title), low, high));
}

// The refusal of a lower-limit setter's result, if any.
void refuseLower(int result, float low, float high) {
  if (result == LIMIT_LOWER_CROSSED) menuActRefuse(menuActText(kTextLowerCrossed));
  else if (result != 1) refuseRange(low, high, kTextLowerLimit);
}

int dtfUpperEntry(int itemId) {
  float level;
  bool vswr;
  {
    auto lock = dtfLock();
    const stDTF* d = dtfGet();
    vswr = d->nDisplay == DTF_DISPLAY_VSWR;
    level = vswr ? d->limitVswr : d->limitRl;
  }
  double value = 0;
  if (!askLevel(itemId, level, vswr ? "" : kDb, value)) return MENUACT_STAY;
  std::printf("max = %f\n\r", value);
  if (dtfSetUpperLimit(float(value)) != 1)
    refuseRange(vswr ? DTF_VSWR_LIMIT_MIN : 0.0f, vswr ? VSWR_LIMIT_MAX : DTF_RL_LIMIT_MAX);
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

// The level of one view: its entry, refusal with the view's range.
int viewLevelEntry(int itemId, int view) {
  const float* level = vswrLimitLevel(view);
  float low, high;
  if (!level || !vswrLimitRange(view, &low, &high)) return MENUACT_STAY;
  double value = 0;
  if (!askLevel(itemId, *level, view == VIEW_VSWR ? "" : kDb, value)) return MENUACT_STAY;
  std::printf("max = %f\n\r", value);
  if (vswrSetLimitLevel(view, value) != 1) refuseRange(low, high);
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

int dtfLowerEntry(int itemId) {
  float lower;
  bool vswr;
  {
    auto lock = dtfLock();
    const stDTF* d = dtfGet();
    vswr = d->nDisplay == DTF_DISPLAY_VSWR;
    lower = vswr ? d->lowerVswr : d->lowerRl;
  }
  double value = 0;
  if (!askLevel(itemId, kTextLowerLimit, lower, vswr ? "" : kDb, value)) return MENUACT_STAY;
  std::printf("min = %f\n\r", value);
  refuseLower(dtfSetLowerLimit(float(value)), vswr ? DTF_VSWR_LIMIT_MIN : 0.0f,
              vswr ? VSWR_LIMIT_MAX : DTF_RL_LIMIT_MAX);
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

int lowerEntry(int itemId) {
  if (uiGetObject() == OBJECT_DTF) return dtfLowerEntry(itemId);
  const int view = globalGetScaleType();
  const float* lower = vswrLowerLevel(view);
  float low, high;
  if (!lower || !vswrLimitRange(view, &low, &high)) return MENUACT_STAY;
  double value = 0;
  if (!askLevel(itemId, kTextLowerLimit, *lower, view == VIEW_VSWR ? "" : kDb, value)) return MENUACT_STAY;
  std::printf("min = %f\n\r", value);
  refuseLower(vswrSetLowerLevel(view, value), low, high);
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

int upperEntry(int itemId) {
  if (uiGetObject() == OBJECT_DTF) return dtfUpperEntry(itemId);
  return viewLevelEntry(itemId, globalGetScaleType());
}

// A multi-segment file chosen from a folder's ".msl" list; the lines are
// switched on when it loads. False when nothing was loaded.
bool loadLimitFileFrom(const std::string& folder) {
  const bool any = fileCount(folder, kMslExtension) > 0;
  uiSetState(UI_STATE_ACTION);
  const std::string name = any ? fileGetListInDirEx(folder, kMslExtension) : "";
  uiSetState(UI_STATE_NORMAL);
  if (name == LIST_ESC) return false;
  const std::string path = folder + name;
  const long size = name.empty() ? -1 : fileSize(path);
  if (size <= 0 || mslLoad(path.c_str(), size) != 1) {
    menuActRefuse(name.empty() ? menuActText(kTextNoFile)
                               : menuActFormat("%s {%s}", menuActText(kTextNoFile), name.c_str()));
    return false;
  }
  systemGet()->menuFlags[kMenuFlagMultiLimit] = 1;
  limitRefreshMenuItems();
  menuActSaveSystem();
  return true;
}

int loadLimitFile(int) {
  loadLimitFileFrom(kMslFolder);
  return MENUACT_NAVIGATE;
}

// The limit-line files of the USB disk (recall menu).
int loadUsbLimitFile(int) {
  if (!menuActMountUsb()) return MENUACT_NAVIGATE;
  loadLimitFileFrom(kMslFolderUsb);
  fileUsbUnmount();
  return MENUACT_NAVIGATE;
}

// Two-port screens load a limit file; the others enter their level in dB.
int fileOrDbEntry(int itemId) {
  if (twoPort()) return loadLimitFile(itemId);
  return viewLevelEntry(itemId, uiGetObject() == OBJECT_CABLE ? VIEW_CABLE : VIEW_RL);
}

int limitSwitch(int) {
  vswrSetLimitOn(!vswrLimitOn());
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

int multiLimitSwitch(int) {
  std::uint8_t& flag = systemGet()->menuFlags[kMenuFlagMultiLimit];
  flag = flag == 1 ? 0 : 1;
  limitRefreshMenuItems();
  return menuActSaveSystem();
}

int dtfDbEntry(int itemId) {
  float rl;
  {
    auto lock = dtfLock();
    rl = dtfGet()->limitRl;
  }
  double value = 0;
  if (!askLevel(itemId, rl, kDb, value)) return MENUACT_STAY;
  std::printf("max = %f\n\r", value);
  if (dtfSetLimitDb(float(value)) != 1) refuseRange(0, DTF_RL_LIMIT_MAX);
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

int dtfLimitSwitch(int) {
  bool on;
  {
    auto lock = dtfLock();
    on = dtfGet()->limitState != 0;
  }
  dtfSetLimitOn(!on);
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

}  // namespace

MenuActionRows menuActLimitRows() {
  return {
      {{901, 911, 921, 951}, upperEntry},
      {{902, 912, 922, 952}, lowerEntry},
      {{903, 923, 953}, fileOrDbEntry},
      {{704}, loadUsbLimitFile},
      {{905, 925, 955}, limitSwitch},
      {{906, 926}, multiLimitSwitch},
      {{913}, dtfDbEntry},
      {{915}, dtfLimitSwitch},
  };
}
