// Desktop build: the keyboard and mouse become the instrument's keys, dial and
// touch panel (see input.h).
#include "input.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "../display.h"
#include "sim/instrument.h"

namespace platform {
namespace {

// Panel calibration every instrument starts with (x0, y0, x1, y1), and the
// screen points its two corners stand for.
constexpr double kCalX0 = 0, kCalY0 = 91, kCalX1 = 645, kCalY1 = -364;
// The corners lie 15 pixels inside the screen: (15, 15) and, with the spans added, (785, 465).
constexpr double kCalSpanX = 770, kCalSpanY = 450, kCalOffset = 15;
constexpr int kPanelWidth = 800;
constexpr int kPanelHeight = 480;

enum class Action { Key, DialDown, DialUp, DialPress };
// The scancode counts for Action::Key alone. The dial rows hold 0 there, which is also the code of
// F1, so the action must decide first.
struct KeyBinding {
  SDLKey sym;
  Action action;
  std::uint8_t scancode;
};

// Several desktop keys may share a code, as SDLK_1 and SDLK_KP1 share 0x31. A symbol must stand
// here once, though: keyDown() runs each matching row, so a repeated symbol would push twice.
constexpr KeyBinding kKeys[] = {
    {SDLK_F1, Action::Key, 0x00},  {SDLK_F2, Action::Key, 0x01},  {SDLK_F3, Action::Key, 0x02},
    {SDLK_F4, Action::Key, 0x03},  {SDLK_F5, Action::Key, 0x04},  {SDLK_F6, Action::Key, 0x52},
    {SDLK_F7, Action::Key, 0x51},  {SDLK_F8, Action::Key, 0x50},  {SDLK_F9, Action::Key, 0x44},
    {SDLK_F10, Action::Key, 0x43}, {SDLK_F11, Action::Key, 0x42},
    {SDLK_0, Action::Key, 0x14},   {SDLK_1, Action::Key, 0x31},   {SDLK_2, Action::Key, 0x32},
    {SDLK_3, Action::Key, 0x33},   {SDLK_4, Action::Key, 0x21},   {SDLK_5, Action::Key, 0x22},
    {SDLK_6, Action::Key, 0x23},   {SDLK_7, Action::Key, 0x11},   {SDLK_8, Action::Key, 0x12},
    {SDLK_9, Action::Key, 0x13},   {SDLK_KP0, Action::Key, 0x14}, {SDLK_KP1, Action::Key, 0x31},
    {SDLK_KP2, Action::Key, 0x32}, {SDLK_KP3, Action::Key, 0x33}, {SDLK_KP4, Action::Key, 0x21},
    {SDLK_KP5, Action::Key, 0x22}, {SDLK_KP6, Action::Key, 0x23}, {SDLK_KP7, Action::Key, 0x11},
    {SDLK_KP8, Action::Key, 0x12}, {SDLK_KP9, Action::Key, 0x13},
    {SDLK_PERIOD, Action::Key, 0x24}, {SDLK_KP_PERIOD, Action::Key, 0x24},
    {SDLK_MINUS, Action::Key, 0x20},  {SDLK_KP_MINUS, Action::Key, 0x20},
    {SDLK_RETURN, Action::Key, 0x30}, {SDLK_KP_ENTER, Action::Key, 0x30},
    {SDLK_ESCAPE, Action::Key, 0x34}, {SDLK_BACKSPACE, Action::Key, 0x34},
    {SDLK_c, Action::Key, 0x10},
    {SDLK_PAGEDOWN, Action::Key, 0x40}, {SDLK_PAGEUP, Action::Key, 0x41},
    {SDLK_LEFT, Action::DialDown, 0},   {SDLK_DOWN, Action::DialDown, 0},
    {SDLK_RIGHT, Action::DialUp, 0},    {SDLK_UP, Action::DialUp, 0},
    {SDLK_SPACE, Action::DialPress, 0},
};

// This text is not built from kKeys, so a changed binding needs a change here too.
const char kKeyMap[] =
    "Desktop keys of the simulated instrument:\n"
    "  F1 reflection  F2 DTF  F3 cable/gain/loss  F4 power/source  F5 system\n"
    "  F6 .. F11      soft keys 1 .. 6 (top to bottom)\n"
    "  0 .. 9 . -     keypad (also on the numeric pad)\n"
    "  Enter          Enter          Esc, Backspace   ESC\n"
    "  C              calibration    PageDown, PageUp step down, up\n"
    "  arrows, wheel  dial           Space, middle button  dial press\n"
    "  left button    touch panel\n";

void run(Action action, std::uint8_t scancode) {
  switch (action) {
    case Action::Key: sim::board().pushKey(scancode); break;
    case Action::DialDown: sim::board().pushDial(false); break;
    case Action::DialUp: sim::board().pushDial(true); break;
    case Action::DialPress: sim::board().pushDialPress(); break;
  }
}

void keyDown(SDLKey sym) {
  for (const KeyBinding& k : kKeys)
    if (k.sym == sym) run(k.action, k.scancode);
}

// The right and bottom limits are exclusive: x = 799 is on the panel, x = 800 is not.
bool onPanel(int x, int y) { return x >= 0 && x < kPanelWidth && y >= 0 && y < kPanelHeight; }

// Raw panel reading that the default calibration turns back into this pixel.
void touch(int x, int y) {
  // Linear map from the pixel span to the raw span. Pixel (169, 105) gives x = 154 * 645 / 770 =
  // 129 and y = 90 * -455 / 450 + 91 = 0. Raw y falls as the pixel moves down, and pixels less
  // than 15 from the left edge give negative raw x values.
  const long rawX = std::lround((x - kCalOffset) * (kCalX1 - kCalX0) / kCalSpanX + kCalX0);
  const long rawY = std::lround((y - kCalOffset) * (kCalY1 - kCalY0) / kCalSpanY + kCalY0);
  sim::touchPanel().press(int(rawX), int(rawY));
}

// The result is the event filter's answer: 0 drops the event, 1 lets SDL queue it. SDL reports a
// wheel notch as a press and a release, so only the press turns the dial; acting on both would
// double the step.
int mouseButton(const SDL_MouseButtonEvent& b, bool down) {
  switch (b.button) {
    case SDL_BUTTON_WHEELUP:
      if (down) sim::board().pushDial(true);
      return 0;
    case SDL_BUTTON_WHEELDOWN:
      if (down) sim::board().pushDial(false);
      return 0;
    case SDL_BUTTON_MIDDLE:
      if (down) sim::board().pushDialPress();
      return 0;
    case SDL_BUTTON_LEFT:
      // The release is handled before the bounds test, so a finger dragged off the panel is still
      // lifted when the button comes up outside it.
      if (!down) {
        sim::touchPanel().release();
        return 0;
      }
      if (!onPanel(b.x, b.y)) return 1;
      touch(b.x, b.y);
      return 0;
    default:
      return 1;
  }
}

}  // namespace

// Key events stop here whether or not kKeys binds them, so the program's own event loop does not
// see them. Event types not named below pass through.
int hostInputFilter(const SDL_Event* event) {
  switch (event->type) {
    case SDL_KEYDOWN:
      keyDown(event->key.keysym.sym);
      return 0;
    case SDL_KEYUP:
      return 0;
    case SDL_MOUSEBUTTONDOWN:
      return mouseButton(event->button, true);
    case SDL_MOUSEBUTTONUP:
      return mouseButton(event->button, false);
    case SDL_MOUSEMOTION:
      // A finger dragged over the panel moves the touch point.
      if ((event->motion.state & SDL_BUTTON(SDL_BUTTON_LEFT)) && onPanel(event->motion.x, event->motion.y))
        touch(event->motion.x, event->motion.y);
      // Motion stays in the queue even when it moved the touch point. A drag beyond the edge
      // leaves the last point on the panel pressed.
      return 1;
    default:
      return 1;
  }
}

const char* hostKeyMap() { return kKeyMap; }

// A repeated call sets the filter again but prints the key map just once per process.
void displayStarted() {
  SDL_SetEventFilter(hostInputFilter);
  static std::once_flag printed;
  std::call_once(printed, [] {
    std::fputs(kKeyMap, stdout);
    std::fflush(stdout);
  });
}

}  // namespace platform
