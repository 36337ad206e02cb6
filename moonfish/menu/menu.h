// The soft-key column: drawing the current menu, the pushed-button feedback,
// the menu panel, and the updates other modules make to items by ID.
#pragma once

#include <SDL.h>

class LayerKey;

// Where the column is drawn each frame.
constexpr int MENU_X = 660;
constexpr int MENU_Y = 7;

enum {
  MENU_UPDATE_TEXT = 0x10,
  MENU_UPDATE_FLOAT2 = 0x20,
  MENU_UPDATE_FLOAT3 = 0x21,
  MENU_UPDATE_INT = 0x30,
  MENU_UPDATE_INT2 = 0x32,
  MENU_UPDATE_INDEX = 0x40,
};
enum { MENU_PRESS_HOLD = 1, MENU_PRESS_FLASH = 2 };

int menuDraw(SDL_Surface* target, int x, int y);
// Everything menuDraw shows of the current menu, for the cached bottom layers of the frame.
void menuDescribe(LayerKey& key);
// As menuDraw, leaving items 2 and 3 out.
int menuDraw_Skip(SDL_Surface* target, int x, int y);
// As menuDraw, leaving item i out when bit i of mask is set.
int menuDraw_Arbit_Skip(SDL_Surface* target, int x, int y, int mask);
// Shows soft key index pushed; 0 when the menu has no such item.
int menuPressSoftKey(int index, int mode);
void menuDrawPanel();
void menuDrawPanel(SDL_Surface* target);

int menuUpdateLabel(int itemId, const char* text);
int menuUpdateItem(int itemId, double value, const char* text, int mode);
int menuChangeItemName(int itemId, const char* text, int index);
int menuChangeItemProperty(int itemId, int kind);
int menuChangeItemToggleValue(int itemIndex, int valueIndex, const char* text);
int menuGetItemValueIndex(int itemId);
// Favourites entries labelled by whether the band favourites and the custom
// cables are empty.
void menuRefreshLabels();
// The band favourites list registers its entry count here (none: empty).
void menuSetBandFavouriteCount(int (*count)());
