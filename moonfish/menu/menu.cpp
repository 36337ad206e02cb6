// The soft-key column: drawing the current menu's items, the panel, and
// updating an item's value, text or name.
#include "menu.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/assertion.h"
#include "core/global.h"
#include "display/font.h"
#include "display/layercache.h"
#include "display/ui.h"
#include "dtf/cable.h"
#include "services/errorscript.h"
#include "menu/menuscript.h"

namespace {

// Draws the current menu as a title with items stacked below it at a fixed pitch, each laid out by
// its kind. The update functions find an item and change only its stored label, texts, index or
// kind, so a change appears with the next draw. The drawing calls need a current menu, while
// menuDescribe also copes with none. What drawMenu and drawItem read has to be covered by
// menuDescribe too, or cached layers could keep showing an old state.
constexpr int kFirstItemDy = 38;  // item 0 sits this far below the title
constexpr int kItemPitch = 75;
// Buttons and item texts step by the same pitch and must move together. For item 2 the button is
// at y 31 + 150 = 181 and its label at 7 + 38 + 150 = 195.
constexpr int kButtonX = 651, kButtonY = 31;
constexpr int kPanelX = 651, kPanelY = 0;
constexpr Uint32 kFlashMs = 150;
constexpr int kSkipMiddle = 0x0C;  // items 2 and 3
constexpr int kToggleMenu = 18100;

constexpr int kBandFavouriteItems[] = {1052, 1252, 17022, 17112, 17212};
constexpr int kCableListItem = 3102;
constexpr int kTextNoFavourites = 341, kTextFavourites = 342;
constexpr int kTextNoCustomCable = 343, kTextCustomCables = 344;

struct Offset {
  int dx, dy;
};
// Value places of the choice kinds, offsets from the item's base point.
constexpr Offset kChoice6[] = {{3, 21}, {49, 21}, {95, 21}, {3, 38}, {51, 38}, {95, 38}};
constexpr Offset kChoice2[] = {{8, 30}, {79, 30}};
constexpr Offset kChoice4[] = {{5, 20}, {75, 20}, {5, 39}, {75, 39}};
constexpr Offset kValueLine = {8, 30};

int (*_bandFavouriteCount)() = nullptr;

int menuFont() { return systemGetFont(3); }

int titleFont() { return systemGetLanguage() == LANG_KOREAN ? systemGetFont(0) : menuFont(); }

void drawChoices(SDL_Surface* target, const stMENUITEM& item, int x, int y, const Offset* places, int slots) {
  // The smaller count wins, so the table of places is never read past its end: three values in a
  // two-place item draw two. A valueIndex outside the drawn range highlights none.
  const int shown = item.valueCount < slots ? item.valueCount : slots;
  for (int k = 0; k < shown; ++k) {
    const bool chosen = k == item.valueIndex;
    fontDrawText(target, menuFont(), x + places[k].dx, y + places[k].dy, item.values[k].c_str(),
                 uiGetColor(chosen ? COLOR_BLUE : COLOR_BLACK), chosen ? TEXT_OUTLINE : TEXT_PLAIN);
  }
}

// One item, label and value area, at its base point.
void drawItem(SDL_Surface* target, const stMENUITEM& item, int x, int y) {
  fontDrawText(target, menuFont(), x, y, item.label.c_str(), uiGetColor(item.textColor), TEXT_PLAIN);
  switch (item.kind) {
    case ITEM_KIND_VALUE:
      fontDrawText(target, menuFont(), x + kValueLine.dx, y + kValueLine.dy, item.values[0].c_str(),
                   uiGetColor(COLOR_BLACK), TEXT_PLAIN);
      break;
    case ITEM_KIND_CHOICE6: drawChoices(target, item, x, y, kChoice6, 6); break;
    case ITEM_KIND_CHOICE2: drawChoices(target, item, x, y, kChoice2, 2); break;
    case ITEM_KIND_CHOICE4: drawChoices(target, item, x, y, kChoice4, 4); break;
    case ITEM_KIND_DISABLED:
      // Drawn at the same point as the label above, so the item reads slate whatever its textColor
      // is.
      fontDrawText(target, menuFont(), x, y, item.label.c_str(), uiGetColor(COLOR_SLATE), TEXT_PLAIN);
      break;
    default: break;
  }
}

int itemY(int y, int index) { return y + kFirstItemDy + kItemPitch * index; }

int drawMenu(SDL_Surface* target, int x, int y, int skipMask) {
  const stMENU* pMenu = menuscGetCurrent();
  MF_ASSERT(pMenu != nullptr, "pMenu", "menu");
  MF_ASSERT(target != nullptr, "target", "menu");
  fontDrawText(target, titleFont(), x, y, pMenu->title.c_str(), uiGetColor(COLOR_BLUE), TEXT_PLAIN);
  for (int i = 0; i < pMenu->count; ++i) {
    // The mask covers items 0 to 7; later ones are always drawn. With 0x0C, item 2 gives 0x0C >> 2
    // = 3, whose low bit is set, so it is skipped. Its place stays blank, as positions follow i.
    if (i < 8 && (skipMask >> i & 1)) continue;
    drawItem(target, *pMenu->items[std::size_t(i)], x, itemY(y, i));
  }
  return 1;
}

std::string format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The first vsnprintf only measures and uses up args, so the second pass needs its own copy,
  // taken beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string out(n > 0 ? std::size_t(n) : 0, '\0');
  // The size n + 1 lets the closing zero land on the string's own terminator. For "%.2f%s" with
  // 2.5 and "m", n is 5 and the result "2.50m". A formatting error gives an empty string.
  if (n > 0) std::vsnprintf(&out[0], std::size_t(n) + 1, fmt, again);
  va_end(again);
  return out;
}

// The integer part of a value, held within the int range.
int integerPart(double value) {
  // Converting NaN or an out-of-range double to int is undefined in C++, so these cases are
  // settled before the cast. The cast drops the fraction towards zero: -2.7 becomes -2.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return int(value);
}

// Building or assigning a std::string from a null pointer is undefined, so null texts from callers
// become empty ones.
const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

int menuDraw(SDL_Surface* target, int x, int y) { return drawMenu(target, x, y, 0); }

void menuDescribe(LayerKey& key) {
  // The title font depends on the language, so switching to or from Korean can change the key even
  // when the texts do not.
  key.add(titleFont()).add(menuFont());
  const stMENU* pMenu = menuscGetCurrent();
  if (!pMenu) {
    // A marker that no item count can equal, which tells "no menu" from a menu without items.
    key.add(-1);
    return;
  }
  key.add(pMenu->count).add(pMenu->title);
  for (int i = 0; i < pMenu->count; ++i) {
    const stMENUITEM& item = *pMenu->items[std::size_t(i)];
    key.add(item.kind).add(item.textColor).add(item.valueCount).add(item.valueIndex).add(item.label);
    for (const std::string& value : item.values) key.add(value);
  }
}

int menuDraw_Skip(SDL_Surface* target, int x, int y) { return drawMenu(target, x, y, kSkipMiddle); }

int menuDraw_Arbit_Skip(SDL_Surface* target, int x, int y, int mask) { return drawMenu(target, x, y, mask & 0xFF); }

int menuPressSoftKey(int index, int mode) {
  const stMENU* pMenu = menuscGetCurrent();
  MF_ASSERT(pMenu != nullptr, "pMenu", "menu");
  // Returns before anything is saved or drawn, so a key without an item leaves the screen alone.
  if (index < 0 || index >= pMenu->count) return 0;
  SDL_Surface* back = uiGetBuffer();
  // Saved before the button is drawn, so that a flash can bring back the unpushed picture. In the
  // hold mode the pushed picture stays.
  uiSaveScreen();
  uiDrawObjectAt(back, ROW_BUTTON_PUSH, kButtonX, kButtonY + kItemPitch * index);
  // The button image goes over the item's area, so label and values are drawn again on top of it.
  drawItem(back, *pMenu->items[std::size_t(index)], MENU_X, itemY(MENU_Y, index));
  uiUpdateScreen();
  if (mode == MENU_PRESS_FLASH) {
    SDL_Delay(kFlashMs);
    uiRestoreScreen();
  }
  return 1;
}

void menuDrawPanel() { menuDrawPanel(uiGetBuffer()); }

void menuDrawPanel(SDL_Surface* target) { uiDrawObjectAt(target, ROW_MENU_PANEL, kPanelX, kPanelY); }

int menuUpdateLabel(int itemId, const char* text) {
  stMENUITEM* item = menuscFindItem(itemId);
  if (!item) return 0;
  item->label = orEmpty(text);
  return 1;
}

int menuUpdateItem(int itemId, double value, const char* text, int mode) {
  stMENUITEM* item = menuscFindItem(itemId);
  if (!item) return 0;
  // The same argument is the whole text in MENU_UPDATE_TEXT and the suffix after the number in the
  // numeric modes.
  const char* unit = orEmpty(text);
  switch (mode) {
    case MENU_UPDATE_TEXT: item->values[0] = unit; break;
    case MENU_UPDATE_FLOAT2: item->values[0] = format("%.2f%s", value, unit); break;
    case MENU_UPDATE_FLOAT3: item->values[0] = format("%.3f%s", value, unit); break;
    case MENU_UPDATE_INT:
    // The number is padded to two places: 7 with "dB" gives " 7dB". Fractions are cut, not
    // rounded.
    case MENU_UPDATE_INT2: item->values[0] = format("%2d%s", integerPart(value), unit); break;
    case MENU_UPDATE_INDEX: item->valueIndex = integerPart(value); break;
    // An unknown mode changes nothing but still returns 1, as the result only tells that the item
    // was found.
    default: break;
  }
  return 1;
}

int menuChangeItemName(int itemId, const char* text, int index) {
  stMENUITEM* item = menuscFindItem(itemId);
  if (!item || index < 0 || index >= MENU_VALUES) return 0;
  // valueCount is not raised here, so a text at or past the count is stored but not drawn among
  // the choices.
  item->values[index] = orEmpty(text);
  return 1;
}

int menuChangeItemProperty(int itemId, int kind) {
  stMENUITEM* item = menuscFindItem(itemId);
  if (!item) return 0;
  // Texts and index are kept, so an item that was disabled shows its former values once its kind
  // is set back.
  item->kind = kind;
  return 1;
}

int menuChangeItemToggleValue(int itemIndex, int valueIndex, const char* text) {
  stMENU* m = menuscFindMenu(kToggleMenu);
  // Here the item is picked by its position in menu 18100, not by ID, so reordering that menu
  // changes which item is meant.
  if (!m || itemIndex < 0 || itemIndex >= m->count || valueIndex < 0 || valueIndex >= MENU_VALUES) return 0;
  stMENUITEM& item = *m->items[std::size_t(itemIndex)];
  item.kind = ITEM_KIND_CHOICE2;
  // Each call stores one text, so a full pair takes two calls. The highlighted choice is left as
  // it was.
  item.valueCount = 2;
  item.values[valueIndex] = orEmpty(text);
  return 1;
}

int menuGetItemValueIndex(int itemId) {
  const stMENUITEM* item = menuscFindItem(itemId);
  return item ? item->valueIndex : -1;
}

void menuRefreshLabels() {
  // With no counter registered the pointer is null and must not be called; the band favourites
  // then count as empty.
  const bool favourites = _bandFavouriteCount && _bandFavouriteCount() > 0;
  const char* bandText = errscGetText(favourites ? kTextFavourites : kTextNoFavourites);
  // Labels are stored copies, so they follow a changed favourites count only when this function
  // runs again.
  for (int bandItem : kBandFavouriteItems) menuUpdateLabel(bandItem, bandText);
  menuUpdateLabel(kCableListItem, errscGetText(dtfFavoriteCount() > 0 ? kTextCustomCables : kTextNoCustomCable));
}

void menuSetBandFavouriteCount(int (*count)()) { _bandFavouriteCount = count; }
