// The menu tree from the menu script: records, menus and items, the
// current menu, selection and history, enter, back and ESC.
#include "menuscript.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/assertion.h"
#include "core/global.h"
#include "platform/paths.h"
#include "services/scriptfile.h"

namespace {

constexpr int kFirstMenuId = 1000;
constexpr int kRefusalBeep = 8;

// Smallest field counts, with the tag included. An ADM record has seven fields and may carry an
// eighth for the text colour.
constexpr int kCemFields = 4, kAdmFields = 7, kAdmColourFields = 8, kMdmSingleFields = 6;
constexpr int kMdmFirstValue = 3;

// Points to a menu owned by _menus. It is null in the base entry until the first menu is entered.
struct HistoryEntry {
  stMENU* menu = nullptr;
};

// Owns the menus. Because each is held by unique_ptr, its address stays the same when the vector
// grows, which the list links, the history and _pMenuCurrent rely on.
std::vector<std::unique_ptr<stMENU>> _menus;  // file order; the list links mirror it
stMENU* _pMenuCurrent = nullptr;
std::vector<HistoryEntry> _history;  // back() is the top entry
int _recordCount = 0;
void (*_beep)(int) = nullptr;

// Decimal integer as the scripts write it: leading spaces, a sign, digits up
// to the first other character; out-of-range values are clamped.
int parseInt(const std::string& field) {
  // A field without digits gives 0. The two tests matter where long is wider than int; elsewhere
  // strtol already stops at the limits.
  const long v = std::strtol(field.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

std::vector<std::string> splitFields(const char* record, char separator) {
  std::vector<std::string> fields;
  const char* start = record;
  for (const char* p = record;; ++p) {
    // The end of the string closes the last field just as a separator does. Empty fields are kept,
    // so "a,,b" gives three, and an empty record gives one, which makes f[0] always valid.
    if (*p == separator || *p == '\0') {
      fields.emplace_back(start, p);
      if (*p == '\0') break;
      start = p + 1;
    }
  }
  return fields;
}

[[noreturn]] void endProgram() { std::exit(1); }
// A handler set from outside may return, unlike the default one, so setValues must leave on its
// own after calling it.
MenuScriptUnusableFn _unusable = endProgram;

// Menus and items share one set of ids, so neither may reuse an id of the other.
bool idExists(int id) { return menuscFindMenu(id) != nullptr || menuscFindItem(id) != nullptr; }

void createMenu(const std::vector<std::string>& f) {
  if (int(f.size()) < kCemFields) return;
  auto menu = std::make_unique<stMENU>();
  menu->id = parseInt(f[1]);
  menu->title = f[2];
  int capacity = parseInt(f[3]);
  if (capacity < 0) capacity = 0;
  if (capacity > MENU_MAX_ITEMS) capacity = MENU_MAX_ITEMS;
  // Reserves empty slots; count tells how many are filled, and slots from count on hold null.
  menu->items.resize(std::size_t(capacity));
  if (!_menus.empty()) {
    menu->prev = _menus.back().get();
    _menus.back()->next = menu.get();
  }
  _menus.push_back(std::move(menu));
}

void addItem(const std::vector<std::string>& f) {
  if (int(f.size()) < kAdmFields) return;
  stMENU* menu = menuscFindMenu(parseInt(f[2]));
  // The menu must already exist, so its CEM record has to come before its items. Items beyond the
  // declared capacity are dropped.
  if (!menu || menu->count >= menu->items.size()) return;
  auto item = std::make_unique<stMENUITEM>();
  item->id = parseInt(f[1]);
  item->prevId = parseInt(f[3]);
  item->nextId = parseInt(f[4]);
  item->label = f[5];
  item->kind = parseInt(f[6]);
  if (int(f.size()) >= kAdmColourFields) item->textColor = parseInt(f[7]);
  menu->items[menu->count++] = std::move(item);
}

void setValues(const std::vector<std::string>& f) {
  stMENUITEM* item = menuscFindItem(f.size() > 1 ? parseInt(f[1]) : 0);
  const int n = f.size() > 2 ? parseInt(f[2]) : 0;
  // With more than one value the record is a list: "MDM,2003,2,Cont.,Single" sets valueCount to 2
  // and fills values 0 and 1. If fields are short, the remaining values keep what they had.
  if (n > 1) {
    if (!item) return;
    const int count = n < MENU_VALUES ? n : MENU_VALUES;
    item->valueCount = count;
    for (int i = 0; i < count && kMdmFirstValue + i < int(f.size()); ++i) item->values[i] = f[kMdmFirstValue + i];
    return;
  }
  // A one-value record must be whole: the script is unusable otherwise.
  if (int(f.size()) < kMdmSingleFields) {
    _unusable();
    return;
  }
  // An unknown item is passed over only after the length check, so a cut-off record counts as
  // unusable even when its item does not exist.
  if (!item) return;
  item->values[0] = f[3];
  item->auxText = f[4];
  item->auxNumber = parseInt(f[5]);
  item->valueCount = n < 0 ? 0 : n;
}

void dispatchMenuRecord(const char* record) {
  ++_recordCount;
  const std::vector<std::string> f = splitFields(record, ',');
  const std::string& tag = f[0];
  // The tags are searched as substrings, with CEM and ADM taking precedence. MDM records are
  // exempt from the duplicate check because they name an existing item on purpose.
  const bool isMdm = tag.find("CEM") == std::string::npos && tag.find("ADM") == std::string::npos &&
                     tag.find("MDM") != std::string::npos;
  if (!isMdm && f.size() > 1 && idExists(parseInt(f[1]))) {
    std::printf("error menu identity! %s\r\n", record);
    return;
  }
  if (tag.find("CEM") != std::string::npos) createMenu(f);
  else if (tag.find("ADM") != std::string::npos) addItem(f);
  else if (isMdm) setValues(f);
}

stMENU& current() {
  MF_ASSERT(_pMenuCurrent != nullptr, "_pMenuCurrent", "menuscript");
  return *_pMenuCurrent;
}

// The selected item, or item 0 while the selection is negative; nullptr in an empty menu.
stMENUITEM* selectedItem(const stMENU& m) {
  const int index = m.selected < 0 ? 0 : m.selected;
  if (index >= m.count) return nullptr;
  return m.items[std::size_t(index)].get();
}

}  // namespace

int menuscInit(const char* instrumentPath, int language) {
  _recordCount = 0;
  _menus.clear();
  _pMenuCurrent = nullptr;
  if (!menuscReadScript(instrumentPath, language, dispatchMenuRecord)) return 0;
  // Stays null if the script has no menu with this id.
  _pMenuCurrent = menuscFindMenu(kFirstMenuId);
  return 1;
}

void menuscFree() {
  if (!_menus.empty()) std::printf("top %s\r\n", _menus.front()->title.c_str());
  _menus.clear();
  _pMenuCurrent = nullptr;
  // The history points into the menus just freed.
  _history.clear();
}

void menuscSetUnusableHandler(MenuScriptUnusableFn handler) { _unusable = handler ? handler : endProgram; }

void menuscHistoryInit() {
  if (!_history.empty()) std::printf("FREE history!\r");
  _history.clear();
  // The base entry has no menu yet; menuscEnterMenu fills it with the menu being left.
  _history.emplace_back();
}

stMENU* menuscGetCurrent() { return _pMenuCurrent; }
void menuscSetCurrent(stMENU* menu) { _pMenuCurrent = menu; }
stMENU* menuscGetFirst() { return _menus.empty() ? nullptr : _menus.front().get(); }

stMENU* menuscFindMenu(int id) {
  for (stMENU* m = menuscGetFirst(); m; m = m->next)
    if (m->id == id) return m;
  return nullptr;
}

stMENUITEM* menuscFindItem(int id) {
  for (stMENU* m = menuscGetFirst(); m; m = m->next)
    for (int i = 0; i < m->count; ++i)
      if (m->items[std::size_t(i)]->id == id) return m->items[std::size_t(i)].get();
  return nullptr;
}

bool menuscSetCurrentByID(int id) {
  stMENU* m = menuscFindMenu(id);
  if (!m) return false;
  _pMenuCurrent = m;
  return true;
}

int menuscEnterMenu(int id) {
  stMENU* target = menuscFindMenu(id);
  if (!target) return 0;
  if (_history.empty()) _history.emplace_back();
  // Entering the menu that is already on top is refused with a beep, so it cannot pile up in the
  // history.
  if (_history.back().menu && _history.back().menu->id == id) {
    if (_beep) _beep(kRefusalBeep);
    return 0;
  }
  // The top entry records the menu being left. From 1000 into 2000 the history becomes 1000, 2000,
  // and menuscBack then drops 2000 and returns to 1000. The current menu is not changed here; the
  // caller does that.
  _history.back().menu = _pMenuCurrent;
  _history.push_back(HistoryEntry{target});
  return 1;
}

bool menuscBack() {
  // The last entry is never popped, so there is always a place to go back from.
  if (_history.size() < 2) return false;
  _history.pop_back();
  _pMenuCurrent = _history.back().menu;
  return true;
}

void menuscHome() {
  while (menuscBack()) {
  }
}

bool menuscSelect(int index) {
  stMENU& m = current();
  if (index < 0 || index >= m.count) return false;
  m.selected = index;
  return true;
}

int menuscGetCurID() { return current().id; }

int menuscGetTextColor() {
  const stMENUITEM* item = selectedItem(current());
  return item ? item->textColor : 1;
}

int menuscGetCurNextID() {
  const stMENUITEM* item = selectedItem(current());
  return item ? item->nextId : 0;
}

int menuscGetCurPrevID() {
  const stMENUITEM* item = selectedItem(current());
  return item ? item->prevId : 0;
}

int menuscActivate(int index, int (*action)(int itemId)) {
  if (!menuscSelect(index)) return -1;
  const stMENUITEM* item = selectedItem(current());
  // Copied before the action runs, because the action may change the current menu. Only a result
  // of 1 follows it, and an id without a menu leaves the current one in place.
  const int nextId = item->nextId;
  const int result = action ? action(item->id) : 1;
  if (result == 1) menuscSetCurrentByID(nextId);
  return result;
}

int menuscEsc() {
  // The selected item's prevId comes first. The history is used only when no menu has that id, and
  // it is not popped otherwise.
  if (menuscSetCurrentByID(menuscGetCurPrevID())) return MENUSC_ESC_PREV;
  std::printf("KEYPAD ACT ESC!\r");
  return menuscBack() ? MENUSC_ESC_BACK : MENUSC_ESC_AT_START;
}

int menuscEscRootID(int object) {
  switch (object) {
    case OBJECT_DTF: return 3000;
    case OBJECT_VSWR: return 1000;
    case OBJECT_CABLE: return 17000;
    default: return 4000;
  }
}

void menuscOpenEscRoot(int object) { menuscSetCurrentByID(menuscEscRootID(object)); }

void menuscSetBeep(void (*beep)(int pattern)) { _beep = beep; }

bool menuscMenuExists(int menuId) { return menuscFindMenu(menuId) != nullptr; }

int menuscGetCurSelChildID() {
  // Returns -1 without a current menu, where current() would raise an assertion.
  if (!_pMenuCurrent) return -1;
  const stMENUITEM* item = selectedItem(*_pMenuCurrent);
  return item ? item->id : -1;
}

int menuscCurrentMenuId() { return _pMenuCurrent ? _pMenuCurrent->id : -1; }

int menuscOpen(int menuId) {
  if (!menuscMenuExists(menuId)) return -1;
  // Must come before the switch, as it stores the current menu as the way back. Its result is
  // ignored, so a menu already on top of the history still becomes current.
  menuscEnterMenu(menuId);
  menuscSetCurrentByID(menuId);
  return 1;
}
