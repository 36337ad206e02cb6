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

// Which of the two limits an entry sets: its title, console name and the
// refusal of its setter's result.
struct LimitKind {
  int title;
  const char* console;
  bool lower;
};
constexpr LimitKind kUpper{kTextUpperLimit, "max", false}, kLower{kTextLowerLimit, "min", true};

// Asks for a limit under its title, showing the current one; true with the typed value.
bool askLevel(int itemId, const LimitKind& kind, float current, const char* unit, double& value) {
  std::string typed;
  if (!menuActAsk(itemId, menuActText(kind.title), menuActFormat("%.2f", current), unit, MENUACT_STEP, typed) ||
      !menuActParseDouble(typed, value))
    return false;
  std::printf("%s = %f\n\r", kind.console, value);
  return true;
}

void refuseRange(float low, float high, int title) {
  menuActRefuse(menuActFormat("%s {%.0f <= Limit <= %.0f}", menuActText(title), low, high));
}

// The refusal of a setter's result, if any; then the last state is kept.
int settle(const LimitKind& kind, int result, float low, float high) {
  if (kind.lower && result == LIMIT_LOWER_CROSSED) menuActRefuse(menuActText(kTextLowerCrossed));
  else if (result != 1) refuseRange(low, high, kind.title);
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

// A DTF limit in the form of the display shown.
int dtfEntry(int itemId, const LimitKind& kind) {
  float current;
  bool vswr;
  {
    auto lock = dtfLock();
    const stDTF* d = dtfGet();
    vswr = d->nDisplay == DTF_DISPLAY_VSWR;
    current = kind.lower ? (vswr ? d->lowerVswr : d->lowerRl) : (vswr ? d->limitVswr : d->limitRl);
  }
  double value = 0;
  if (!askLevel(itemId, kind, current, vswr ? "" : kDb, value)) return MENUACT_STAY;
  const int result = kind.lower ? dtfSetLowerLimit(float(value)) : dtfSetUpperLimit(float(value));
  return settle(kind, result, vswr ? DTF_VSWR_LIMIT_MIN : 0.0f, vswr ? VSWR_LIMIT_MAX : DTF_RL_LIMIT_MAX);
}

// A limit of one view, refused outside the view's range.
int viewEntry(int itemId, int view, const LimitKind& kind) {
  const float* current = kind.lower ? vswrLowerLevel(view) : vswrLimitLevel(view);
  float low, high;
  if (!current || !vswrLimitRange(view, &low, &high)) return MENUACT_STAY;
  double value = 0;
  if (!askLevel(itemId, kind, *current, view == VIEW_VSWR ? "" : kDb, value)) return MENUACT_STAY;
  return settle(kind, kind.lower ? vswrSetLowerLevel(view, value) : vswrSetLimitLevel(view, value), low, high);
}

int limitEntry(int itemId, const LimitKind& kind) {
  if (uiGetObject() == OBJECT_DTF) return dtfEntry(itemId, kind);
  return viewEntry(itemId, globalGetScaleType(), kind);
}

int upperEntry(int itemId) { return limitEntry(itemId, kUpper); }
int lowerEntry(int itemId) { return limitEntry(itemId, kLower); }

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
  return viewEntry(itemId, uiGetObject() == OBJECT_CABLE ? VIEW_CABLE : VIEW_RL, kUpper);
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
  if (!askLevel(itemId, kUpper, rl, kDb, value)) return MENUACT_STAY;
  return settle(kUpper, dtfSetLimitDb(float(value)), 0, DTF_RL_LIMIT_MAX);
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
