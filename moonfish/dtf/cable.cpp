// The built-in cable table and the custom cables file, read and written at
// their byte offsets.
#include "dtf/cable.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "core/bytes.h"
#include "platform/paths.h"
#include "storage/file.h"

namespace {

// The figures stay text so that the metre view can show them exactly as written. std::atof reads
// "-" as 0, and the loss calculation takes a second figure of 0 to mean a cable with one figure.
// Names are matched character for character, so DTF_DEFAULT_CABLE must be spelled as its row is.
// Row 0 is also what an index past the table returns.
const stCABLEROW kBuiltinCables[] = {
    {"310801", "0.821", "0.115", "-"},
    {"311201", "0.82", "0.18", "-"},
    {"311501", "0.8", "0.23", "-"},
    {"311601", "0.8", "0.262", "-"},
    {"311901", "0.8", "0.377", "-"},
    {"352001", "0.8", "0.377", "-"},
    {"AVA5-50 7/8\"", "0.91", "0.037", "0.055"},
    {"AVA7-50 1 5/8\"", "0.92", "0.022", "0.034"},
    {"CR50 1070PE", "0.88", "0.037", "0.055"},
    {"CR50 1873PE", "0.88", "0.022", "0.0344"},
    {"CR50 540 PE", "0.88", "0.069", "0.103"},
    {"EC12-50 2 1/4", "0.88", "0.022", "0.034"},
    {"EC4.5-50 5/8", "0.88", "0.056", "0.083"},
    {"EC4-50 1/2", "0.88", "0.074", "0.109"},
    {"EC5-50 7/8", "0.88", "0.041", "0.061"},
    {"EC6-50 1 1/4", "0.88", "0.03", "0.045"},
    {"EC7-50 1 5/8", "0.88", "0.025", "0.038"},
    {"EFX2-50", "0.85", "0.121", "0.178"},
    {"FLC 114-50J", "0.88", "0.033", "0.05"},
    {"FLC 12-50J", "0.88", "0.072", "0.11"},
    {"FLC 38-50J", "0.88", "0.115", "0.169"},
    {"FLC 78-50J", "0.88", "0.041", "0.061"},
    {"FLC158-50J", "0.88", "0.025", "0.038"},
    {"FSJ1-50A", "0.84", "0.197", "0.285"},
    {"FSJ2-50", "0.83", "0.134", "0.196"},
    {"FSJ4-50B", "0.81", "0.119", "0.176"},
    {"HCC12-50J", "0.915", "0.087", "0.126"},
    {"HCC158-50J", "0.95", "0.022", "0.031"},
    {"HCC300-50J", "0.96", "0.015", "-"},
    {"HCC312-50J", "0.96", "0.013", "-"},
    {"HCC78-50J", "0.915", "0.041", "0.061"},
    {"HF 4 1/8\" Cu2Y", "0.97", "0.01", "-"},
    {"HF 5\" Cu2Y", "0.96", "0.007", "-"},
    {"HF 6 1/8\" Cu2Y", "0.97", "0.006", "-"},
    {"HFC-12D(1/2\")", "0.88", "0.072", "0.107"},
    {"HFC-22D(7/8\")", "0.88", "0.041", "0.0609"},
    {"HFC-32D(1_1/4\")", "0.88", "0.0294", "0.0443"},
    {"HFC-42D(1_5/8\")", "0.87", "0.0243", "0.0371"},
    {"HJ12-50", "0.931", "0.019", "0.029"},
    {"HJ4.5-50", "0.92", "0.054", "0.079"},
    {"HJ4-50", "0.914", "0.092", "0.137"},
    {"HJ5-50", "0.916", "0.042", "0.063"},
    {"HJ7-50A", "0.921", "0.023", "0.034"},
    {"HL4RP-50A", "0.88", "0.0226", "0.0331"},
    {"LCF 78-50JA", "0.9", "0.039", "0.058"},
    {"LDF12-50", "0.88", "0.022", "0.033"},
    {"LDF4.5-50", "0.89", "0.054", "0.08"},
    {"LDF4-50A", "0.88", "0.073", "0.107"},
    {"LDF5-50A", "0.89", "0.041", "0.061"},
    {"LDF5-50B", "0.91", "0.041", "0.061"},
    {"LDF6-50", "0.89", "0.029", "0.044"},
    {"LDF7-50A", "0.88", "0.024", "0.037"},
    {"LMR100", "0.8", "0.792", "1.15"},
    {"LMR1200", "0.88", "0.044", "0.065"},
    {"LMR1700", "0.89", "0.033", "0.049"},
    {"LMR200", "0.83", "0.344", "0.49"},
    {"LMR240", "0.84", "0.262", "0.377"},
    {"LMR400", "0.85", "0.135", "0.196"},
    {"LMR500", "0.86", "0.109", "0.159"},
    {"LMR600", "0.87", "0.087", "0.128"},
    {"LMR900", "0.87", "0.056", "0.086"},
    {"HFASC 10D(2/5\")", "0.85", "0.1047", "0.154"},
    {"HFASC 12D(1/2\")", "0.88", "0.0717", "0.105"},
    {"HFSC 6D(1/4\")", "0.81", "0.195", "0.285"},
    {"HFSC 10D(3/8\")", "0.81", "0.141", "0.206"},
    {"HFSC 12D(1/2\")", "0.81", "0.112", "0.164"},
    {"HFSC 22D(7/8\")", "0.88", "0.0442", "0.0652"},
    {"RFCX 12D(1/2\")", "0.88", "0.084", "0.124"},
    {"RFCX 22D(L)(1/2\")", "0.88", "0.05", "0.082"},
    {"RFCX 33D(1-1/4\")", "0.88", "0.041", "0.066"},
    {"RFCX 42D(1-5/8\")", "0.87", "0.032", "0.0514"},
    {"RF 1/2 -50", "0.88", "0.0757", "0.112"},
    {"RF 1/2 -50 BHF", "0.88", "0.0757", "0.112"},
    {"RF 1/2 -50 GHF", "0.88", "0.0757", "0.112"},
    {"RF 1 5/8\" -50", "0.88", "0.0248", "0.038"},
    {"RF 1 5/8\" -50 BHF", "0.88", "0.0248", "0.038"},
    {"RF 1 5/8\" -50 GHF", "0.88", "0.0248", "0.038"},
    {"RF 2 1/4\" -50", "0.88", "0.021", "0.034"},
    {"RF 2 1/4\" -50 BHF", "0.88", "0.021", "0.034"},
    {"RF 2 1/4\" -50 GHF", "0.88", "0.021", "0.034"},
    {"RF 5/8\"-50", "0.88", "0.0518", "0.0768"},
    {"RF 5/8\"-50 BHF", "0.88", "0.0518", "0.0768"},
    {"RF 5/8\"-50 GHF", "0.88", "0.0518", "0.0768"},
    {"RF 7/8\"-50", "0.88", "0.0413", "0.062"},
    {"RF 7/8\"-50 BHF", "0.88", "0.0413", "0.062"},
    {"RF 7/8\"-50 GHF", "0.88", "0.0413", "0.062"},
    {"RFF 3/8\" -50", "0.81", "0.147", "0.218"},
    {"RFF 3/8\" -50 BHF", "0.81", "0.147", "0.218"},
    {"RFF 3/8\" -50 GHF", "0.81", "0.147", "0.218"},
    {"RFF 7/8\" -50", "0.84", "0.052", "0.078"},
    {"RFF 7/8\" -50 BHF", "0.84", "0.052", "0.078"},
    {"RFF 7/8\" -50 GHF", "0.84", "0.052", "0.078"},
    {"RG142", "0.659", "0.443", "-"},
    {"RG17, 17A", "0.659", "0.18", "-"},
    {"RG174", "0.66", "1.115", "-"},
    {"RG178B", "0.695", "1.509", "-"},
    {"RG188", "0.659", "1.017", "-"},
    {"RG213", "0.659", "0.292", "-"},
    {"RG214", "0.659", "0.262", "-"},
    {"RG223", "0.659", "0.476", "-"},
    {"RG55, 55A, 55B", "0.659", "0.541", "-"},
    {"RG58, 58B", "0.659", "0.456", "-"},
    {"RG58A, 58C", "0.659", "0.787", "-"},
    {"RG8, 8A", "0.659", "0.262", "-"},
    {"RG9, 9A", "0.659", "0.289", "-"},
    {"RRF 1/2\" -50", "0.82", "0.112", "0.167"},
    {"RRF 1/2\" -50 BHF", "0.82", "0.112", "0.167"},
    {"RRF 1/2\" -50 GHF", "0.82", "0.112", "0.167"},
    {"VXL5-50", "0.88", "0.045", "0.066"},
    {"VXL5-50 7/8\"", "0.88", "0.0136", "0.0201"},
    {"VXL6-50", "0.88", "0.032", "0.048"},
    {"VXL6-50 1 1/4\"", "0.88", "0.0097", "0.0147"},
    {"VXL7-50", "0.88", "0.024", "0.037"},
    {"VXL7-50 1 5/8\"", "0.88", "0.0074", "0.0113"},
};

// Divides a loss per metre to give a loss per foot.
constexpr double kFeetPerMetre = 3.28;
// Byte offsets inside a 100-byte record: name 0 to 39, velocity 40 to 59, first loss 60 to 79,
// second loss 80 to 99. The fields leave no gap, and moving one would make existing files read
// wrongly.
constexpr std::size_t kOfsName = 0, kOfsVelocity = 40, kOfsLoss1G = 60, kOfsLoss2G = 80;

// Guards _favorites and is held through the file write, so the file gets the list as it stood
// after the change. It is not recursive: code that holds it must call saveLocked, not the public
// functions.
std::mutex _favoriteLock;
std::vector<stDTFFAVORITE> _favorites;  // at most DTF_FAVORITE_MAX

// Copies text into a fixed field: cut to fit, always NUL-terminated.
template <std::size_t N>
void setField(char (&field)[N], const char* text) {
  // strncpy adds no NUL when the text fills its count, so the last byte stays 0 from this memset.
  // A 40-byte name therefore keeps 39 characters, and a null text gives an empty field.
  std::memset(field, 0, N);
  if (text) std::strncpy(field, text, N - 1);
}

// Copies only the text before the NUL and zeroes the rest, so leftover bytes of a field never
// reach the file. strnlen stops at size - 1, which keeps the last byte 0 even if the field has no
// terminator.
void putField(std::uint8_t* record, std::size_t offset, const char* field, std::size_t size) {
  std::memset(record + offset, 0, size);
  std::memcpy(record + offset, field, strnlen(field, size - 1));
}

// Needs 100 readable bytes. The struct starts uninitialised and the searches use strcmp, so each
// field's content and its terminator rest on bytes::getText.
stDTFFAVORITE decodeRecord(const std::uint8_t* record) {
  stDTFFAVORITE f;
  bytes::getText(record, kOfsName, f.name, DTF_FAVORITE_NAME);
  bytes::getText(record, kOfsVelocity, f.velocity, DTF_FAVORITE_FIGURE);
  bytes::getText(record, kOfsLoss1G, f.loss1G, DTF_FAVORITE_FIGURE);
  bytes::getText(record, kOfsLoss2G, f.loss2G, DTF_FAVORITE_FIGURE);
  return f;
}

void encodeRecord(const stDTFFAVORITE& f, std::uint8_t* record) {
  putField(record, kOfsName, f.name, DTF_FAVORITE_NAME);
  putField(record, kOfsVelocity, f.velocity, DTF_FAVORITE_FIGURE);
  putField(record, kOfsLoss1G, f.loss1G, DTF_FAVORITE_FIGURE);
  putField(record, kOfsLoss2G, f.loss2G, DTF_FAVORITE_FIGURE);
}

// Writes the list; the caller holds the lock.
int saveLocked(const char* path) {
  // The whole file is built in memory and handed over in one call. With three favourites it is 300
  // bytes, and the third starts at offset 200.
  std::vector<std::uint8_t> image(_favorites.size() * DTF_FAVORITE_RECORD, 0);
  for (std::size_t i = 0; i < _favorites.size(); ++i)
    encodeRecord(_favorites[i], image.data() + i * DTF_FAVORITE_RECORD);
  // A failed write does not undo the change in memory, so list and file may differ until a later
  // save succeeds.
  if (fileWriteFlash(path, image.data(), image.size()) != 1) {
    std::printf("dtf favorite file open fail!\r");
    return 0;
  }
  return 1;
}

// Text that is no number, such as "-", comes out as "0.00000"; the caller must handle a missing
// figure itself. "0.107" gives "0.03262".
std::string perFoot(const char* loss) {
  char text[32];
  std::snprintf(text, sizeof text, "%.5f", std::atof(loss) / kFeetPerMetre);
  return text;
}

}  // namespace

std::size_t cableBuiltinCount() { return std::size(kBuiltinCables); }

// A -1 from cableBuiltinFind becomes a huge index here and returns row 0, so test the result of
// the search first.
const stCABLEROW& cableBuiltinGet(std::size_t index) {
  return kBuiltinCables[index < cableBuiltinCount() ? index : 0];
}

int cableBuiltinFind(const char* name) {
  for (std::size_t i = 0; i < cableBuiltinCount(); ++i)
    if (std::strcmp(kBuiltinCables[i].name, name) == 0) return int(i);
  return -1;
}

stCABLETEXT cableDisplayRow(const char* name, const char* velocity, const char* loss1G,
                            const char* loss2G, bool feet) {
  if (!feet) return {name, velocity, loss1G, loss2G};
  char text[32];
  // Velocity is a ratio and needs no conversion, only three decimals: "0.82" becomes "0.820".
  std::snprintf(text, sizeof text, "%.3f", std::atof(velocity));
  stCABLETEXT row{name, text, perFoot(loss1G), "-"};
  // The second loss is converted only when it reads as non-zero, so "-", "0" and empty text all
  // show as "-". Cable 310801 gives "0.821", "0.03506", "-".
  if (std::atof(loss2G) != 0.0) row.loss2G = perFoot(loss2G);
  return row;
}

int dtfFavoriteLoad() {
  std::lock_guard<std::mutex> lock(_favoriteLock);
  // Cleared before the file is opened, so a missing file leaves an empty list, not the previous
  // one.
  _favorites.clear();
  std::ifstream in(platform::path(DTF_FAVORITE_FILE), std::ios::binary);
  if (!in) return 0;
  // Whole records only, and no more than the list holds.
  std::uint8_t record[DTF_FAVORITE_RECORD];
  // The size is tested first, so a full list reads no further record. A short read at the end
  // fails the stream, and that partial record is dropped.
  while (_favorites.size() < DTF_FAVORITE_MAX &&
         in.read(reinterpret_cast<char*>(record), sizeof record))
    _favorites.push_back(decodeRecord(record));
  std::printf("favorite count %d\r\n", int(_favorites.size()));
  // Part of a record, or more than the list holds: what was whole is kept.
  in.clear();
  // Seeking works only because the error state was cleared: the read that ended the loop usually
  // leaves failbit set, and tellg would then return -1.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // A file of 250 bytes keeps two favourites, and 200 differs from 250, so it is reported. An
  // empty file matches and is not reported, though the load still returns 0.
  if (size != std::streamoff(_favorites.size() * DTF_FAVORITE_RECORD))
    std::printf("dtf favorite file damaged: %ld bytes, %d favorites kept\r\n", long(size), int(_favorites.size()));
  return _favorites.empty() ? 0 : 1;
}

int dtfFavoriteAdd(const char* name, const char* velocity, const char* loss1G, const char* loss2G) {
  std::lock_guard<std::mutex> lock(_favoriteLock);
  // Only the count is checked; a duplicate name is accepted.
  if (_favorites.size() >= DTF_FAVORITE_MAX) return 0;
  stDTFFAVORITE f;
  setField(f.name, name);
  setField(f.velocity, velocity);
  setField(f.loss1G, loss1G);
  setField(f.loss2G, loss2G);
  _favorites.push_back(f);
  // A 0 from here differs from the full-list 0 above: the favourite is already in memory, so
  // calling again would add it twice.
  return saveLocked(DTF_FAVORITE_FILE);
}

int dtfFavoriteDelete(const char* name, const char* velocity) {
  std::lock_guard<std::mutex> lock(_favoriteLock);
  for (auto it = _favorites.begin(); it != _favorites.end(); ++it) {
    // Both are compared as text, so "0.8" does not match "0.80". A name longer than 39 characters
    // was cut when stored and must be passed in its cut form.
    if (std::strcmp(it->name, name) == 0 && std::strcmp(it->velocity, velocity) == 0) {
      // erase invalidates the iterator, so the function must return here and not continue the
      // loop. If the save then fails, the result is 0 although the record has left the list.
      _favorites.erase(it);
      return saveLocked(DTF_FAVORITE_FILE);
    }
  }
  return 0;
}

int dtfFavoriteSave(const char* path) {
  std::lock_guard<std::mutex> lock(_favoriteLock);
  return saveLocked(path);
}

int dtfFavoriteCount() {
  std::lock_guard<std::mutex> lock(_favoriteLock);
  // The count may be out of date once the lock is released, so a loop over the list relies on
  // dtfFavoriteGet accepting an index past the end.
  return int(_favorites.size());
}

stDTFFAVORITE dtfFavoriteGet(int index) {
  std::lock_guard<std::mutex> lock(_favoriteLock);
  // The sign is tested before the cast, which would turn a negative index into a huge one. The
  // empty record has every field zeroed.
  if (index < 0 || std::size_t(index) >= _favorites.size()) return stDTFFAVORITE{};
  // Returned by value, because a reference could dangle after another thread adds, deletes or
  // reloads.
  return _favorites[std::size_t(index)];
}

bool dtfFavoriteHasName(const char* name) {
  std::lock_guard<std::mutex> lock(_favoriteLock);
  for (const auto& f : _favorites)
    if (std::strcmp(f.name, name) == 0) return true;
  return false;
}
