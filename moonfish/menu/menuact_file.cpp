// Menu actions of the save and recall menus: the screenshot, the saved-screen
// viewer, the save-box choices and the diagnostic dump.
#include <SDL_image.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/global.h"
#include "device/device.h"
#include "display/font.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/keyread.h"
#include "menu/listbox.h"
#include "menu/menuact.h"
#include "menu/frame.h"
#include "menu/menu.h"
#include "menu/menuact_group.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "services/msgqueue.h"
#include "platform/paths.h"
#include "storage/file.h"
#include "display/jpeg.h"

namespace {

constexpr int kSaveMenu = 600;
constexpr int kTextSaveScreen = 117, kTextScreenSaved = 226, kTextScreenFile = 228, kTextPressEsc = 157;
constexpr int kTextNoFile = 10, kTextSaveFailed = 49;
constexpr int kRecallStorageItem = 705;
constexpr int kStorageUsb = 1;
constexpr int kLastNameKind = 0;
constexpr int kViewerInset = 3;
constexpr int kViewerTextX = 420, kViewerNameY = 413, kViewerHintY = 433;
constexpr int kViewerPlainEvery = 4;

// A name the on-screen keyboard cannot type (a folder separator) may come from the last-name file.
bool plainName(const std::string& name) { return name.find('/') == std::string::npos; }

// The picture of the screen as it was before the save menu was opened.
void snapshotBehindSaveMenu() {
  menuscEsc();
  uiDrawAllObject();
  menuDraw(uiGetBuffer(), MENU_X, MENU_Y);
  uiSnapshot();
  menuscEnterMenu(kSaveMenu);
  menuscSetCurrentByID(kSaveMenu);
  uiDrawAllObject();
  uiUpdateScreen();
}

int saveScreen(int) {
  // The last name entered proposes the new one: without one there is nothing
  // to save under. It goes to the save box whole (up to its 40 characters).
  const std::string proposal = fileGetAutoName(kLastNameKind);
  if (proposal.empty()) return MENUACT_NAVIGATE;
  snapshotBehindSaveMenu();
  std::string name;
  int storage = 0;
  if (!menuActAskFileName(menuActText(kTextSaveScreen), name, &storage, proposal.c_str())) return MENUACT_NAVIGATE;
  if (!plainName(name)) {
    mqueueAddText(kTextSaveFailed, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  const bool usb = storage == kStorageUsb;
  if (usb && !menuActMountUsb()) return MENUACT_NAVIGATE;
  devhalLcdFlashBegin();
  const int written =
      screenSave(uiGetScreenSave(), (usb ? SCREEN_FOLDER_USB : SCREEN_FOLDER) + name + ".jpg", SCREEN_JPEG_QUALITY);
  devhalLcdFlashEnd();
  if (usb) fileUsbUnmount();
  if (written == 1)
    mqueueAddSlot(menuActFormat("%s {%s.jpg}", menuActText(kTextScreenSaved), name.c_str()).c_str(), COLOR_BLACK);
  else
    mqueueAddText(kTextSaveFailed, COLOR_RED);
  return MENUACT_NAVIGATE;
}

// ---- saved-screen viewer

struct SurfaceFree {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

void drawViewerPass(SDL_Surface* picture, const std::string& name, int pass) {
  SDL_Surface* back = uiGetBuffer();
  uiFillRect(back, 0, 0, back->w, back->h, uiGetColor565(COLOR_RED));
  SDL_Rect at{Sint16(kViewerInset), Sint16(kViewerInset), 0, 0};
  SDL_BlitSurface(picture, nullptr, back, &at);
  if (pass % kViewerPlainEvery != 0) {
    fontDrawText(back, systemGetFont(0), kViewerTextX, kViewerNameY, name.c_str(), uiGetColor(COLOR_BLACK),
                 TEXT_OUTLINE);
    fontDrawText(back, systemGetFont(0), kViewerTextX, kViewerHintY, menuActText(kTextPressEsc),
                 uiGetColor(COLOR_RED), TEXT_OUTLINE);
  }
  uiUpdateScreen();
}

int viewSavedScreen(int) {
  const bool usb = menuGetItemValueIndex(kRecallStorageItem) == kStorageUsb;
  if (usb && !menuActMountUsb()) return MENUACT_NAVIGATE;
  uiSetState(UI_STATE_ACTION);
  const std::string folder = usb ? SCREEN_FOLDER_USB : SCREEN_FOLDER;
  const bool any = fileCount(folder, ".jpg") > 0;
  const std::string name = any ? fileGetListInDirEx(folder, ".jpg") : "";
  std::unique_ptr<SDL_Surface, SurfaceFree> picture;
  if (!name.empty() && name != LIST_ESC) picture.reset(IMG_Load(platform::path(folder + name).c_str()));
  if (!picture) {
    if (name != LIST_ESC) mqueueAddText(kTextNoFile, COLOR_RED);
  } else {
    mqueueAddSlot(menuActFormat("%s {%s}", menuActText(kTextScreenFile), name.c_str()).c_str(), COLOR_BLACK);
    for (int pass = 0; keypadWaitEsc(); ++pass) drawViewerPass(picture.get(), name, pass);
  }
  if (usb) fileUsbUnmount();
  uiSetState(UI_STATE_NORMAL);
  return MENUACT_NAVIGATE;
}

// ---- save-box choices and the dump

int saveBoxChoice(int itemId) {
  const int index = menuActToggleItem(itemId);
  stLASTMSGBOX* last = lastMsgBoxGet();
  (itemId == 609 ? last->storage : last->choice) = index < 0 ? 0 : index;
  lastMsgBoxSave();
  return MENUACT_NAVIGATE;
}

int recallStorage(int itemId) {
  menuActToggleItem(itemId);
  return MENUACT_NAVIGATE;
}

// ---- list boxes of the settings

int languageList(int) {
  uiSetState(UI_STATE_ACTION);
  const int language = listRunLanguage();
  uiSetState(UI_STATE_NORMAL);
  if (language >= 0) menuActLanguageChosen(language);
  return MENUACT_NAVIGATE;
}

int modelList(int) {
  uiSetState(UI_STATE_ACTION);
  const int model = listRunModel();
  uiSetState(UI_STATE_NORMAL);
  if (model < 0) return MENUACT_NAVIGATE;
  std::printf("model = %d\n\r", model);
  systemGet()->model = model;
  systemApplyModelLimits();
  menuActSaveSystem();
  return MENUACT_NAVIGATE;
}

int diagnosticDump(int) {
  vswrRequestCalUsbCopy();
  return MENUACT_NAVIGATE;
}

int (*_firmwareUpdate)(int) = nullptr;

int firmwareUpdate(int itemId) { return _firmwareUpdate ? _firmwareUpdate(itemId) : MENUACT_NAVIGATE; }

int back(int) {
  menuscBack();
  return MENUACT_STAY;
}

}  // namespace

void menuActSetFirmwareUpdate(int (*run)(int itemId)) { _firmwareUpdate = run; }

MenuActionRows menuActFileRows() {
  return {
      {{602}, saveScreen},
      {{702}, viewSavedScreen},
      {{605}, diagnosticDump},
      {{609, 610}, saveBoxChoice},
      {{705}, recallStorage},
      {{2031}, languageList},
      {{10023}, modelList},
      {{611, 707}, back},
      {{2001}, firmwareUpdate},
  };
}

// Items whose modules are not built yet: each module wires its own here.
MenuActionRows menuActPendingRows() {
  return {
      // trace and setup files
      {{601, 603, 607}, nullptr},
      {{621, 622, 623, 624}, nullptr},
      {{701, 703}, nullptr},
      // band list and favourites
      {{1051, 1251, 17021, 17111, 17211}, nullptr},
      {{1052, 1252, 17022, 17112, 17212}, nullptr},
      // firmware update
      // list boxes: window, cable, bias voltages
      {{3055}, nullptr},
      {{3101, 3102, 3051}, nullptr},
      {{17302, 17312}, nullptr},
  };
}
