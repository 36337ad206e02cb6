// The source level tables and the level DAC of each frequency.
#include "rfsource.h"

#include <SDL.h>
#include <SDL_image.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/global.h"
#include "device/rfpath.h"
#include "display/font.h"
#include "display/ui.h"
#include "platform/paths.h"

namespace {

// Turns a frequency, and in the source mode also the chosen level, into a level DAC code, and
// keeps the source's entry rules, menu texts and screen. dacLoadTables fills the tables under
// _dacMutex; dacValueForFrequency then picks the sweep table or one source row and interpolates in
// it. A level passes through three separate mappings, the entry rules, dacRowForLevel and
// pictureIndex, so a new level has to be added to all three. rfsourceDraw shows only pictures that
// rfsourceLoadPictures has loaded before.
constexpr const char* kSweepTable = "/korvale/dac_data.dat";
constexpr const char* kSourceTable = "/korvale/dac_origin_1dBm.dat";
constexpr double kGridStartMHz = 25.0;
constexpr double kGridStepMHz = 25.0;
constexpr double kTopMHz = 4000.0;
// The segment below continues over this band instead of the segment above.
constexpr double kBackSlopeFromMHz = 1925.0, kBackSlopeToMHz = 2000.0;

constexpr double kBandEdgeMHz = 3000.0;
constexpr int kLevelHigh = 10, kLevelHighAbove = 5;
constexpr int kItemFrequency = 18101, kItemLevel = 18102;
constexpr int kFontFrequency = 11, kFrequencyX = 50, kFrequencyY = 90;
constexpr int kPictureX = 90, kPictureY = 150;
// Pictures: levels 0..10 at their index, -20..-30 at 11 + -(level + 20).
constexpr int kPositiveLevels = 11, kNegativeLevels = 11, kLowestPictureLevel = -30;

void (*_showText)(int, const char*) = nullptr;
// Freed by rfsourceFreePictures before the video system goes (never at exit).
std::array<SDL_Surface*, kPositiveLevels + kNegativeLevels> _pictures{};

// Index of a level's picture, -1 for a level without one.
int pictureIndex(int level) {
  if (level >= 0 && level < kPositiveLevels) return level;
  // -20 gives 11 - 0 = 11 and -30 gives 11 + 10 = 21, the last slot. Levels from -19 to -1 have no
  // slot.
  if (level <= -20 && level >= kLowestPictureLevel) return kPositiveLevels - (level + 20);
  return -1;
}

// Read at start-up, then read by the sweep on the main thread and the DTF worker.
std::mutex _dacMutex;
float _sweepTable[DAC_TABLE_ENTRIES];
float _sourceTable[DAC_SOURCE_ROWS][DAC_TABLE_ENTRIES];
// Guarded by _dacMutex together with both tables; the source rows are used only at 2.
int _dacState = 0;

bool readNumbers(const char* instrumentPath, float* out, int count) {
  std::FILE* f = std::fopen(platform::path(instrumentPath).c_str(), "r");
  if (!f) {
    std::printf("DAC data file not found! %s\r\n", instrumentPath);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    // A file that runs short still counts as read: entries without a number become 0.
    if (std::fscanf(f, "%f ", &out[i]) != 1) out[i] = 0.0f;
  }
  std::fclose(f);
  return true;
}

// The level-table interpolation on the 25 MHz grid.
// In double: a frequency on the grid (1925 MHz) must land on its own entry.
double interpolate(const float* table, double mhz) {
  // Outside the grid the end entries hold. The 160 entries cover 25 to 4000 MHz, so 4000 itself
  // gives i = 159 and reaches the final return, as there is no next entry to slope towards.
  if (mhz < kGridStartMHz) return table[0];
  if (mhz > kTopMHz) return table[DAC_TABLE_ENTRIES - 1];
  const int i = int((mhz - kGridStartMHz) / kGridStepMHz);
  const double r = (mhz - kGridStartMHz - kGridStepMHz * i) / kGridStepMHz;
  // 1930 MHz gives i = 76 and r = 0.2: the result is entry 76 plus a fifth of the step from entry
  // 75 to 76, and entry 77 plays no part.
  if (mhz >= kBackSlopeFromMHz && mhz < kBackSlopeToMHz && i > 0)
    return table[i] + (table[i] - double(table[i - 1])) * r;
  if (i < DAC_TABLE_ENTRIES - 1) return table[i] + (table[i + 1] - double(table[i])) * r;
  return table[DAC_TABLE_ENTRIES - 1];
}

}  // namespace

int dacTableState() {
  std::lock_guard<std::mutex> lock(_dacMutex);
  return _dacState;
}

int dacLoadTables() {
  std::lock_guard<std::mutex> lock(_dacMutex);
  // Reset first, so a failed reload does not leave the old state standing. With the sweep table
  // alone the state stays at 1 and dacValueForFrequency keeps off the source rows.
  _dacState = 0;
  if (!readNumbers(kSweepTable, _sweepTable, DAC_TABLE_ENTRIES)) return 0;
  _dacState = 1;
  if (!readNumbers(kSourceTable, &_sourceTable[0][0], DAC_SOURCE_ROWS * DAC_TABLE_ENTRIES)) return 0;
  _dacState = 2;
  return 1;
}

int dacRowForLevel(int level) {
  // Level 10 gives row 0 and level 0 row 10. Negative levels share these rows, counted from -20,
  // so -25 gives row 5.
  const int row = level >= 0 ? 10 - level : std::abs(level + 20);
  return (row >= 0 && row < DAC_SOURCE_ROWS) ? row : -1;
}

int dacValueForFrequency(double frequencyHz) {
  std::lock_guard<std::mutex> lock(_dacMutex);
  const double mhz = frequencyHz / 1e6;
  const float* table = _sweepTable;
  if (_dacState == 2 && uiGetObject() == OBJECT_RFSOURCE) {
    const int row = dacRowForLevel(systemGet()->rfSourceLevel);
    // A level without a row stays on the sweep table.
    if (row >= 0) table = _sourceTable[row];
  }
  return int(interpolate(table, mhz));
}

int rfsourceLevelHigh(double mhz) { return mhz <= kBandEdgeMHz ? kLevelHigh : kLevelHighAbove; }

bool rfsourceLevelAllowed(int level, double mhz) {
  return level == RFSOURCE_LEVEL_OFF || (level >= RFSOURCE_LEVEL_LOW && level <= rfsourceLevelHigh(mhz));
}

int rfsourceNearestLevel(int level, double mhz) {
  if (rfsourceLevelAllowed(level, mhz)) return level;
  // 8 dBm at 3500 MHz is 8 away from 0, 3 from 5 and 33 from -25, so 5 wins. The strict comparison
  // keeps the earlier candidate on a tie.
  int best = RFSOURCE_LEVEL_LOW;
  for (int candidate : {rfsourceLevelHigh(mhz), RFSOURCE_LEVEL_OFF})
    if (std::abs(level - candidate) < std::abs(level - best)) best = candidate;
  return best;
}

void rfsourceSetMenuHook(void (*showText)(int itemId, const char* text)) { _showText = showText; }

void rfsourceApply() {
  // Comes before the hook check, so the RF path follows the settings even with no menu connected.
  devhalSetPath(OBJECT_RFSOURCE);
  if (!_showText) return;
  const stSYSTEM* s = systemGet();
  char text[32];
  std::snprintf(text, sizeof text, "%.2fMHz", double(s->rfSourceFrequency));
  _showText(kItemFrequency, text);
  std::snprintf(text, sizeof text, "%ddBm", int(s->rfSourceLevel));
  _showText(kItemLevel, text);
}

int rfsourceLoadPictures() {
  int loaded = 0;
  for (int level = kLowestPictureLevel; level < kPositiveLevels; ++level) {
    const int i = pictureIndex(level);
    // Skips levels without a picture and slots already filled, so a repeated call tries only what
    // is still empty and does not lose a surface. The count covers this call alone.
    if (i < 0 || _pictures[std::size_t(i)]) continue;
    const std::string file = "/korvale/img/PM_" + std::to_string(level) + "dBm.jpg";
    _pictures[std::size_t(i)] = IMG_Load(platform::path(file).c_str());
    if (_pictures[std::size_t(i)]) ++loaded;
  }
  return loaded;
}

void rfsourceFreePictures() {
  for (SDL_Surface*& p : _pictures) {
    if (p) SDL_FreeSurface(p);
    // An emptied slot is skipped by rfsourceDraw and can be filled again by rfsourceLoadPictures.
    p = nullptr;
  }
}

int rfsourceDraw() {
  SDL_Surface* back = uiGetBuffer();
  const stSYSTEM* s = systemGet();
  char text[48];
  std::snprintf(text, sizeof text, "Frequency: %.2fMHz", double(s->rfSourceFrequency));
  fontDrawText(back, kFontFrequency, kFrequencyX, kFrequencyY, text, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  const int i = pictureIndex(s->rfSourceLevel);
  if (i >= 0 && _pictures[std::size_t(i)]) {
    // SDL takes only the position from this rectangle; the size comes from the picture.
    SDL_Rect at{kPictureX, kPictureY, 0, 0};
    SDL_BlitSurface(_pictures[std::size_t(i)], nullptr, back, &at);
  }
  return 1;
}
