// The band tables, the favourites file read and written at its byte
// offsets, and the sequence that applies a band to both sweeps.
#include "dtf/band.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/bytes.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "platform/paths.h"
#include "storage/file.h"

namespace {

// Keeps the built-in frequency bands and the user's favourites, and applies a chosen band to the
// reflection and DTF sweeps. Built-in rows become text records at start-up; favourites are read
// from fixed-size file records into a table, and an add or a delete writes the whole file again.
// One mutex guards both lists and the shown name. It is not recursive, so helpers ending in Locked
// expect the caller to hold it, and public functions must not be called under it. bandApply takes
// the texts of a record, not an index.
struct BuiltinBand {
  const char* name;
  float start, stop;  // MHz
};

// In list order; the JTACS/NTAC rows carry two spaces.
const BuiltinBand kBuiltinBands[] = {
    {"AWS 1700 UP", 1710.00f, 1755.00f},
    {"AWS 1700 DOWN", 2110.00f, 2150.00f},
    {"AWS 1700 FULL", 1710.00f, 2150.00f},
    {"BlueTooth US&Europe", 2400.00f, 2484.00f},
    {"BlueTooth JAPAN", 2472.00f, 2492.00f},
    {"C450 P UP", 453.00f, 464.00f},
    {"C450 P DOWN", 463.00f, 474.00f},
    {"C450 P FULL", 453.00f, 474.00f},
    {"C450 SA UP", 465.00f, 470.00f},
    {"C450 SA DOWN", 455.00f, 460.00f},
    {"C450 SA FULL", 455.00f, 470.00f},
    {"CDMA CHINA UP", 872.00f, 915.00f},
    {"CDMA CHINA DOWN", 917.00f, 960.00f},
    {"CDMA CHINA FULL", 872.00f, 960.00f},
    {"CELLULAR UP", 824.00f, 849.00f},
    {"CELLULAR DOWN", 869.00f, 894.00f},
    {"CELLULAR FULL", 824.00f, 894.00f},
    {"CELLULAR 700 UP", 776.00f, 794.00f},
    {"CELLULAR 700 DOWN", 746.00f, 764.00f},
    {"CELLULAR 700 FULL", 746.00f, 794.00f},
    {"DCS GSM 1800 UP", 1710.00f, 1785.00f},
    {"DCS GSM 1800 DOWN", 1805.00f, 1880.00f},
    {"DCS GSM 1800 FULL", 1710.00f, 1880.00f},
    {"DMB", 2592.50f, 2692.50f},
    {"GSM 900 UP", 880.00f, 915.00f},
    {"GSM 900 DOWN", 925.00f, 960.00f},
    {"GSM 900 FULL", 880.00f, 960.00f},
    {"GSM-R China 900 UP", 885.00f, 889.00f},
    {"GSM-R China 900 DOWN", 930.00f, 934.00f},
    {"GSM-R China 900 FULL", 885.00f, 934.00f},
    {"IEEE 802.11 FH", 2402.00f, 2495.00f},
    {"IEEE 802.11 DS", 2412.00f, 2484.00f},
    {"IEEE 802.11b/g", 2400.00f, 2484.00f},
    {"IMT2000 UMTS WCDMA UP", 1920.00f, 1980.00f},
    {"IMT2000 UMTS WCDMA DOWN", 2110.00f, 2170.00f},
    {"IMT2000 UMTS WCDMA FULL", 1920.00f, 2170.00f},
    {"ISM 2.4GHz", 2400.00f, 2484.00f},
    {"JTACS/NTAC  JPN ARIB UP", 887.00f, 925.00f},
    {"JTACS/NTAC  JPN ARIB DOWN", 832.00f, 870.00f},
    {"JTACS/NTAC  JPN ARIB FULL", 832.00f, 925.00f},
    {"NMT 411 UP", 411.00f, 420.00f},
    {"NMT 411 DOWN", 421.00f, 430.00f},
    {"NMT 411 FULL", 411.00f, 430.00f},
    {"NMT 451 UP", 450.00f, 460.00f},
    {"NMT 451 DOWN", 460.00f, 470.00f},
    {"NMT 451 FULL", 450.00f, 470.00f},
    {"NMT 451 20kHz CDMA2k UP", 451.00f, 484.00f},
    {"NMT 451 20kHz CDMA2k DOWN", 461.00f, 494.00f},
    {"NMT 451 20kHz CDMA2k FULL", 451.00f, 494.00f},
    {"NMT 450 20kHz CDMA2k UP", 411.00f, 458.00f},
    {"NMT 450 20kHz CDMA2k DOWN", 421.00f, 468.00f},
    {"NMT 450 20kHz CDMA2k FULL", 411.00f, 468.00f},
    {"NMT 900 UP", 890.00f, 915.00f},
    {"NMT 900 DOWN", 935.00f, 960.00f},
    {"NMT 900 FULL", 890.00f, 960.00f},
    {"PCS GSM 1900 UP", 1850.00f, 1910.00f},
    {"PCS GSM 1900 DOWN", 1930.00f, 1990.00f},
    {"PCS GSM 1900 FULL", 1850.00f, 1990.00f},
    {"PCS KOREA UP", 1750.00f, 1780.00f},
    {"PCS KOREA DOWN", 1840.00f, 1870.00f},
    {"PCS KOREA FULL", 1750.00f, 1870.00f},
    {"PDC 800 UP", 898.00f, 940.00f},
    {"PDC 800 DOWN", 843.00f, 885.00f},
    {"PDC 800 FULL", 843.00f, 940.00f},
    {"PDC 1500 UP", 1525.00f, 1549.00f},
    {"PDC 1500 DOWN", 1477.00f, 1501.00f},
    {"PDC 1500 FULL", 1477.00f, 1549.00f},
    {"PHS", 1895.00f, 1918.00f},
    {"SMR 800 UP", 806.00f, 821.00f},
    {"SMR 800 DOWN", 851.00f, 866.00f},
    {"SMR 800 FULL", 806.00f, 866.00f},
    {"SMR 1500 UP", 1453.00f, 1465.00f},
    {"SMR 1500 DOWN", 1501.00f, 1513.00f},
    {"SMR 1500 FULL", 1453.00f, 1513.00f},
    {"TACS/ETACS UP", 872.00f, 915.00f},
    {"TACS/ETACS DOWN", 917.00f, 960.00f},
    {"TACS/ETACS FULL", 872.00f, 960.00f},
    {"Tetra", 380.00f, 430.00f},
};
// Catches a row lost or added by accident; change the number together with the table.
static_assert(std::size(kBuiltinBands) == 78, "the built-in band list");

// Byte offsets inside a favourites record, shared by decodeRecord and encodeRecord. Moving one
// makes existing files read wrongly.
constexpr std::size_t kOfsName = 0, kOfsStart = 40, kOfsStop = 60;
constexpr const char* kEmptyName = "NULL";
constexpr const char* kEmptyFigure = "0";
constexpr std::size_t kOneLineName = 11;  // a name this short stays on one line
constexpr std::size_t kNameLine = 20;     // characters of one display line

// The favourites are reloaded from the PC link's thread: every table access
// holds the lock.
std::mutex _lock;
std::vector<stBAND> _builtin;
stBAND _favorites[BAND_TABLE];
int _favoriteCount = 0;
// Set by a load and cleared by a reset; adding or deleting a favourite does not change it.
bool _favoritesDamaged = false;
stBANDNAME _shownName;
// Not covered by the lock.
void (*_saveState)() = nullptr;

template <std::size_t N>
void setField(char (&field)[N], const char* text) {
  // Clearing the whole field first leaves no old bytes behind a shorter text, and copying at most
  // N - 1 characters keeps the last byte as terminator. A null text gives an empty field.
  std::memset(field, 0, N);
  if (text) std::strncpy(field, text, N - 1);
}

stBAND makeBand(const char* name, float startMHz, float stopMHz) {
  stBAND b;
  setField(b.name, name);
  // Two decimals, so 2592.5 becomes "2592.50"; bandApply turns such texts back into numbers.
  std::snprintf(b.start, sizeof b.start, "%.2f", double(startMHz));
  std::snprintf(b.stop, sizeof b.stop, "%.2f", double(stopMHz));
  return b;
}

stBAND decodeRecord(const std::uint8_t* record) {
  stBAND b;
  bytes::getText(record, kOfsName, b.name, BAND_NAME);
  bytes::getText(record, kOfsStart, b.start, BAND_FIGURE);
  bytes::getText(record, kOfsStop, b.stop, BAND_FIGURE);
  return b;
}

void putField(std::uint8_t* record, std::size_t offset, const char* field, std::size_t size) {
  // Copies no terminator and does not pad, so the record must be zeroed beforehand, as the image
  // in saveLocked is.
  std::memcpy(record + offset, field, strnlen(field, size - 1));
}

void encodeRecord(const stBAND& b, std::uint8_t* record) {
  putField(record, kOfsName, b.name, BAND_NAME);
  putField(record, kOfsStart, b.start, BAND_FIGURE);
  putField(record, kOfsStop, b.stop, BAND_FIGURE);
}

// Unused slots hold the text "NULL" and the figure "0". Searches stop at the count, so these
// placeholders are not found as favourites.
void resetFavoritesLocked() {
  for (stBAND& b : _favorites) {
    setField(b.name, kEmptyName);
    setField(b.start, kEmptyFigure);
    setField(b.stop, kEmptyFigure);
  }
  _favoriteCount = 0;
  _favoritesDamaged = false;
}

int saveLocked(const char* instrumentPath) {
  // The file is rebuilt from the used slots, so its length is the count times the record size, and
  // the load gets the count back from that length.
  std::vector<std::uint8_t> image(std::size_t(_favoriteCount) * BAND_RECORD, 0);
  for (int i = 0; i < _favoriteCount; ++i) encodeRecord(_favorites[i], image.data() + std::size_t(i) * BAND_RECORD);
  if (fileWriteFlash(instrumentPath, image.data(), image.size()) != FILE_WRITTEN) {
    std::printf("band favorite file open fail!\r");
    return 0;
  }
  return 1;
}

int findFavoriteLocked(const char* name) {
  for (int i = 0; i < _favoriteCount; ++i)
    if (std::strcmp(_favorites[i].name, name) == 0) return i;
  return -1;
}

// Words of a name, split at runs of spaces.
std::vector<std::string> wordsOf(const char* name) {
  // Extraction skips runs of spaces, so the double space in "JTACS/NTAC  JPN ARIB UP" makes no
  // empty word: the result is four words.
  std::istringstream in(name);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string joinWords(const std::vector<std::string>& words, std::size_t from, std::size_t to) {
  std::string line;
  for (std::size_t i = from; i < to; ++i) line += (i > from ? " " : "") + words[i];
  // Cuts what does not fit on a display line of 20 characters.
  return line.substr(0, kNameLine);
}

// Words on the first line by the word count: 2 -> 1, 3 -> 2, 4 -> 2, 5 -> 3, 6 -> 3.
std::size_t firstLineWords(std::size_t count) { return count == 2 ? 1 : (count + 1) / 2; }

// The DTF worker waits while the plan changes; released on every way out.
struct DtfPause {
  DtfPause() { dtfSetPause(true); }
  ~DtfPause() { dtfSetPause(false); }
  DtfPause(const DtfPause&) = delete;
  DtfPause& operator=(const DtfPause&) = delete;
};

// A frequency text of a band: the whole text is a finite number.
bool mhzOf(const char* text, double& mhz) {
  if (!text) return false;
  char* end = nullptr;
  mhz = std::strtod(text, &end);
  // Accepts "1710.00" but not an empty text, "17x" or "inf". Checking the end pointer rejects
  // trailing characters, and isfinite keeps NaN out of the range comparisons that follow.
  return end != text && *end == '\0' && std::isfinite(mhz);
}

// A reflection setter's answer: off the calibration grid switches the calibration off.
void keepGrid(int result) {
  if (result == VSWR_OFF_GRID) vswrCalLost();
}

}  // namespace

int bandListInit() {
  // Called before the lock is taken, since it locks by itself and would otherwise block forever.
  bandFavoriteInit();
  std::lock_guard<std::mutex> lock(_lock);
  _builtin.clear();
  for (const BuiltinBand& b : kBuiltinBands) _builtin.push_back(makeBand(b.name, b.start, b.stop));
  return 1;
}

int bandGetCount() {
  std::lock_guard<std::mutex> lock(_lock);
  return int(_builtin.size());
}

bool bandGetEntry(int i, stBAND& out) {
  std::lock_guard<std::mutex> lock(_lock);
  if (i < 0 || std::size_t(i) >= _builtin.size()) return false;
  // Hands out a copy, which stays valid after the lock is released.
  out = _builtin[std::size_t(i)];
  return true;
}

int bandFind(const char* name) {
  std::lock_guard<std::mutex> lock(_lock);
  for (std::size_t i = 0; name && i < _builtin.size(); ++i)
    if (std::strcmp(_builtin[i].name, name) == 0) return int(i);
  return -1;
}

int bandFavoriteInit() {
  {
    // The inner block releases the lock before bandFavoriteLoad takes it again.
    std::lock_guard<std::mutex> lock(_lock);
    resetFavoritesLocked();
  }
  return bandFavoriteLoad(BAND_FAVORITE_FILE);
}

int bandFavoriteLoad(const char* instrumentPath) {
  std::lock_guard<std::mutex> lock(_lock);
  // Done before the path and the file are checked, so a failed load leaves an empty list, not the
  // former one.
  resetFavoritesLocked();
  if (!instrumentPath) return 0;
  std::ifstream in(platform::path(instrumentPath), std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  if (size <= 0) return 0;
  // Whole records in the file, capped at the table size. A file of three records and a few extra
  // bytes gives whole = 3: three favourites are kept, the remainder marks the file as damaged, and
  // the result is still 1.
  const std::streamoff whole = size / std::streamoff(BAND_RECORD);
  const int count = int(std::min<std::streamoff>(whole, BAND_TABLE));
  std::printf("Band Count  %d\r\n", count);
  std::uint8_t record[BAND_RECORD];
  while (_favoriteCount < count && in.read(reinterpret_cast<char*>(record), sizeof record))
    _favorites[_favoriteCount++] = decodeRecord(record);
  // Part of a record, or more than the table holds: what was whole is kept.
  if (size % std::streamoff(BAND_RECORD) != 0 || whole > BAND_TABLE) {
    _favoritesDamaged = true;
    std::printf("band favorite file damaged: %ld bytes, %d favorites kept\r\n", long(size), _favoriteCount);
  }
  return _favoriteCount > 0 ? 1 : 0;
}

int bandFavoriteSave(const char* instrumentPath) {
  std::lock_guard<std::mutex> lock(_lock);
  return saveLocked(instrumentPath);
}

int bandFavoriteAdd(const char* name, float startMHz, float stopMHz) {
  std::lock_guard<std::mutex> lock(_lock);
  // Adding stops at BAND_FAVORITE_MAX, while a load may fill the table up to BAND_TABLE. Names are
  // not compared here; bandFavoriteHasName lets a caller check for a duplicate first.
  if (!name || _favoriteCount + 1 > BAND_FAVORITE_MAX) return 0;
  _favorites[_favoriteCount++] = makeBand(name, startMHz, stopMHz);
  return saveLocked(BAND_FAVORITE_FILE);
}

int bandFavoriteDelete(const char* name) {
  std::lock_guard<std::mutex> lock(_lock);
  const int at = name ? findFavoriteLocked(name) : -1;
  if (at < 0) return 0;
  // Closes the gap and keeps the order. With five favourites and at = 1, three records move from
  // slots 2-4 to 1-3, and slot 4 is then reset to the placeholders. Deleting the last one moves
  // nothing.
  std::memmove(&_favorites[at], &_favorites[at + 1], sizeof(stBAND) * std::size_t(_favoriteCount - at - 1));
  --_favoriteCount;
  setField(_favorites[_favoriteCount].name, kEmptyName);
  setField(_favorites[_favoriteCount].start, kEmptyFigure);
  setField(_favorites[_favoriteCount].stop, kEmptyFigure);
  return saveLocked(BAND_FAVORITE_FILE);
}

int bandFavoriteGetCount() {
  std::lock_guard<std::mutex> lock(_lock);
  return _favoriteCount;
}

bool bandFavoriteGetEntry(int i, stBAND& out) {
  std::lock_guard<std::mutex> lock(_lock);
  if (i < 0 || i >= _favoriteCount) return false;
  out = _favorites[i];
  return true;
}

bool bandFavoriteHasName(const char* name) {
  std::lock_guard<std::mutex> lock(_lock);
  return name && findFavoriteLocked(name) >= 0;
}

bool bandFavoriteDamaged() {
  std::lock_guard<std::mutex> lock(_lock);
  return _favoritesDamaged;
}

// Short names stay whole: "AWS 1700 UP" has exactly 11 characters and fills line1. Longer ones
// split between words: "IMT2000 UMTS WCDMA DOWN" becomes "IMT2000 UMTS" and "WCDMA DOWN". A single
// long word goes on line1 and leaves line2 empty.
stBANDNAME bandSplitName(const char* name) {
  stBANDNAME shown;
  if (!name) return shown;
  if (std::strlen(name) <= kOneLineName) {
    shown.line1 = name;
    return shown;
  }
  const std::vector<std::string> words = wordsOf(name);
  if (words.empty()) return shown;
  const std::size_t first = words.size() == 1 ? 1 : firstLineWords(words.size());
  shown.line1 = joinWords(words, 0, first);
  shown.line2 = joinWords(words, first, words.size());
  return shown;
}

int bandApply(const char* name, const char* startText, const char* stopText) {
  double start = 0, stop = 0;
  // A favourite comes from a file: a range the sweep cannot take changes nothing.
  if (!name || !mhzOf(startText, start) || !mhzOf(stopText, stop) || !(start < stop) ||
      start < vswrGetLowerLimit() || stop > vswrGetUpperLimit())
    return -1;
  // Taken after the checks, so a rejected band does not disturb the worker, and held until the
  // return, through the save hook as well.
  const DtfPause pause;
  // Span 0 first: the range collapses onto the centre, so a band above or
  // below the current range never meets a start above the stop.
  keepGrid(vswrSetSpanFREQ(0));
  // Going from 2400-2484 to 453-464 MHz, the collapsed range moves to 458.5, then the stop rises
  // to 464 and the start drops to 453, so the start stays at or below the stop throughout.
  keepGrid(vswrSetCenterFREQ((start + stop) * 0.5));
  keepGrid(vswrSetStopFREQ(stop));
  keepGrid(vswrSetStartFREQ(start));
  // If the stop is refused, the start is not tried. The reflection sweep already has the new band
  // by then, but the shown name stays as it was and the hook is not called.
  if (dtfSetStopFreq(float(stop), 1) <= 0 || dtfSetStartFreq(float(start), 1) <= 0) return -1;
  {
    std::lock_guard<std::mutex> lock(_lock);
    _shownName = bandSplitName(name);
  }
  // Runs outside the lock, so the hook may call functions such as bandGetName without blocking
  // itself.
  if (_saveState) _saveState();
  return 1;
}

stBANDNAME bandGetName() {
  std::lock_guard<std::mutex> lock(_lock);
  return _shownName;
}

std::string bandGetTraceName() {
  // Works on a copy, because bandGetName releases the lock on return. The separators are added
  // even for empty lines, so a one-line name ends in spaces.
  const stBANDNAME n = bandGetName();
  return n.line1 + " " + n.line2 + " " + n.line3;
}

void bandSetStateSaveHook(void (*save)()) { _saveState = save; }
