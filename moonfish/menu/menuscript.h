// The menu tree read from the language's menu script.
#pragma once

// Whether the loaded tree has a menu of this ID (none before a script is loaded).
bool menuscMenuExists(int menuId);
// ID of the item in focus of the current menu; -1 without a current menu.
int menuscGetCurSelChildID();
// ID of the current menu; -1 without one.
int menuscCurrentMenuId();
// Makes a menu current; -1 when the tree has no such menu.
int menuscOpen(int menuId);
