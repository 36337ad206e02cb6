#include "menuscript.h"

// The script reader fills the tree; until a script is loaded there is no
// menu, no current menu and no item in focus.
bool menuscMenuExists(int) { return false; }
int menuscGetCurSelChildID() { return -1; }
int menuscOpen(int) { return -1; }
int menuscCurrentMenuId() { return -1; }
