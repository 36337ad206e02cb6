// Frequency bands: the built-in band table, the user's favourite bands kept
// in "/korvale/save/band_favorite.dat", and applying a band to the
// reflection and DTF sweeps in one step.
#pragma once

#include <cstddef>
#include <string>

// One band as the tables and the favourites file hold it: 80 bytes, the
// frequencies as MHz texts ("%.2f").
constexpr std::size_t BAND_RECORD = 80;
constexpr std::size_t BAND_NAME = 40;
constexpr std::size_t BAND_FIGURE = 20;
constexpr int BAND_TABLE = 100;        // records each table holds
constexpr int BAND_FAVORITE_MAX = 99;  // favourites the user may add
constexpr const char* BAND_FAVORITE_FILE = "/korvale/save/band_favorite.dat";

struct stBAND {
  char name[BAND_NAME];
  char start[BAND_FIGURE];
  char stop[BAND_FIGURE];
};

// Resets and loads the favourites, then fills the built-in table; 1.
int bandListInit();
int bandGetCount();
// A copy of built-in band i; false past the table.
bool bandGetEntry(int i, stBAND& out);
// Index of the built-in band of that name, or -1.
int bandFind(const char* name);

// Resets the favourites ("NULL", "0", "0", count 0) and loads the file.
int bandFavoriteInit();
// Replaces the favourites by the file's whole records (at most 100; any
// text cut to its field). 0 when the file is missing or holds no record.
// Also the reload after the PC link received the file.
int bandFavoriteLoad(const char* instrumentPath);
// Writes the favourites crash-safely; 1, or 0 with "band favorite file open fail!".
int bandFavoriteSave(const char* instrumentPath);
// Appends a favourite and saves the file; 0 when 99 exist (or the save failed).
int bandFavoriteAdd(const char* name, float startMHz, float stopMHz);
// Removes the first favourite of exactly this name and saves; 0 when there is none.
int bandFavoriteDelete(const char* name);
int bandFavoriteGetCount();
bool bandFavoriteGetEntry(int i, stBAND& out);
// Whether a favourite has this name (the band list marks such rows).
bool bandFavoriteHasName(const char* name);
// Whether the last load met a file that was not whole records.
bool bandFavoriteDamaged();

// Sets the reflection sweep and the DTF sweep to the band and keeps its
// name for display; 1, or -1 when the texts are no range the sweep takes
// (then nothing changes) or the DTF plan refused the range (the reflection
// sweep keeps the band then). The DTF worker is paused while the plan
// changes and released on every path.
int bandApply(const char* name, const char* startText, const char* stopText);

// The band name as the DTF side panel shows it: two lines (the second may
// be empty), and a third field kept with traces.
struct stBANDNAME {
  std::string line1, line2, line3;
};
stBANDNAME bandGetName();
// The three name fields joined as "%s %s %s", as a trace file keeps them.
std::string bandGetTraceName();
// Splits a name into the two display lines (exposed for the side panel's rules).
stBANDNAME bandSplitName(const char* name);

// The last state is saved after a band was applied (connected by the app).
void bandSetStateSaveHook(void (*save)());
