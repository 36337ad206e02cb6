// What the action groups of the menu dispatcher share: the table rows they
// register and the entry, refusal and save helpers every group uses.
#pragma once

#include <string>
#include <vector>

// One action and every item ID that runs it. A row without a routine is an
// item whose owning module is not wired yet: it navigates like an item
// without an action until its module plugs in here.
struct stMENUACTION {
  std::vector<int> ids;
  int (*run)(int itemId);
};
using MenuActionRows = std::vector<stMENUACTION>;

MenuActionRows menuActSweepRows();
MenuActionRows menuActSystemRows();
MenuActionRows menuActServiceRows();
MenuActionRows menuActFileRows();
MenuActionRows menuActLimitRows();
MenuActionRows menuActMarkerRows();
MenuActionRows menuActPowerRows();
MenuActionRows menuActListRows();
MenuActionRows menuActStateRows();

// Navigation results of an action.
constexpr int MENUACT_NAVIGATE = 1;
constexpr int MENUACT_STAY = 0;

// Dial step of most input boxes.
constexpr float MENUACT_STEP = 1.0f;

// Runs the input box at its place with `initial` shown until a value is
// typed; true with the typed text when it was confirmed and not empty.
bool menuActAsk(int param, const char* title, const std::string& initial, const char* unit, float step,
                std::string& typed);
// Strict conversions of a typed text: the whole text must be the number.
bool menuActParseDouble(const std::string& text, double& value);
bool menuActParseLong(const std::string& text, long& value);

// printf into a string.
std::string menuActFormat(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Queues a refusal on the message line in red.
void menuActRefuse(const std::string& text);
// The error-script text of an index.
const char* menuActText(int index);

// Advances the toggle of the item that ran, wherever the menu stands.
int menuActToggleItem(int itemId);

// Flips a runtime switch that its two-choice item shows (onIndex: the choice
// meaning on) and shows the new state; the new state.
bool menuActFlip(int itemId, bool current, int onIndex);

// menuActFlip on a stored 0/1 setting.
template <typename T>
bool menuActFlipSetting(int itemId, T& field, int onIndex) {
  field = menuActFlip(itemId, field != 0, onIndex) ? 1 : 0;
  return field != 0;
}

// Asks for a file name with the save box, starting from `proposal` (or the
// entry buffer); false when cancelled, empty or refused (a leading "." queues
// its refusal). storage receives the choice.
bool menuActAskFileName(const char* title, std::string& name, int* storage, const char* proposal = nullptr);


// Saves the settings record ("Save Error..." on the console when it fails); navigates.
int menuActSaveSystem();
// Mounts the USB disk; without one (or when the mount fails) queues the missing-disk text in red.
bool menuActMountUsb();
// Queues the missing-disk text in red when no USB disk is present; whether one is.
bool menuActUsbPresent();

// Saves the last-state file once start-up completed: every action that
// changes a value kept there calls it (and a completed calibration set).
void menuActSaveLastState();
