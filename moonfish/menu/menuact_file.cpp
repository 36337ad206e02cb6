// Menu actions of the save and recall menus: trace files, the screenshot, the
// saved-screen viewer, the save-box choices and the diagnostic dump.
#include <SDL_image.h>

#include <cstdio>
#include <memory>
#include <string>

#include "analysis/trace.h"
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
// Passes 0, 4, 8 and so on show the picture without its captions.
constexpr int kViewerPlainEvery = 4;

// A name the on-screen keyboard cannot type (a folder separator) may come from the last-name file.
bool plainName(const std::string& name) { return name.find('/') == std::string::npos; }

// The picture of the screen as it was before the save menu was opened.
void snapshotBehindSaveMenu() {
  // The order matters: the save menu is left and the screen redrawn before the snapshot, then the
  // menu is entered again and drawn so the user sees it return.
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
  // Leaves before the menu is touched, and without a message.
  if (proposal.empty()) return MENUACT_NAVIGATE;
  // Has to run before the save box is drawn, so that the box is not part of the picture.
  snapshotBehindSaveMenu();
  std::string name;
  int storage = 0;
  if (!menuActAskFileName(menuActText(kTextSaveScreen), name, &storage, proposal.c_str())) return MENUACT_NAVIGATE;
  // The name is joined to the folder below, so a separator in it would point to another directory.
  if (!plainName(name)) {
    mqueueAddText(kTextSaveFailed, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  const bool usb = storage == kStorageUsb;
  if (usb && !menuActMountUsb()) return MENUACT_NAVIGATE;
  // The begin and end calls bracket the file write, and the end call runs whether or not the write
  // succeeded.
  devhalLcdFlashBegin();
  const int written =
      screenSave(uiGetScreenSave(), (usb ? SCREEN_FOLDER_USB : SCREEN_FOLDER) + name + ".jpg", SCREEN_JPEG_QUALITY);
  devhalLcdFlashEnd();
  // Undoes the mount made above; internal storage was never mounted. The result is kept in
  // written, so the message can follow.
  if (usb) fileUsbUnmount();
  if (written == 1)
    mqueueAddSlot(menuActFormat("%s {%s.jpg}", menuActText(kTextScreenSaved), name.c_str()).c_str(), COLOR_BLACK);
  else
    mqueueAddText(kTextSaveFailed, COLOR_RED);
  return MENUACT_NAVIGATE;
}

// ---- trace files

constexpr int kTraceSaveEntries[TRACE_CHANNELS] = {621, 622, 623, 624};
constexpr int kKindActive = 3000, kKindInert = 3500;
constexpr int kTextNotNow = 329, kTextTraceEmpty = 36, kTextSaveTrace = 118, kTextFileSaved = 48;
constexpr int kTextTraceLoaded = 46;
constexpr int kTraceListX = 25, kTraceListY = 60;

// The message of each result of a trace load.
constexpr struct {
  int result;
  int text;
} kLoadTexts[] = {{TRACE_READ_FAILED, 40},       {TRACE_BAD_SIGNATURE, 41},     {TRACE_INVALID, 42},
                  {TRACE_MODE_MISMATCH, 43},     {TRACE_DISTANCE_MISMATCH, 44}, {TRACE_FREQ_MISMATCH, 45}};

bool traceMode() {
  const int object = uiGetObject();
  return object != OBJECT_POWER && object != OBJECT_RFSOURCE;
}

// 601: the save-trace menu, its entries active for the traces that hold data.
int openTraceSave(int) {
  if (!traceMode() || statusGet()->systemPageOn) {
    mqueueAddText(kTextNotNow, COLOR_RED);
    // Power and RF source screens keep the menu where it is. When only the system page is in the
    // way, the message is queued but navigation still happens.
    return traceMode() ? MENUACT_NAVIGATE : MENUACT_STAY;
  }
  for (int n = 0; n < TRACE_CHANNELS; ++n) {
    const stTRACE* t = traceGet(n);
    // Both conditions are needed: a slot marked as holding data but with zero points stays inert.
    // saveStoredTrace repeats the test when an entry is run.
    const bool holds = t->state == TRACE_HOLDS_DATA && t->points > 0;
    menuChangeItemProperty(kTraceSaveEntries[n], holds ? kKindActive : kKindInert);
  }
  return MENUACT_NAVIGATE;
}

// A slot saved under a name from the save box, where the box says; the
// result line is built from `pattern` with the text and the name.
void saveTraceFile(int slot, const char* pattern) {
  const std::string proposal = fileGetAutoName(kLastNameKind);
  std::string name;
  int storage = 0;
  // An empty proposal is passed as null, which makes the save box start from the entry buffer
  // instead of from a blank name.
  if (!menuActAskFileName(menuActText(kTextSaveTrace), name, &storage, proposal.empty() ? nullptr : proposal.c_str()))
    return;
  if (!plainName(name)) {
    mqueueAddText(kTextSaveFailed, COLOR_RED);
    return;
  }
  const bool usb = storage == kStorageUsb;
  if (usb && !menuActMountUsb()) return;
  const std::string path = (usb ? TRACE_FOLDER_USB : TRACE_FOLDER) + name + ".tra";
  // The storage is passed separately as well as being part of the path, so both have to follow the
  // same usb flag.
  const int saved = traceSave(slot, path.c_str(), usb ? TRACE_SAVE_USB : TRACE_SAVE_INTERNAL);
  if (usb) fileUsbUnmount();
  if (saved == 1)
    mqueueAddSlot(menuActFormat(pattern, menuActText(kTextFileSaved), name.c_str()).c_str(), COLOR_BLACK);
  else
    mqueueAddText(kTextSaveFailed, COLOR_RED);
}

// 607: the live trace as a file.
int saveCurrentTrace(int) {
  if (!traceMode()) {
    mqueueAddText(kTextNotNow, COLOR_RED);
    return MENUACT_STAY;
  }
  // The live trace is first copied to the spare slot, so saveTraceFile can treat it like a stored
  // one. Anything but 1 means there was nothing to save.
  if (traceCaptureSpare() != 1) {
    mqueueAddText(kTextTraceEmpty, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  saveTraceFile(TRACE_SPARE_SLOT, "%s {%s.tra}");
  return MENUACT_NAVIGATE;
}

// 621-624: T1-T4 as files.
int saveStoredTrace(int itemId) {
  // The position in kTraceSaveEntries is the slot number: item 623 stops the search at slot 2.
  int slot = 0;
  while (slot < TRACE_CHANNELS && kTraceSaveEntries[slot] != itemId) ++slot;
  const stTRACE* t = traceGet(slot);
  if (!t || t->state != TRACE_HOLDS_DATA || t->points <= 0) {
    mqueueAddText(kTextTraceEmpty, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  saveTraceFile(slot, "%s { %s.tra }");
  return MENUACT_NAVIGATE;
}

void showLoadResult(int result, const std::string& name) {
  if (result == 1) {
    mqueueAddSlot(menuActFormat("%s {%s}", menuActText(kTextTraceLoaded), name.c_str()).c_str(), COLOR_BLACK);
    return;
  }
  // A result that is neither 1 nor in the table queues no message.
  for (const auto& l : kLoadTexts)
    if (l.result == result) mqueueAddText(l.text, COLOR_RED);
}

// 701: the trace file list; the chosen file goes where the list's recall target says.
int recallTrace(int) {
  // The storage is the current value of item 705, which recallStorage advances; the saved-screen
  // viewer reads the same item.
  const bool usb = menuGetItemValueIndex(kRecallStorageItem) == kStorageUsb;
  if (usb && !menuActMountUsb()) return MENUACT_NAVIGATE;
  // Set only after the mount succeeded, so the early return above has no state to restore. From
  // here on, each path reaches the unmount and the return to the normal state.
  uiSetState(UI_STATE_ACTION);
  const std::string folder = usb ? TRACE_FOLDER_USB : TRACE_FOLDER;
  if (fileCount(folder, ".tra") == 0) {
    mqueueAddText(kTextNoFile, COLOR_RED);
  } else {
    const std::string name = fileGetListInDirEx(folder, ".tra", kTraceListX, kTraceListY);
    // Leaving the list, or getting no name from it, ends without a message.
    if (!name.empty() && name != LIST_ESC) {
      std::printf("load trace %s\r\n", name.c_str());
      showLoadResult(traceLoad((folder + name).c_str(), traceRecallIntoLive()), name);
    }
  }
  if (usb) fileUsbUnmount();
  uiSetState(UI_STATE_NORMAL);
  return MENUACT_NAVIGATE;
}

// ---- saved-screen viewer

struct SurfaceFree {
  // Lets unique_ptr release the picture with SDL's own call on every way out of the viewer.
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

void drawViewerPass(SDL_Surface* picture, const std::string& name, int pass) {
  SDL_Surface* back = uiGetBuffer();
  uiFillRect(back, 0, 0, back->w, back->h, uiGetColor565(COLOR_RED));
  // SDL takes only the position from this rectangle and the size from the picture, hence the
  // zeros. The red fill before it remains as a border wherever the picture does not reach.
  SDL_Rect at{Sint16(kViewerInset), Sint16(kViewerInset), 0, 0};
  SDL_BlitSurface(picture, nullptr, back, &at);
  // The captions are left out on one pass in four, which makes them blink and briefly uncovers the
  // picture beneath.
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
  // IMG_Load returns null for a file it cannot read, so an unreadable picture ends in the same
  // branch as an empty folder.
  if (!name.empty() && name != LIST_ESC) picture.reset(IMG_Load(platform::path(folder + name).c_str()));
  if (!picture) {
    // Escape is the user's own choice and gets no message.
    if (name != LIST_ESC) mqueueAddText(kTextNoFile, COLOR_RED);
  } else {
    mqueueAddSlot(menuActFormat("%s {%s}", menuActText(kTextScreenFile), name.c_str()).c_str(), COLOR_BLACK);
    // keypadWaitEsc is asked before each pass, and its first false result ends the viewer. The
    // whole screen is redrawn each time because the captions come and go.
    for (int pass = 0; keypadWaitEsc(); ++pass) drawViewerPass(picture.get(), name, pass);
  }
  if (usb) fileUsbUnmount();
  uiSetState(UI_STATE_NORMAL);
  return MENUACT_NAVIGATE;
}

// ---- save-box choices and the dump

int saveBoxChoice(int itemId) {
  const int index = menuActToggleItem(itemId);
  // 609 sets the storage and 610 the second choice of the save box record. A toggle that could not
  // advance returns -1 and is stored as 0, so the record never gets a negative index from here.
  stLASTMSGBOX* last = lastMsgBoxGet();
  (itemId == 609 ? last->storage : last->choice) = index < 0 ? 0 : index;
  lastMsgBoxSave();
  return MENUACT_NAVIGATE;
}

int recallStorage(int itemId) {
  // Nothing is stored here: the choice lives in the item's value, where recallTrace and
  // viewSavedScreen read it.
  menuActToggleItem(itemId);
  return MENUACT_NAVIGATE;
}

// ---- list boxes of the settings

int languageList(int) {
  uiSetState(UI_STATE_ACTION);
  const int language = listRunLanguage();
  // The normal state is back before the choice is acted on; a negative result means no language
  // was chosen.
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
  // The model goes into the settings before its limits are applied, and saving comes last so that
  // the record holds the new model.
  systemGet()->model = model;
  systemApplyModelLimits();
  menuActSaveSystem();
  return MENUACT_NAVIGATE;
}

int diagnosticDump(int) {
  // Only places the request; no copying is done in this action.
  vswrRequestCalUsbCopy();
  return MENUACT_NAVIGATE;
}

// Null until menuActSetFirmwareUpdate connects a routine; until then item 2001 only navigates.
int (*_firmwareUpdate)(int) = nullptr;

int firmwareUpdate(int itemId) { return _firmwareUpdate ? _firmwareUpdate(itemId) : MENUACT_NAVIGATE; }

int back(int) {
  // The menu has already moved here, so STAY keeps the dispatcher's caller from navigating a
  // second time.
  menuscBack();
  return MENUACT_STAY;
}

}  // namespace

void menuActSetFirmwareUpdate(int (*run)(int itemId)) { _firmwareUpdate = run; }

MenuActionRows menuActFileRows() {
  // An ID may appear only once across the rows of all groups, because buildTable asserts on a
  // repeat. Routines that serve several IDs tell them apart by the itemId they receive.
  return {
      {{601}, openTraceSave},
      {{607}, saveCurrentTrace},
      {{621, 622, 623, 624}, saveStoredTrace},
      {{701}, recallTrace},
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
