// The menu tree read from the language's menu script, the current menu, the
// selection and the navigation history. The same record reader serves the
// error script.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "services/scriptfile.h"

constexpr int MENU_VALUES = 6;
// The item count of a menu is a byte: no menu holds more items.
constexpr int MENU_MAX_ITEMS = 255;

enum {
  ITEM_KIND_VALUE = 3001,
  ITEM_KIND_CHOICE6 = 3002,
  ITEM_KIND_CHOICE2 = 3003,
  ITEM_KIND_CHOICE4 = 3004,
  ITEM_KIND_DISABLED = 3500,
};

struct stMENUITEM {
  std::int32_t id = 0;
  std::int32_t textColor = 1;
  std::int32_t nextId = 0;
  std::int32_t prevId = 0;
  std::int32_t kind = 0;
  std::string label;
  std::string auxText;
  std::int32_t auxNumber = -1;
  std::int32_t valueCount = 0;
  std::int32_t valueIndex = 0;
  std::string values[MENU_VALUES] = {" ", " ", " ", " ", " ", " "};
};

struct stMENU {
  std::int32_t id = 0;
  std::int32_t selected = 0;
  std::uint8_t count = 0;
  std::string title;
  stMENU* next = nullptr;
  stMENU* prev = nullptr;
  // Room for the declared capacity; the first count entries are filled.
  std::vector<std::unique_ptr<stMENUITEM>> items;
};


// Loads the menu tree (replacing any loaded one); 1, or 0 when the file
// cannot be opened. The current menu becomes 1000.
int menuscInit(const char* instrumentPath, int language);
void menuscFree();
// What a record that leaves the script unusable does: by default the program
// ends with status 1 (menus without their values cannot be operated). The
// fuzz programs go on with their next input instead.
using MenuScriptUnusableFn = void (*)();
void menuscSetUnusableHandler(MenuScriptUnusableFn handler);
void menuscHistoryInit();

stMENU* menuscGetCurrent();
void menuscSetCurrent(stMENU* menu);
stMENU* menuscGetFirst();
stMENU* menuscFindMenu(int id);
stMENUITEM* menuscFindItem(int id);
bool menuscSetCurrentByID(int id);
// Pushes a history entry for the menu; 0 when there is no such menu or it is
// already on top (refusal beep).
int menuscEnterMenu(int id);
bool menuscBack();
void menuscHome();
bool menuscSelect(int index);

int menuscGetCurID();
int menuscGetTextColor();
int menuscGetCurNextID();
int menuscGetCurPrevID();

// Soft key index of the current menu: selects the item, runs the action
// (nullptr: an item without an action, which navigates) and, when it
// returned 1, makes the item's next menu current. -1 when the index is not
// an item of the menu, otherwise the action's result.
int menuscActivate(int index, int (*action)(int itemId));

// ESC in a menu: the selected item's ESC menu, else one history step back.
enum { MENUSC_ESC_PREV = 1, MENUSC_ESC_BACK = 2, MENUSC_ESC_AT_START = 0 };
int menuscEsc();
// The menu ESC opens in a measurement mode when the history is at its start.
int menuscEscRootID(int object);
void menuscOpenEscRoot(int object);

// The refusal beep (the keypad installs its buzzer call; none by default).
void menuscSetBeep(void (*beep)(int pattern));

// Whether the loaded tree has a menu of this ID (none before a script is loaded).
bool menuscMenuExists(int menuId);
// ID of the item in focus of the current menu; -1 without a current menu.
int menuscGetCurSelChildID();
// ID of the current menu; -1 without one.
int menuscCurrentMenuId();
// Enters a menu and makes it current; -1 when the tree has no such menu.
int menuscOpen(int menuId);
