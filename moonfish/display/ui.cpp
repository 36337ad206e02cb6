// The video surface and the work surfaces, the colour table, the screen
// objects (background bitmaps per mode and language) and the UI state.
#include "ui.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "core/assertion.h"
#include "core/global.h"
#include "device/device.h"
#include "device/rfpath.h"
#include "display/font.h"
#include "display/layercache.h"
#include "platform/display.h"
#include "platform/paths.h"

namespace {

// Owns the video surface, four work surfaces, the colour table and the bitmaps behind the screens.
// Drawing goes to the back buffer, and an update copies its visible 800 by 480 area to the video
// surface; the clone and the screen-save surface hold copies of the back buffer. uiInit must
// succeed before anything can be shown, and the drawing calls return quietly while their surface
// or bitmap is missing. Changes to bitmaps or colours also invalidate the layer cache, which does
// not notice them by itself.
constexpr Uint32 kColourKey = 255;
constexpr int kBootTextX = 300, kBootTextY = 390;
constexpr std::uint32_t kBootTextColour = 0xFFFFFF;

SDL_Surface* _sdlSurface = nullptr;
SDL_Surface* _sdlBuffer = nullptr;
SDL_Surface* _sdlClone = nullptr;
SDL_Surface* _sdlAlpha = nullptr;
SDL_Surface* _sdlScreenSave = nullptr;

struct Rgb {
  std::uint8_t r, g, b, unused;
};
Rgb _colorTable[UI_COLOURS];

// Initial values for slots 0 to 16, in slot order; uiInit leaves slots 17 to 47 black until
// uiSetColor fills them. The COLOR_ constants index this order, so entries must not be moved.
const Rgb kColours[] = {
    {255, 255, 255, 0}, {0, 0, 0, 0},       {0, 0, 255, 0},     {255, 255, 0, 0},   {255, 0, 0, 0},
    {0, 255, 0, 0},     {41, 40, 151, 0},   {130, 150, 180, 0}, {80, 255, 170, 0},  {191, 191, 191, 0},
    {255, 255, 153, 0}, {255, 255, 0, 0},   {0, 255, 0, 0},     {0, 255, 255, 0},   {255, 0, 255, 0},
    {64, 64, 64, 0},    {255, 0, 0, 0},
};

// Indexed by row, then language. uiInit fills one column, the one in _column, except for the boot
// row, whose picture is in column 0 whatever the language; the lookups below repeat that
// exception.
stSCREENOBJ _screenObj[UI_ROWS][UI_LANGUAGES];
stSCREENOBJ _selectMenu{};
// Read by the DTF thread (return-loss conversion) as well.
std::atomic<int> _currentObject{OBJECT_VSWR};
int _uiState = UI_STATE_NORMAL;
int _screenMode = 0;
int _column = 0;  // the language column loaded at start-up
UiObjectNotice _objectNotice = nullptr;

struct Background {
  int row;
  const char* path;
  int x, y;
};
// Row 7 is missing because the boot picture is loaded separately. Rows that name the same file
// still load their own surface, so uiRelease can free row after row without freeing one twice.
const Background kBackgrounds[] = {
    {0, "/korvale/img/base.bmp", 0, 0},          {1, "/korvale/img/base.bmp", 0, 0},
    {2, "/korvale/img/base.bmp", 0, 0},          {3, "/korvale/img/gage_base.bmp", 0, 0},
    {4, "/korvale/img/power_gage.bmp", 60, 80},  {5, "/korvale/img/button_push.bmp", 60, 80},
    {6, "/korvale/img/button_select3.bmp", 60, 80}, {8, "/korvale/img/base.bmp", 0, 0},
    {9, "/korvale/img/base.bmp", 0, 0},          {10, "/korvale/img/gage_base.bmp", 0, 0},
    {11, "/korvale/img/menu.bmp", 0, 0},
};

const char* bootPicture(int oem) {
  switch (oem) {
    case 0: return "/korvale/img/boot_korvale.bmp";
    case 1: return "/korvale/img/boot_8b.bmp";
    case 2: return "/korvale/img/quandel.bmp";
    case 3: return "/korvale/img/boot_zolt.bmp";
    default: return nullptr;
  }
}

SDL_Rect visibleArea() { return SDL_Rect{0, 0, UI_SCREEN_W, UI_SCREEN_H}; }

SDL_Surface* createWorkSurface(const char* name) {
  // Zero masks let SDL choose its default layout for the depth.
  SDL_Surface* s = SDL_CreateRGBSurface(SDL_HWSURFACE, UI_SCREEN_W, UI_SCREEN_H, UI_VIDEO_BPP, 0, 0, 0, 0);
  if (!s) std::printf("%s Couldn't allocate RGB surface!\r\n", name);
  return s;
}

void freeSurface(SDL_Surface*& s) {
  // Setting the caller's pointer to null makes a second release harmless and lets the null checks
  // in the drawing calls work.
  if (s) SDL_FreeSurface(s);
  s = nullptr;
}

}  // namespace

// The order matters: the surfaces come first because the boot picture is drawn on them, and the
// boot picture is shown before the other bitmaps are read, so that it stands during the loading. A
// return of -1 leaves what was already created in place, for uiFreeSurfaces and uiRelease to free.
int uiInit() {
  platform::displayPrepare();
  if (SDL_Init(SDL_INIT_EVERYTHING) < 0) return -1;
  SDL_ShowCursor(platform::displayShowCursor() ? SDL_ENABLE : SDL_DISABLE);
  _sdlSurface = SDL_SetVideoMode(UI_SCREEN_W, UI_VIDEO_H, UI_VIDEO_BPP, platform::displayVideoFlags());
  if (!_sdlSurface) {
    std::puts("_sdlSurface Couldn't allocate surface!\r");
    return -1;
  }
  if (!(_sdlBuffer = createWorkSurface("_sdlBuffer"))) return -1;
  if (!(_sdlClone = createWorkSurface("_sdlClone"))) return -1;
  if (!(_sdlAlpha = createWorkSurface("_sdlAlpha"))) return -1;
  if (!(_sdlScreenSave = createWorkSurface("_sdlScreenSave"))) return -1;
  // The video surface has 600 rows, of which 480 are used; the clip keeps drawing out of the rest.
  SDL_Rect clip = visibleArea();
  for (SDL_Surface* s : {_sdlSurface, _sdlBuffer, _sdlClone, _sdlAlpha, _sdlScreenSave}) SDL_SetClipRect(s, &clip);
  for (auto& c : _colorTable) c = Rgb{0, 0, 0, 0};
  uiFillRect(_sdlSurface, 0, 0, UI_SCREEN_W, UI_SCREEN_H, uiGetColor565(COLOR_BLACK));

  devhalSetLCDNew(getLcdInfo() == LCD_CLAA070 ? 3 : 2);

  // A language number of 6 or more would index past the table, so it falls back to column 0.
  _column = systemGetLanguage() < UI_LANGUAGES ? systemGetLanguage() : 0;
  if (const char* boot = bootPicture(systemGetOEM())) {
    if (uiLoadBitmap(&_screenObj[ROW_BOOT][0], boot, 0, 0) < 0) return -1;
  }
  uiBootMessage(nullptr);
  for (const Background& b : kBackgrounds) {
    if (uiLoadBitmap(&_screenObj[b.row][_column], b.path, b.x, b.y) < 0) return -1;
  }
  const char* select = systemGetOEM() == OEM_ZOLT ? "/korvale/img/select_menu_ZOLT.bmp"
                                                  : "/korvale/img/select_menu_KV.bmp";
  // Unlike the backgrounds, a missing menu picture does not stop the start; uiDrawSelectMenu then
  // draws nothing.
  if (uiLoadBitmap(&_selectMenu, select, 11, 52) < 0) std::printf("Error Menu Select BmP...\n\r");
  _selectMenu.rect = SDL_Rect{11, 52, 635, 361};

  for (std::size_t i = 0; i < sizeof kColours / sizeof kColours[0]; ++i) _colorTable[i] = kColours[i];
  // The loop above writes the table directly, not through uiSetColor, so the cache has to be told
  // here.
  layerCacheInvalidate();
  platform::displayStarted();
  return 1;
}

void uiRelease() {
  for (auto& row : _screenObj)
    for (auto& o : row) uiFreeObject(&o);
  uiFreeObject(&_selectMenu);
}

void uiFreeSurfaces() {
  freeSurface(_sdlBuffer);
  freeSurface(_sdlClone);
  freeSurface(_sdlAlpha);
  freeSurface(_sdlScreenSave);
  layerCacheRelease();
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
  platform::displayFrameShown(_sdlBuffer);
}

void uiUpdateRect(SDL_Surface* surface, int x, int y, int w, int h) {
  if (!_sdlSurface || !surface) return;
  SDL_Rect r{Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
  // SDL writes the clipped rectangle back into the destination argument, hence the second copy.
  SDL_Rect to = r;
  SDL_BlitSurface(surface, &r, _sdlSurface, &to);
  SDL_UpdateRect(_sdlSurface, x, y, Uint32(w), Uint32(h));
}

void uiSaveScreen() {
  // There is one saved screen: a second save replaces the first, and uiRestoreScreen can bring it
  // back more than once.
  if (_sdlBuffer && _sdlClone) SDL_BlitSurface(_sdlBuffer, nullptr, _sdlClone, nullptr);
}

void uiRestoreScreen() {
  if (_sdlBuffer && _sdlClone) SDL_BlitSurface(_sdlClone, nullptr, _sdlBuffer, nullptr);
}

void uiShowSaved() {
  if (!_sdlSurface || !_sdlClone) return;
  SDL_Rect area = visibleArea();
  // Goes from the clone straight to the video surface, so the back buffer keeps its contents and
  // the next uiUpdateScreen shows them again.
  SDL_BlitSurface(_sdlClone, &area, _sdlSurface, &area);
  SDL_UpdateRect(_sdlSurface, 0, 0, UI_SCREEN_W, UI_SCREEN_H);
}

void uiSnapshot() {
  if (_sdlBuffer && _sdlScreenSave) SDL_BlitSurface(_sdlBuffer, nullptr, _sdlScreenSave, nullptr);
}

void uiFillRect(SDL_Surface* surface, int x, int y, int w, int h, std::uint32_t pixel) {
  // A negative size must stop here: -1 cast to Uint16 would become a width of 65535.
  if (!surface || w <= 0 || h <= 0) return;
  SDL_Rect r{Sint16(x), Sint16(y), Uint16(w), Uint16(h)};
  SDL_FillRect(surface, &r, pixel);
}

// Gives the raw pixel in the surface's own format, not a packed RGB colour. A position outside the
// surface gives 0, which a caller cannot tell from a pixel of value 0.
std::uint32_t uiGetPixel(SDL_Surface* s, int x, int y) {
  if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h) return 0;
  const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: return *p;
    case 2: return *reinterpret_cast<const Uint16*>(p);
    case 3: return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
    case 4: return *reinterpret_cast<const Uint32*>(p);
    default: return 0;
  }
}

std::uint32_t uiGetColor(int slot) {
  if (slot < 0 || slot >= UI_COLOURS) slot = 0;
  const Rgb& c = _colorTable[slot];
  return uiPackRGB(c.r, c.g, c.b);
}

std::uint32_t uiGetColor565(int slot) {
  if (slot < 0 || slot >= UI_COLOURS) return 0;
  const Rgb& c = _colorTable[slot];
  return uiMapRGB(c.r, c.g, c.b);
}

void uiSetColor(int slot, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  if (slot < 0 || slot >= UI_COLOURS) return;
  _colorTable[slot] = Rgb{r, g, b, 0};
  layerCacheInvalidate();
}

int uiLoadBitmap(stSCREENOBJ* object, const char* instrumentPath, int x, int y) {
  if (!object) return -1;
  // The old bitmap goes before the new file is opened, so a failed load leaves the object empty.
  // The surface field must therefore be null or a surface this object owns.
  if (object->surface) {
    std::printf("free bmp %x\r\n", unsigned(reinterpret_cast<std::uintptr_t>(object->surface)));
    uiFreeObject(object);
  }
  SDL_RWops* rw = SDL_RWFromFile(platform::path(instrumentPath).c_str(), "rb");
  if (!rw) return -1;
  // The 1 makes SDL close the stream, on failure too.
  SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
  if (!loaded) return -1;
  // The key is a pixel value in the format of the loaded file, so it is set before the conversion,
  // which carries it over to the new surface.
  SDL_SetColorKey(loaded, SDL_SRCCOLORKEY | SDL_RLEACCEL, kColourKey);
  object->rect = SDL_Rect{Sint16(x), Sint16(y), Uint16(loaded->w), Uint16(loaded->h)};
  layerCacheInvalidate();
  SDL_Surface* converted = SDL_GetVideoSurface() ? SDL_DisplayFormat(loaded) : nullptr;
  if (converted) {
    SDL_FreeSurface(loaded);
    object->surface = converted;
  } else {
    object->surface = loaded;
  }
  return 1;
}

void uiFreeObject(stSCREENOBJ* object) {
  if (!object || !object->surface) return;
  SDL_FreeSurface(object->surface);
  object->surface = nullptr;
  layerCacheInvalidate();
}

void uiDrawObject(SDL_Surface* target, int row) {
  if (row < 0 || row >= UI_ROWS) return;
  stSCREENOBJ& o = _screenObj[row][row == ROW_BOOT ? 0 : _column];
  if (!o.surface || !target) return;
  // A copy, because the blit writes the clipped position back; passing o.rect itself could move
  // the object for later draws.
  SDL_Rect at = o.rect;
  SDL_BlitSurface(o.surface, nullptr, target, &at);
}

void uiDrawObjectAt(SDL_Surface* target, int row, int x, int y) {
  if (row < 0 || row >= UI_ROWS) return;
  stSCREENOBJ& o = _screenObj[row][row == ROW_BOOT ? 0 : _column];
  if (!o.surface || !target) return;
  SDL_Rect at{Sint16(x), Sint16(y), o.rect.w, o.rect.h};
  SDL_BlitSurface(o.surface, nullptr, target, &at);
}

stSCREENOBJ* uiGetObjectRow(int row) {
  if (row < 0 || row >= UI_ROWS) return nullptr;
  return &_screenObj[row][row == ROW_BOOT ? 0 : _column];
}

int uiGetScreenMode() { return _screenMode; }
void uiSetScreenMode(int mode) { _screenMode = mode; }
void uiSetState(int state) { _uiState = state; }
int uiGetState() { return _uiState; }

// The mode is stored here and in the settings before the notice runs, so the callback already
// reads the new value. With the device closed the path is left alone.
void uiSetObject(int object) {
  _currentObject = object;
  systemGet()->measurementMode = std::uint32_t(object);
  if (_objectNotice) _objectNotice(object);
  if (devhalIsOpen()) devhalSetPath(object);
}

int uiGetObject() { return _currentObject; }

void uiSetObjectNotice(UiObjectNotice notice) { _objectNotice = notice; }

void uiSetDrawRoutine(int row, int (*draw)()) {
  if (row < 0 || row >= UI_ROWS) return;
  for (stSCREENOBJ& o : _screenObj[row]) o.draw = draw;
}

void uiDrawSelectMenu(SDL_Surface* target) {
  if (!_selectMenu.surface || !target) return;
  SDL_Rect at = _selectMenu.rect;
  SDL_BlitSurface(_selectMenu.surface, nullptr, target, &at);
}

void uiBootMessage(const char* text) {
  if (!_sdlBuffer) return;
  // The picture is drawn again before the text, to cover the previous message; without a picture
  // for this OEM the step does nothing.
  uiDrawObject(_sdlBuffer, ROW_BOOT);
  if (text) fontDrawText(_sdlBuffer, 0, kBootTextX, kBootTextY, text, kBootTextColour, TEXT_PLAIN);
  uiUpdateScreen();
}
