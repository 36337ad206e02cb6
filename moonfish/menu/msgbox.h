// Modal message boxes (information, error, confirmation, delete, numeric
// input, file-name input with the on-screen keyboard) and the last save-box
// settings.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/ui.h"
#include "menu/vkeyboard.h"

enum {
  MSGBOX_COMMON = 0,
  MSGBOX_ERROR = 1,
  MSGBOX_INPUT = 2,
  MSGBOX_SAVE = 3,
  MSGBOX_CONFIRM = 4,
  MSGBOX_DELETE = 5,
  MSGBOX_ERROR_USB = 6,
  MSGBOX_KINDS = 7,
};
// Where the dispatcher places the boxes.
constexpr int MSGBOX_INPUT_X = 220, MSGBOX_INPUT_Y = 130;
constexpr int MSGBOX_SAVE_X = 191, MSGBOX_SAVE_Y = 53;
// Longest file name of the save box.
constexpr int MSGBOX_NAME_MAX = 40;

struct stMSGBOX {
  SDL_Surface* target;
  stSCREENOBJ picture;
  std::string title;
  std::string body;
  std::string unit;
  float step;
  std::int32_t choice0;  // save box: storage (0 internal, 1 USB)
  std::int32_t choice1;  // save box: second toggle
  int (*handler)(stMSGBOX* box, int param);
};

int msgboxInit();
void msgboxFree();
// Runs a box of a kind; the handler's result.
int msgboxDraw(int kind, int param, SDL_Surface* target, int x, int y, const char* title, const char* body,
               const char* unit, float step);
stMSGBOX* msgboxGet(int kind);

int msgboxCommon(stMSGBOX* box, int durationMs);
int msgboxError(stMSGBOX* box, int param);
int msgboxErrorUsb(stMSGBOX* box, int param);
int msgboxInput(stMSGBOX* box, int param);
int msgboxSave(stMSGBOX* box, int param);
int msgboxConfirm(stMSGBOX* box, int param);
int msgboxDelete(stMSGBOX* box, int param);

// The save box's own name buffer (up to 40 characters; longer names are cut).
// The box edits it in place: set the starting name before the box runs and
// read the accepted name afterwards.
const char* msgboxSaveName();
void msgboxSetSaveName(const char* name);

// A body's lines (split at line feeds).
std::vector<std::string> msgboxParseLineFeed(const std::string& text);
// The remote text-command service: the confirmation and delete boxes run it on
// every pass while diagnostic logging or the text-command mode is on.
void msgboxSetRemoteService(void (*service)());
// The error sound, played when the save box finds no USB disk.
void msgboxSetErrorSound(void (*sound)());

// "/korvale/lastmsgbox.dat": storage choice, second choice, last file name.
struct stLASTMSGBOX {
  std::int32_t storage;
  std::int32_t choice;
  char name[500];
};
constexpr std::size_t LASTMSGBOX_SIZE = 508;
// Reads the record (zeroed when missing or short); the name is always terminated.
stLASTMSGBOX* lastMsgBoxLoad();
stLASTMSGBOX* lastMsgBoxGet();
int lastMsgBoxSave();
