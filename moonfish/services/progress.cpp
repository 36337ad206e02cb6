// The progress box of long operations.
#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/global.h"
#include "core/events.h"
#include "display/font.h"
#include "display/ui.h"
#include "device/keycodes.h"

namespace {

constexpr const char* kPicture = "/korvale/img/prgsbar_scene.bmp";
constexpr const char* kPictureChinese = "/korvale/img/prgsbar_scene_china.bmp";
constexpr double kBarWidth = 228.0;
constexpr int kBarDx = 14, kBarDy = 51, kBarH = 27;
constexpr int kTitleDx = 14, kTitleDy = 7;
constexpr int kPercentDx = 252, kPercentDy = 59;
constexpr int kSubTitleDx = 14, kSubTitleDy = 96;
constexpr std::size_t kTextMax = 499;  // the texts keep 500 bytes with the terminator
constexpr int kFontTitle = 4, kFontPercent = 1, kFontSubTitle = 0;

struct Progress {
  std::uint32_t total = 0;
  std::uint32_t step = 0;
  // Number of prgsDraw calls per redraw; the calls between only advance the position.
  std::uint32_t refresh = 1;
  std::uint32_t calls = 0;
  std::uint32_t position = 0;
  bool passed = false;  // the position went past the total: finished
  float percent = 0;
  double pixelsPerUnit = 0;
  std::string title;
  std::string subTitle;
  unsigned redraws = 0;
};

Progress _prgs;
stSCREENOBJ _picture{};

// A null text becomes an empty one.
std::string bounded(const char* text) { return std::string(text ? text : "").substr(0, kTextMax); }


void draw(SDL_Surface* target, int x, int y) {
  SDL_Rect to{Sint16(x), Sint16(y), _picture.rect.w, _picture.rect.h};
  SDL_BlitSurface(_picture.surface, nullptr, target, &to);
  // The width follows from the position: at 50 of 200 one unit is 228 / 200 = 1.14 pixels, so the
  // bar is 57 pixels wide.
  uiFillRect(target, x + kBarDx, y + kBarDy, int(_prgs.position * _prgs.pixelsPerUnit), kBarH,
             uiGetColor565(COLOR_BLUE));
  fontDrawText(target, msgboxTitleFont(kFontTitle), x + kTitleDx, y + kTitleDy, _prgs.title.c_str(),
               uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  char percent[16];
  std::snprintf(percent, sizeof percent, "%.2f%%", double(_prgs.percent));
  fontDrawText(target, systemGetFont(kFontPercent), x + kPercentDx, y + kPercentDy, percent,
               uiGetColor(COLOR_BLACK), TEXT_OUTLINE);
  fontDrawText(target, systemGetFont(kFontSubTitle), x + kSubTitleDx, y + kSubTitleDy, _prgs.subTitle.c_str(),
               uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  uiUpdateRect(target, x, y, _picture.rect.w, _picture.rect.h);
  ++_prgs.redraws;
}

}  // namespace

int prgsInit() {
  const bool chinese = textEncodingFor(systemGetLanguage(), systemGetOEM()) == ENC_EUC_CN;
  // If the picture fails to load, the drawing is skipped later but the progress still counts.
  return uiLoadBitmap(&_picture, chinese ? kPictureChinese : kPicture, 0, 0) == 1 ? 1 : -1;
}

void prgsFree() { uiFreeObject(&_picture); }

void prgsStart(std::uint32_t total, std::uint32_t step, std::uint32_t refresh, const char* title) {
  // The title is copied before the reset below wipes it; a null title keeps the one already set.
  // The subtitle is not kept, so prgsSetSubTitle has to come after this call.
  const std::string keptTitle = title ? bounded(title) : _prgs.title;
  _prgs = Progress{};
  _prgs.total = total;
  _prgs.step = step;
  // Without a total there is nothing to show: the bar stays empty.
  _prgs.pixelsPerUnit = total ? kBarWidth / total : 0.0;
  // A refresh of 0, or one larger than the total, becomes 1, which redraws on each call.
  _prgs.refresh = (refresh == 0 || refresh > total) ? 1 : refresh;
  _prgs.title = keptTitle;
}

void prgsSetTitle(const char* text) { _prgs.title = bounded(text); }
void prgsSetSubTitle(const char* text) { _prgs.subTitle = bounded(text); }

// Draws first and advances afterwards, so the box shows the state before this call's step. Gives 1
// while running, 0 once the position has passed the total, and PRGS_CANCEL on a cancel. Events are
// pumped only in the redraw rounds, so a large refresh also delays the reaction to ESC.
int prgsDraw(SDL_Surface* target, int x, int y) {
  if (++_prgs.calls >= _prgs.refresh) {
    _prgs.calls = 0;
    if (target && _picture.surface) draw(target, x, y);
    // A stop request cancels like ESC; the main loop ends once the caller has left.
    const int key = eventPump();
    if (key == KEY_ESC || key == EVENT_STOP) return PRGS_CANCEL;
  }
  prgsAdvance();
  return _prgs.passed ? 0 : 1;
}

void prgsAdvance() {
  _prgs.position += _prgs.step;
  // Reaching the total is not yet the end. With total 100 and step 25, four calls give 25 to 100
  // and still count as running; the fifth goes past, is held at 100 and sets the flag.
  if (_prgs.position > _prgs.total) {
    _prgs.position = _prgs.total;
    _prgs.passed = true;
  }
  _prgs.percent = _prgs.total ? float(_prgs.position) / float(_prgs.total) * 100.0f : 100.0f;
}

// Sets an absolute position for callers that track their own progress: it neither steps nor pumps
// events, and it leaves the finished flag alone. A position beyond the total is shown as 100
// percent.
void prgsShow(SDL_Surface* target, int x, int y, std::uint32_t position, std::uint32_t total) {
  _prgs.total = total;
  _prgs.pixelsPerUnit = total ? kBarWidth / total : 0.0;
  _prgs.position = std::min(position, total);
  _prgs.percent = total ? float(_prgs.position) / float(total) * 100.0f : 100.0f;
  if (target && _picture.surface) draw(target, x, y);
}

float prgsPercent() { return _prgs.percent; }

unsigned prgsRedraws() { return _prgs.redraws; }
