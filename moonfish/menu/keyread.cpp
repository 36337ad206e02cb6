// Key reading for modal dialogs, outside the main loop's key actions.
#include "menu/keyread.h"

#include <SDL.h>

#include <memory>

#include "core/events.h"
#include "core/timing.h"
#include "device/device.h"
#include "device/keycodes.h"
#include "menu/touch.h"

namespace {

constexpr int kWaitEscPauseMs = 10;

// Key records own their stKEY on the heap; whatever else is queued is dropped.
void releaseEvent(const SDL_Event& event) {
  if (event.type == SDL_USEREVENT && event.user.code == KEY_EVENT_CODE)
    std::unique_ptr<stKEY> key(static_cast<stKEY*>(event.user.data1));
}

}  // namespace

// A request to end the program is no key: it is recorded for the main loop,
// which ends once the dialog has left.
void keypadDiscardEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) eventRequestStop();
    releaseEvent(event);
  }
}

bool keypadWaitEsc() {
  const int key = eventPump();
  if (key == KEY_ESC || key == EVENT_STOP) return false;
  sleepMs(kWaitEscPauseMs);
  return true;
}

namespace {

int keyOfRecord(const stKEY& key) {
  if (key.kind != KEY_KIND_DIAL) return key.scancode;
  return key.dialDirection == DIAL_PRESS ? int{KEY_ENTER} : int{key.dialDirection};
}

void readTouchPoint(int* x, int* y) {
  stTOUCH point{};
  const bool touched = touchRead(&point) == 1;
  if (x) *x = touched ? point.x : -1;
  if (y) *y = touched ? point.y : -1;
}

}  // namespace

int keypadGetKey(int* x, int* y) {
  if (x) *x = -1;
  if (y) *y = -1;
  if (eventStopRequested()) return EVENT_STOP;
  if (devhalIsOpen()) devhalReadKey();
  readTouchPoint(x, y);
  int result = KEY_NONE;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_QUIT) {
      eventRequestStop();
      break;
    }
    if (event.type != SDL_USEREVENT || event.user.code != KEY_EVENT_CODE) continue;
    std::unique_ptr<stKEY> key(static_cast<stKEY*>(event.user.data1));
    if (!key) continue;
    result = keyOfRecord(*key);
    break;
  }
  keypadDiscardEvents();
  return eventStopRequested() ? EVENT_STOP : result;
}
