// The booted analyzer at its limit menus: items by soft key, entries typed
// into their input boxes, whole sweeps, and the pixels of the plot.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "core/global.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "support/scenario.h"

namespace limits {

constexpr std::uint8_t kSoftKeys[6] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4, KEY_SOFT5};
constexpr int kPlotLeft = 140, kPlotRight = 639, kPlotTop = 58, kPlotBottom = 387;

inline int menu() { return menuscCurrentMenuId(); }

inline int softKeyOf(int itemId) {
  const stMENU* m = menuscFindMenu(menu());
  if (!m) return -1;
  for (int i = 0; i < m->count; ++i)
    if (m->items[std::size_t(i)]->id == itemId) return i;
  return -1;
}

inline void press(Scenario& s, int itemId) { s.key(kSoftKeys[softKeyOf(itemId)]); }

inline void enter(Scenario& s, int itemId, const std::string& typed) {
  s.queueKey(kSoftKeys[softKeyOf(itemId)]);
  s.queueText(typed);
  s.queueKey(KEY_ENTER);
  s.passes(2);
}

// Passes until the sweep has measured every point again, then one more to draw it.
inline void sweep(Scenario& s) {
  vswrRequestRestart();
  s.passes(3);
  for (int i = 0; i < 400 && vswrGet()->pointsMeasured < vswrGet()->points - 1; ++i) s.passes();
  s.passes();
}

// Pixels of a colour slot in the plot area within rows [top, bottom].
inline int countPixels(int slot, int top = kPlotTop, int bottom = kPlotBottom) {
  SDL_Surface* s = uiGetBuffer();
  const std::uint32_t c = uiGetColor565(slot);
  int n = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = kPlotLeft; x <= kPlotRight; ++x) n += uiGetPixel(s, x, y) == c;
  return n;
}

inline std::string itemText(int itemId) {
  const stMENUITEM* item = menuscFindItem(itemId);
  return item ? item->values[0] : std::string("<no item>");
}

}  // namespace limits
