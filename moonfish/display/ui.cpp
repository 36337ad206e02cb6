#include "ui.h"

#include <atomic>
#include <cstdio>

#include "core/global.h"
#include "platform/display.h"

namespace {

SDL_Surface* _sdlSurface = nullptr;
SDL_Surface* _sdlBuffer = nullptr;
SDL_Surface* _sdlClone = nullptr;
SDL_Surface* _sdlAlpha = nullptr;
SDL_Surface* _sdlScreenSave = nullptr;

struct Rgb {
  std::uint8_t r, g, b;
};
Rgb _colorTable[UI_COLOURS];
// Read by the DTF thread (return-loss conversion) as well.
std::atomic<int> _currentObject{OBJECT_VSWR};

const Rgb kColours[] = {
    {255, 255, 255}, {0, 0, 0},       {0, 0, 255},     {255, 255, 0},   {255, 0, 0},
    {0, 255, 0},     {41, 40, 151},   {130, 150, 180}, {80, 255, 170},  {191, 191, 191},
    {255, 255, 153}, {255, 255, 0},   {0, 255, 0},     {0, 255, 255},   {255, 0, 255},
    {64, 64, 64},    {255, 0, 0},
};

SDL_Rect visibleArea() { return SDL_Rect{0, 0, UI_SCREEN_W, UI_SCREEN_H}; }

SDL_Surface* createWorkSurface(const char* name) {
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_HWSURFACE, UI_SCREEN_W, UI_SCREEN_H, UI_VIDEO_BPP, 0, 0, 0, 0);
  if (!s) {
    std::printf("%s create error: %s\n", name, SDL_GetError());
    return nullptr;
  }
  SDL_Rect clip = visibleArea();
  SDL_SetClipRect(s, &clip);
  return s;
}

void freeSurface(SDL_Surface*& s) {
  if (s) SDL_FreeSurface(s);
  s = nullptr;
}

}  // namespace

int uiInit() {
  platform::displayPrepare();
  if (SDL_Init(SDL_INIT_EVERYTHING) < 0) {
    std::printf("SDL init error: %s\n", SDL_GetError());
    return -1;
  }
  _sdlSurface = SDL_SetVideoMode(UI_SCREEN_W, UI_VIDEO_H, UI_VIDEO_BPP, platform::displayVideoFlags());
  if (!_sdlSurface) {
    std::printf("_sdlSurface create error: %s\n", SDL_GetError());
    return -1;
  }
  SDL_ShowCursor(platform::displayShowCursor() ? SDL_ENABLE : SDL_DISABLE);
  SDL_Rect clip = visibleArea();
  SDL_SetClipRect(_sdlSurface, &clip);
  _sdlBuffer = createWorkSurface("_sdlBuffer");
  _sdlClone = createWorkSurface("_sdlClone");
  _sdlAlpha = createWorkSurface("_sdlAlpha");
  _sdlScreenSave = createWorkSurface("_sdlScreenSave");
  if (!_sdlBuffer || !_sdlClone || !_sdlAlpha || !_sdlScreenSave) return -1;
  for (int i = 0; i < UI_COLOURS; ++i) _colorTable[i] = Rgb{0, 0, 0};
  for (std::size_t i = 0; i < sizeof kColours / sizeof kColours[0]; ++i) _colorTable[i] = kColours[i];
  return 1;
}

void uiRelease() {}

void uiFreeSurfaces() {
  freeSurface(_sdlBuffer);
  freeSurface(_sdlClone);
  freeSurface(_sdlAlpha);
  freeSurface(_sdlScreenSave);
  _sdlSurface = nullptr;  // owned by SDL
}

SDL_Surface* uiGetBuffer() { return _sdlBuffer; }
SDL_Surface* uiGetClone() { return _sdlClone; }
SDL_Surface* uiGetAlpha() { return _sdlAlpha; }
SDL_Surface* uiGetScreenSave() { return _sdlScreenSave; }

void uiUpdateScreen() {
  if (!_sdlSurface || !_sdlBuffer) return;
  SDL_Rect area = visibleArea();
  SDL_BlitSurface(_sdlBuffer, &area, _sdlSurface, &area);
  SDL_UpdateRect(_sdlSurface, 0, 0, UI_SCREEN_W, UI_SCREEN_H);
}

int uiDrawAllObject() {
  if (!_sdlBuffer) return -1;
  SDL_Rect area = visibleArea();
  SDL_FillRect(_sdlBuffer, &area, uiPixel565(uiGetColor(1)));
  return 1;
}

std::uint32_t uiGetColor(int slot) {
  if (slot < 0 || slot >= UI_COLOURS) return 0;
  const Rgb& c = _colorTable[slot];
  return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16;
}

std::uint16_t uiPixel565(std::uint32_t packed) {
  const std::uint32_t r = packed & 0xFF, g = (packed >> 8) & 0xFF, b = (packed >> 16) & 0xFF;
  return std::uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

void uiSetObject(int object) {
  _currentObject = object;
  systemGet()->measurementMode = std::uint32_t(object);
}

int uiGetObject() { return _currentObject; }
