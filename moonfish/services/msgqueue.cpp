// The message line: the three newest messages with their colours, and its
// drawing at the bottom of the screen.
#include "msgqueue.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/assertion.h"
#include "core/global.h"
#include "display/font.h"
#include "core/timing.h"
#include "display/ui.h"
#include "services/errorscript.h"
#include "services/sound.h"
#include "services/rtc.h"
#include "services/wave.h"

namespace {

constexpr int kAddPauseMs = 100;
MqueueQuietFn _quiet = nullptr;
// The message line's band.
constexpr int kLineX = 11, kLineY = 451, kLineW = 634, kLineH = 20;
constexpr std::uint8_t kLineR = 41, kLineG = 41, kLineB = 148;

stMQUEUEMSG _mqueue[MQUEUE_SLOTS];
int _mqueueFill = 0;
// Together with the fill this describes a ring: message i sits at (oldest + i) % MQUEUE_SLOTS, and
// the newest is at i = fill - 1.
int _mqueueOldest = 0;
unsigned _mqueueAdded = 0;

// The time part of the clock text ("yyyy/mm/dd hh:mm:ss").
const char* clockTime() {
  const char* text = rtcGetText();
  if (!text) return "";
  const char* space = std::strchr(text, ' ');
  return space ? space + 1 : text;
}

}  // namespace

int mqueueInit() {
  mqueueClear();
  // Only the init resets this counter; mqueueClear leaves it, so the count of added messages
  // survives a clear.
  _mqueueAdded = 0;
  return 1;
}

void mqueueClear() {
  std::memset(_mqueue, 0, sizeof _mqueue);
  _mqueueFill = 0;
  _mqueueOldest = 0;
}

void mqueueFree() { mqueueClear(); }

int mqueueAdd(const char* pMsg, int withTime, int effect, std::uint32_t colour) {
  // A null or over-long text leaves the queue unchanged.
  if (!pMsg || std::strlen(pMsg) > MQUEUE_TEXT) return -1;
  stMQUEUEMSG* slot;
  const bool appended = _mqueueFill < MQUEUE_SLOTS;
  if (appended) {
    slot = &_mqueue[(_mqueueOldest + _mqueueFill) % MQUEUE_SLOTS];
    ++_mqueueFill;
  } else {
    // The oldest message gives its buffer to the newest.
    slot = &_mqueue[_mqueueOldest];
    // Moving the oldest index on makes the reused slot the last in order: with slot 0 overwritten,
    // the oldest is 1 and the newest is (1 + 2) % 3 = 0.
    _mqueueOldest = (_mqueueOldest + 1) % MQUEUE_SLOTS;
  }
  // The length check covers the bare message only. The prefix "[hh:mm:ss] " adds 11 characters, so
  // a text of 95 is cut by 6 to fit the slot.
  if (withTime == 1) std::snprintf(slot->text, sizeof slot->text, "[%s] %s", clockTime(), pMsg);
  else std::snprintf(slot->text, sizeof slot->text, "%s", pMsg);
  // The line's background is dark: black text becomes white.
  slot->colour = colour == uiGetColor(COLOR_BLACK) ? uiGetColor(COLOR_WHITE) : colour;
  slot->effect = std::uint8_t(effect);
  ++_mqueueAdded;
  std::printf("%d add queue msg %s\r\n", appended ? 1 : 2, slot->text);
  // Without a connected callback the queue is not quiet, and the caller is held up for the pause.
  if (!(_quiet && _quiet())) {
    sleepMs(kAddPauseMs);
    keypadBeep(BEEP_QUEUE);
    if (colour == uiGetColor(COLOR_RED)) wavePlay(WAVE_ERROR, WAVE_ASYNC);
  }
  return 1;
}

int mqueueAddSlot(const char* text, int colourSlot) { return mqueueAdd(text, 0, 0, uiGetColor(colourSlot)); }

// An index without a text queues an empty message, and a script text of more than 100 characters
// gives -1.
int mqueueAddText(int textIndex, int colourSlot) { return mqueueAddSlot(errscGetText(textIndex), colourSlot); }

void mqueueSetQuiet(MqueueQuietFn quiet) { _quiet = quiet; }

unsigned mqueueAdded() { return _mqueueAdded; }

int mqueueCount() { return _mqueueFill; }

// The pointer refers to the ring itself, so a later add or clear can change what it shows.
const stMQUEUEMSG* mqueueAt(int i) {
  if (i < 0 || i >= _mqueueFill) return nullptr;
  return &_mqueue[(_mqueueOldest + i) % MQUEUE_SLOTS];
}

int mqueueDraw(SDL_Surface* pTarget, int x, int y) {
  MF_ASSERT(pTarget != nullptr, "pTarget", "msgqueue");
  uiFillRect(pTarget, kLineX, kLineY, kLineW, kLineH, uiMapRGB(kLineR, kLineG, kLineB));
  // On an empty queue the index is -1 and mqueueAt returns null, so just the band is drawn.
  if (const stMQUEUEMSG* pMsg = mqueueAt(_mqueueFill - 1))
    fontDrawText(pTarget, systemGetFont(3), x, y, pMsg->text, pMsg->colour, pMsg->effect);
  return 1;
}
