// The menu action dispatcher: what every soft-key item does.
#pragma once

// 1 navigates to the item's next menu (also for IDs without an action); 0 or -1 stay.
int menuActFunction(int itemId);
// Advances the selected item's value; the new index, -1 with fewer than two values.
int menuActToggle();
// Runs the save box; the entered name, or nullptr when cancelled or empty.
// retParam receives the storage and the second choice. The box starts from
// the entry buffer, or from `proposal` when one is given (a name may be longer
// than the entry buffer holds).
const char* menuSaveMsgBox(const char* title, int retParam[2], const char* proposal = nullptr);
// Runs the input box with an empty buffer, showing `initial` until a key
// replaces it; the entered text or nullptr. The dial steps by `step`.
const char* menuInputText(const char* title, const char* initial, const char* unit, int param, float step);
// After the language list: the restart notice, then the language is stored for the next start.
void menuActLanguageChosen(int language);
// Writes the sweep plan into the start/stop/centre/span items of every mode.
void menuActRefreshSweepItems();
// Entering the DTF screen: the plan follows the sweep range, the screen shows
// a result of the current samples at once and the soft keys show the plan.
void menuActEnterDtf();
// Items that show the markers' state (401-403, the Smith and band-marker switches).
void menuActMarkerItems();
// Items that show the current trace (301) and whether it is shown (304).
void menuActTraceItems();

// Reopens the PC serial port at a baud index (0 = 9600 ... 4 = 115200); 1, or
// 0 on failure. The PC link owns the port; connected by the app.
using MenuSerialReopen = int (*)(int baudIndex);
void menuActSetSerialReopen(MenuSerialReopen reopen);
// After a setup was applied: the items that show the plan and the markers.
void menuActStateApplied(bool modeRestored);
// The firmware update (item 2001) lives above the menus; the app connects it.
void menuActSetFirmwareUpdate(int (*run)(int itemId));
