// Surfaces and screen objects: the video surface, the screen-sized work
// surfaces, the colour table and the per-pass frame composition.
#pragma once

#include <SDL.h>

#include <cstdint>

constexpr int UI_SCREEN_W = 800;
constexpr int UI_SCREEN_H = 480;
constexpr int UI_VIDEO_H = 600;
constexpr int UI_VIDEO_BPP = 16;
constexpr int UI_COLOURS = 48;

int uiInit();
// Releases what the surfaces module loaded (bitmaps); the work surfaces go with uiFreeSurfaces.
void uiRelease();
void uiFreeSurfaces();

SDL_Surface* uiGetBuffer();
SDL_Surface* uiGetClone();
SDL_Surface* uiGetAlpha();
SDL_Surface* uiGetScreenSave();

// Back surface to the screen.
void uiUpdateScreen();
// Composes one frame on the back surface.
int uiDrawAllObject();

// Which layer owns the keys: 16 measurement screen, 32 menu action, 48 message box, 80 calibration.
void uiSetState(int state);
int uiGetState();

// Current screen (measurement mode); the setter keeps the settings' copy in step.
void uiSetObject(int object);
int uiGetObject();

// Packed colour of a slot (0x00BBGGRR); slots past the table are black.
std::uint32_t uiGetColor(int slot);
// The RGB565 pixel of a packed colour.
std::uint16_t uiPixel565(std::uint32_t packed);
