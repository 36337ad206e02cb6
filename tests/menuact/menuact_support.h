// Running one menu item on the booted analyzer as its soft key does, with
// the keys its dialogs read queued beforehand.
#pragma once

#include <string>

#include "menu/menuact.h"
#include "menu/menuscript.h"
#include "device/keycodes.h"
#include "support/scenario.h"

// Soft key of an item in its menu; -1 when the menu does not hold it.
inline int softKeyOf(int menuId, int itemId) {
  const stMENU* menu = menuscFindMenu(menuId);
  if (!menu) return -1;
  for (int i = 0; i < menu->count; ++i)
    if (menu->items[std::size_t(i)]->id == itemId) return i;
  return -1;
}

// Opens the menu and activates the item through the dispatcher; its result.
inline int activate(int menuId, int itemId) {
  menuscOpen(menuId);
  return menuscActivate(softKeyOf(menuId, itemId), menuActFunction);
}

// Runs an item with the typed text and Enter queued for its input box.
inline int enterItem(Scenario& s, int menuId, int itemId, const std::string& typed) {
  s.queueText(typed);
  s.queueKey(KEY_ENTER);
  return activate(menuId, itemId);
}

inline std::string valueText(int itemId) {
  const stMENUITEM* item = menuscFindItem(itemId);
  return item ? item->values[0] : std::string("<no item>");
}
