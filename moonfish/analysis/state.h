// Setup files (".sta"), the last-state file and the in-memory snapshot of
// the same image: the sweep context, the DTF context, the power meter and
// the marker block, each at fixed byte offsets (state_layout.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr const char* STATE_LAST_FILE = "/korvale/save/last_state.dat";
constexpr const char* STATE_SAVE_FOLDER = "/korvale/save/";
constexpr const char* STATE_EXTENSION = ".sta";
enum { STATE_WHERE_INTERNAL = 0, STATE_WHERE_USB = 1 };

// What a load needs of the menus; connected by the app. `modeRestored`: the
// saved measurement mode became current (start-up had completed).
struct stSTATEHOOKS {
  void (*applied)(bool modeRestored);
};
void stateSetHooks(const stSTATEHOOKS& hooks);

// The image of the current setup (sweep, DTF, power meter, markers).
std::vector<std::uint8_t> stateEncode();
// Checks an image of one of the three known sizes and, when every value is
// sound, applies it: 1, or 0 with nothing changed. The last-state image
// keeps the current bias-tee settings.
int stateApplyImage(const std::uint8_t* image, std::size_t size, bool lastState);

// Saves a setup file: 0 refused (recall view, 30 setups on internal storage
// except for the last-state file, no room on the stick), else the result
// of fileWriteCompressed (1, -1, or FILE_VERIFY_FAILED).
int stateSave(const std::string& instrumentPath, int where);
// Loads a setup file; `size` is the largest decoded size taken (at most the
// current image size). 1, or 0 with the setup unchanged.
int stateLoad(const std::string& instrumentPath, std::size_t size);
// Start-up: loads the last-state file when there is one, then marks start-up
// complete. 1 when a state was restored, 0 when not.
int stateLoadLast();
bool stateStartupComplete();
// Clears the start-up-complete mark (a new start of the program in-process).
void stateResetStartup();

// The same image kept in memory, to return from the recall view.
void stateSaveNOverlay();
// Restores the snapshot as a load does; 0 when none was taken.
int stateLoadNOverlay();
