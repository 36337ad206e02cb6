// The menu action dispatcher: one table from item ID to action, and the
// shared entry patterns (toggles, numeric input, the save box).
#include "menuact.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "analysis/trace.h"
#include "core/assertion.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "services/errorscript.h"
#include "menu/keybuf.h"
#include "menu/menu.h"
#include "menu/menuact_group.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "services/msgqueue.h"
#include "services/rtc.h"
#include "storage/file.h"

namespace {

constexpr const char* kSourceName = "menuact.cpp";
constexpr int kTraceDisplayItem = 604;
constexpr int kTextNameWithDot = 328;
constexpr int kTextNoUsb = 20;

using ActionTable = std::unordered_map<int, int (*)(int)>;

// Every group registers its rows once; an ID listed twice is a programming error.
ActionTable buildTable() {
  ActionTable table;
  // The emplace both fills the table and shows whether the ID was new, because its second member
  // is false for a key already present. The asserted condition therefore has to be evaluated for
  // the table to get its rows.
  for (auto rows : {menuActSweepRows, menuActSystemRows, menuActServiceRows, menuActFileRows, menuActMarkerRows,
                    menuActLimitRows, menuActPowerRows, menuActListRows, menuActStateRows})
    for (const stMENUACTION& row : rows())
      for (int id : row.ids) MF_ASSERT(table.emplace(id, row.run).second, "itemId", "menu");
  return table;
}

const ActionTable& actions() {
  // Built once, on the first lookup, and shared by later calls.
  static const ActionTable table = buildTable();
  return table;
}

stMENUITEM* selectedItem() {
  stMENU* menu = menuscGetCurrent();
  // Covers a missing menu, a negative selection and an empty menu, where no index is below a count
  // of 0. The item returned stays owned by its menu.
  if (!menu || menu->selected < 0 || menu->selected >= menu->count) return nullptr;
  return menu->items[std::size_t(menu->selected)].get();
}

// The next value of an item with several, wrapping after the last.
int advance(stMENUITEM* item) {
  // -1 tells the callers that nothing moved. With three values, index 2 goes to 3 % 3 = 0.
  if (!item || item->valueCount <= 1) return -1;
  item->valueIndex = (item->valueIndex + 1) % item->valueCount;
  return item->valueIndex;
}

// The trace display switch shows "On" only while the trace module has a trace to show.
int traceDisplayable() { return traceCountValid() > 0 ? 1 : 0; }

}  // namespace

int menuActFunction(int itemId) {
  MF_ASSERT(vswrGet() != nullptr, "pVSWR", "menu");
  MF_ASSERT(dtfGet() != nullptr, "pDTF", "menu");
  std::printf("nSelMenuID = %d\n", itemId);
  std::printf("[%s %d]%d\r\n", kSourceName, __LINE__, itemId);
  const auto found = actions().find(itemId);
  // A row registered with a null routine navigates just like an ID that has no row.
  if (found == actions().end() || !found->second) return MENUACT_NAVIGATE;
  return found->second(itemId);
}

int menuActToggle() {
  stMENUITEM* item = selectedItem();
  const int index = advance(item);
  // An index above 0 can only come from a non-null item, so the item is not tested again here.
  // Turning the trace display on without a valid trace falls back to value 0.
  if (index > 0 && item->id == kTraceDisplayItem && traceDisplayable() == 0) item->valueIndex = 0;
  // Reads valueIndex again instead of returning index, so the fallback to 0 reaches the caller.
  return item && index >= 0 ? item->valueIndex : -1;
}

int menuActToggleItem(int itemId) {
  stMENUITEM* item = selectedItem();
  // The selected item is preferred, and the search by ID serves actions run while another item is
  // selected. If the search finds nothing, advance turns the null into -1.
  if (!item || item->id != itemId) item = menuscFindItem(itemId);
  return advance(item);
}

// Only the item is updated here; the caller has to store the returned state. onIndex must be 0 or
// 1: with onIndex 0, switching on shows choice 0 and switching off shows 1 - 0 = 1.
bool menuActFlip(int itemId, bool current, int onIndex) {
  const bool now = !current;
  menuUpdateItem(itemId, now ? onIndex : 1 - onIndex, "", MENU_UPDATE_INDEX);
  return now;
}

const char* menuSaveMsgBox(const char* title, int retParam[2], const char* proposal) {
  // The save box edits its own copy of the proposed name.
  msgboxSetSaveName(proposal ? proposal : keypadBufGet());
  // Must follow msgboxSetSaveName, which reads this same buffer when there is no proposal.
  keypadBufClear();
  keypadHardKeysOff();
  const int result = msgboxDraw(MSGBOX_SAVE, 0, uiGetBuffer(), MSGBOX_SAVE_X, MSGBOX_SAVE_Y, title, "", "", 0.0f);
  keypadHardKeysOn();
  // Filled in after a cancelled box too, so the return value alone tells whether a name was
  // accepted.
  if (retParam) {
    const stLASTMSGBOX* last = lastMsgBoxGet();
    retParam[0] = last->storage;
    retParam[1] = last->choice;
  }
  const char* name = msgboxSaveName();
  return result == 1 && name && *name ? name : nullptr;
}

const char* menuInputText(const char* title, const char* initial, const char* unit, int param, float step) {
  keypadBufClear();
  keypadHardKeysOff();
  const int result = msgboxDraw(MSGBOX_INPUT, param, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, title,
                                initial ? initial : "", unit ? unit : "", step);
  keypadHardKeysOn();
  // The result points into the entry buffer, so the buffer is not cleared here as menuActAsk does;
  // copy the text before the next box clears it.
  return result == 1 ? keypadBufGet() : nullptr;
}

bool menuActAsk(int param, const char* title, const std::string& initial, const char* unit, float step,
                std::string& typed) {
  // The box shows the current value until the first key replaces it.
  keypadBufClear();
  keypadHardKeysOff();
  const int result = msgboxDraw(MSGBOX_INPUT, param, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, title,
                                initial.c_str(), unit, step);
  keypadHardKeysOn();
  const char* text = keypadBufGet();
  const bool confirmed = result == 1 && text != nullptr;
  // Copied before the buffer is cleared below. On a cancel, typed keeps its old content.
  if (confirmed) typed = text;
  keypadBufClear();
  return confirmed;
}

bool menuActParseDouble(const std::string& text, double& value) {
  // Without this test an empty text would pass as 0, because strtod would leave end on the
  // terminator.
  if (text.empty()) return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not reset it, so an old error would otherwise
  // refuse a good number. A text such as "1.5x" fails because end stops at the x; value is written
  // only on success.
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

bool menuActParseLong(const std::string& text, long& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  // Base 10 is fixed, so "010" reads as 10 and not as octal 8, while "12.5" is refused at the
  // point.
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  value = v;
  return true;
}

std::string menuActFormat(const char* pattern, ...) {
  char text[256];
  va_list args;
  va_start(args, pattern);
  // Longer results are cut to 255 characters plus the terminator.
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

void menuActRefuse(const std::string& text) { mqueueAddSlot(text.c_str(), COLOR_RED); }

const char* menuActText(int index) { return errscGetText(index); }

bool menuActAskFileName(const char* title, std::string& name, int* storage, const char* proposal) {
  int choices[2] = {0, 0};
  const char* typed = menuSaveMsgBox(title, choices, proposal);
  if (!typed || !*typed) return false;
  if (typed[0] == '.') {
    mqueueAddText(kTextNameWithDot, COLOR_RED);
    return false;
  }
  // name and storage are written only once the entry is accepted, so a refusal leaves both as they
  // were.
  name = typed;
  if (storage) *storage = choices[0];
  return true;
}

int menuActSaveSystem() {
  // A failed save is reported on the console only; the menu moves on either way.
  if (systemSave() != 1) std::printf("Save Error...\n\r");
  return MENUACT_NAVIGATE;
}

bool menuActUsbPresent() {
  if (fileUsbPresence() != 0) return true;
  mqueueAddText(kTextNoUsb, COLOR_RED);
  return false;
}

bool menuActMountUsb() {
  // Returns at once because the presence test has already queued the message. After a true result
  // the caller has to unmount the disk.
  if (!menuActUsbPresent()) return false;
  if (fileUsbMount() == 1) return true;
  mqueueAddText(kTextNoUsb, COLOR_RED);
  return false;
}

