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

// A request to end the program is no key: it is queued again for the main
// loop, or a stop signal during a dialog would be lost for good.
void requeueQuit(bool quit) {
  if (!quit) return;
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

}  // namespace

void keypadDiscardEvents() {
  SDL_Event event;
  bool quit = false;
  while (SDL_PollEvent(&event)) {
    quit = quit || event.type == SDL_QUIT;
    releaseEvent(event);
  }
  requeueQuit(quit);
}

bool keypadWaitEsc() {
  if (eventPump() == KEY_ESC) return false;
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
  if (devhalIsOpen()) devhalReadKey();
  readTouchPoint(x, y);
  int result = KEY_NONE;
  bool quit = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    quit = quit || event.type == SDL_QUIT;
    if (event.type != SDL_USEREVENT || event.user.code != KEY_EVENT_CODE) continue;
    std::unique_ptr<stKEY> key(static_cast<stKEY*>(event.user.data1));
    if (!key) continue;
    result = keyOfRecord(*key);
    break;
  }
  keypadDiscardEvents();
  requeueQuit(quit);
  return result;
}
