// Surfaces and screen objects: the video surface, the screen-sized work
// surfaces, the colour table, the background bitmaps, the boot picture and
// the per-pass frame composition.
#pragma once

#include <SDL.h>

#include <cstdint>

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

std::uint16_t uiMapRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);
std::uint32_t uiPackRGB(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Packed colour of a slot (0x00BBGGRR); a slot past the table gives slot 0.
std::uint32_t uiGetColor(int slot);
// RGB565 of a slot; a slot past the table gives 0.
std::uint32_t uiGetColor565(int slot);
void uiSetColor(int slot, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The RGB565 pixel of a packed colour.
std::uint16_t uiPixel565(std::uint32_t packed);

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

void uiBootMessage(const char* text);
int uiDrawAllObject();
void uiDrawCompanyLine();
