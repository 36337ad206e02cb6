// Menu actions of the setup files: saving a setup (603), the setup list and
// its load (703), the last-state save point of the setters, and what the
// menus show again after a setup was applied.
#include <cstring>
#include <string>

#include "analysis/state.h"
#include "analysis/state_layout.h"
#include "core/global.h"
#include "display/ui.h"
#include "menu/listbox.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuact_group.h"
#include "services/msgqueue.h"
#include "storage/file.h"

namespace {

constexpr int kTextSaveSetup = 119, kTextNotNow = 329;
constexpr int kTextNoFile = 10, kTextReadFailed = 40, kTextSetupLoaded = 47, kTextFileSaved = 48,
              kTextSaveFailed = 49;
constexpr int kRecallStorageItem = 705;
constexpr int kStorageUsb = 1;
constexpr int kLastNameKind = 0;

// A name the on-screen keyboard cannot type (a folder separator) may come from the last-name file.
bool plainName(const std::string& name) { return name.find('/') == std::string::npos; }

int saveSetup(int) {
  if (statusGet()->recallView) {
    mqueueAddText(kTextNotNow, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  const std::string proposal = fileGetAutoName(kLastNameKind);
  std::string name;
  int storage = 0;
  if (!menuActAskFileName(menuActText(kTextSaveSetup), name, &storage, proposal.empty() ? nullptr : proposal.c_str()))
    return MENUACT_NAVIGATE;
  if (!plainName(name)) {
    mqueueAddText(kTextSaveFailed, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  const bool usb = storage == kStorageUsb;
  if (usb && !menuActMountUsb()) return MENUACT_NAVIGATE;
  // An existing setup of that name stays: the new one gets a stamped name.
  const std::string folder = usb ? STATE_FOLDER_USB : STATE_FOLDER;
  const std::string path = fileUniqueName(folder + name + STATE_EXTENSION);
  const std::string saved = path.substr(folder.size(), path.size() - folder.size() - std::strlen(STATE_EXTENSION));
  const int result = stateSave(path, usb ? STATE_WHERE_USB : STATE_WHERE_INTERNAL);
  if (usb) fileUsbUnmount();
  if (result == 1)
    mqueueAddSlot(menuActFormat("%s {%s.sta}", menuActText(kTextFileSaved), saved.c_str()).c_str(), COLOR_BLACK);
  else
    mqueueAddText(kTextSaveFailed, COLOR_RED);
  return MENUACT_NAVIGATE;
}

int recallSetup(int) {
  const bool usb = menuGetItemValueIndex(kRecallStorageItem) == kStorageUsb;
  if (usb && !menuActMountUsb()) return MENUACT_NAVIGATE;
  uiSetState(UI_STATE_ACTION);
  const std::string folder = usb ? STATE_FOLDER_USB : STATE_FOLDER;
  const bool any = fileCount(folder, STATE_EXTENSION) > 0;
  const std::string name = any ? fileGetListInDirEx(folder, STATE_EXTENSION) : LIST_NONE;
  uiSetState(UI_STATE_NORMAL);
  if (!any) {
    mqueueAddText(kTextNoFile, COLOR_RED);
  } else if (name != LIST_NONE && name != LIST_ESC) {
    if (stateLoad(folder + name, stateimg::IMAGE_SIZE) == 1)
      mqueueAddSlot(menuActFormat("%s {%s}", menuActText(kTextSetupLoaded), name.c_str()).c_str(), COLOR_BLACK);
    else
      mqueueAddText(kTextReadFailed, COLOR_RED);
  }
  if (usb) fileUsbUnmount();
  return MENUACT_NAVIGATE;
}

}  // namespace

MenuActionRows menuActStateRows() {
  return {
      {{603}, saveSetup},
      {{703}, recallSetup},
  };
}

// Setters run during start-up too: before the last state was restored a
// save would replace it with defaults.
void menuActSaveLastState() {
  if (stateStartupComplete()) stateSave(STATE_LAST_FILE, STATE_WHERE_INTERNAL);
}

void menuActStateApplied(bool) {
  menuActRefreshSweepItems();
  menuActMarkerItems();
}
