// The one-line message queue at the bottom of the screen: the three newest messages.
#pragma once

#include <SDL.h>

#include <cstdint>

constexpr int MQUEUE_SLOTS = 3;
constexpr int MQUEUE_TEXT = 100;

struct stMQUEUEMSG {
  std::uint32_t colour;
  std::uint8_t effect;
  char text[MQUEUE_TEXT + 1];
};

int mqueueInit();
void mqueueClear();
void mqueueFree();
// 1 when added, -1 when the text is longer than 100 characters.
int mqueueAdd(const char* pMsg, int withTime, int effect, std::uint32_t colour);
// Queues a text / an error-script text in a colour slot.
int mqueueAddSlot(const char* text, int colourSlot);
int mqueueAddText(int textIndex, int colourSlot);
int mqueueCount();
// While this answers true (the diagnostic logging runs), a queued message
// neither pauses nor beeps. Connected by the app at start-up.
using MqueueQuietFn = bool (*)();
void mqueueSetQuiet(MqueueQuietFn quiet);
// Messages added since start-up.
unsigned mqueueAdded();
// Message i, 0 the oldest.
const stMQUEUEMSG* mqueueAt(int i);
// Draws the message line: its dark band and the newest message at (x, y); 1.
int mqueueDraw(SDL_Surface* pTarget, int x, int y);
