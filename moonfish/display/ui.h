// Surfaces and screen objects: the video surface, the screen-sized work
// surfaces, the colour table, the background bitmaps and the boot picture.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "display/colour.h"

constexpr int UI_SCREEN_W = 800;
constexpr int UI_SCREEN_H = 480;
constexpr int UI_VIDEO_H = 600;
constexpr int UI_VIDEO_BPP = 16;
constexpr int UI_COLOURS = 48;
constexpr int UI_ROWS = 12;
constexpr int UI_LANGUAGES = 6;

// Colour slots of the colour table that other modules name.
enum { COLOR_WHITE = 0, COLOR_BLACK = 1, COLOR_BLUE = 2, COLOR_YELLOW = 3, COLOR_RED = 4, COLOR_GREEN = 5,
       COLOR_SLATE = 7, COLOR_GREY = 9 };
// UI states: which layer owns the keys.
enum { UI_STATE_NORMAL = 16, UI_STATE_ACTION = 32, UI_STATE_MSGBOX = 48, UI_STATE_CAL = 80 };
// Rows of the screen-object table besides the measurement modes.
enum { ROW_POWER_GAUGE = 4, ROW_BUTTON_PUSH = 5, ROW_BUTTON_SELECT = 6, ROW_BOOT = 7, ROW_MENU_PANEL = 11 };

// One bitmap with its place and an optional draw routine.
struct stSCREENOBJ {
  SDL_Surface* surface;
  SDL_Rect rect;
  int (*draw)();
};

int uiInit();
// Releases the bitmaps of the surfaces module; the work surfaces go with uiFreeSurfaces.
void uiRelease();
void uiFreeSurfaces();

SDL_Surface* uiGetBuffer();
SDL_Surface* uiGetClone();
SDL_Surface* uiGetAlpha();
SDL_Surface* uiGetScreenSave();

void uiUpdateScreen();
void uiUpdateRect(SDL_Surface* surface, int x, int y, int w, int h);
void uiSaveScreen();
void uiRestoreScreen();
void uiShowSaved();
void uiSnapshot();
void uiFillRect(SDL_Surface* surface, int x, int y, int w, int h, std::uint32_t pixel);
std::uint32_t uiGetPixel(SDL_Surface* surface, int x, int y);

// Packed colour of a slot (0x00BBGGRR); a slot past the table gives slot 0.
std::uint32_t uiGetColor(int slot);
// RGB565 of a slot; a slot past the table gives 0.
std::uint32_t uiGetColor565(int slot);
void uiSetColor(int slot, std::uint8_t r, std::uint8_t g, std::uint8_t b);

int uiLoadBitmap(stSCREENOBJ* object, const char* instrumentPath, int x, int y);
void uiFreeObject(stSCREENOBJ* object);
void uiDrawObject(SDL_Surface* target, int row);
void uiDrawObjectAt(SDL_Surface* target, int row, int x, int y);
stSCREENOBJ* uiGetObjectRow(int row);

int uiGetScreenMode();
void uiSetScreenMode(int mode);
void uiSetState(int state);
int uiGetState();

// Current screen (measurement mode); the setter keeps the settings' copy in
// step and sets the mode's RF path.
void uiSetObject(int object);
int uiGetObject();

// Told the new object whenever uiSetObject runs (the sweep keeps a copy);
// connected by the app at start-up.
using UiObjectNotice = void (*)(int object);
void uiSetObjectNotice(UiObjectNotice notice);
// The draw routine of a screen-object row, in every language column.
void uiSetDrawRoutine(int row, int (*draw)());
// The selection menus' picture.
void uiDrawSelectMenu(SDL_Surface* target);

void uiBootMessage(const char* text);
