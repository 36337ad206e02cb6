// Running one menu item on the booted analyzer as its soft key does, with
// the keys its dialogs read queued beforehand.
#pragma once

#include <string>

#include "menu/menuact.h"
#include "menu/menuscript.h"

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

inline std::string valueText(int itemId) {
  const stMENUITEM* item = menuscFindItem(itemId);
  return item ? item->values[0] : std::string("<no item>");
}
