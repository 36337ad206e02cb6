// The settings record at its byte offsets, its file with the two older
// layouts it migrates, the defaults, the model table and the font slots.
#include "global.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "platform/paths.h"

namespace {

// Keeps one settings record and one runtime flag record in memory and moves the settings to and
// from a byte image with fixed offsets. At start-up systemInit clears the record, loads or
// migrates the file or falls back to defaults, then settles OEM, model and language before the
// font slots are rebuilt from them. Later changes are made in the shared record and reach the file
// only through systemSave, which needs a connected writer. Encode and decode must stay mirror
// images of each other, since both work from the same offset list.
constexpr const char* kSystemFile = "/korvale/system_opt.dat";
constexpr const char* kProcVersion = "/proc/version";

// Byte offsets of the settings file.
enum : std::size_t {
  // These offsets are the file format, so moving one makes existing files unreadable. Blocks can
  // be checked against their neighbours: the menu script starts at 16 and takes 500 bytes, which
  // gives 516 for the error script.
  OFS_SAVED_BACKLIGHT = 0, OFS_BACKLIGHT = 1, OFS_KEY_SOUND = 2, OFS_SLEEPING = 3,
  OFS_SLEEP_TIME = 4, OFS_SINGLE_SWEEP = 8, OFS_LANGUAGE = 12, OFS_MENU_SCRIPT = 16,
  OFS_ERROR_SCRIPT = 516, OFS_FONT_SLOTS = 1016, OFS_SERIAL = 1256, OFS_UPPER = 1356,
  OFS_LOWER = 1360, OFS_RESERVED_1364 = 1364, OFS_SLOW_SETTLING = 1368, OFS_OEM = 1372,
  OFS_REMOTE_SERIAL = 1388, OFS_TRACE_USB = 1389, OFS_TOGGLE = 1390, OFS_RESERVED_1392 = 1392,
  OFS_USER_NAME = 1408, OFS_DATE_FORMAT = 1449, OFS_MODE = 1452, OFS_MIGRATED_B = 1456,
  OFS_GAIN_LOSS_OBJECT = 1460, OFS_HW_CODE = 1464, OFS_DTF_OFFSET = 1468, OFS_RF_FREQ = 1472,
  OFS_RF_LEVEL = 1476, OFS_KEYBOARD_CASE = 1480, OFS_MODEL = 1484, OFS_2041 = 1488,
  // The network block holds 2 sets of 4 texts of 20 bytes, so 1490 + 160 = 1650, where the menu
  // flags begin.
  OFS_NET_MODE = 1489, OFS_NETWORK = 1490, OFS_MENU_FLAGS = 1650, OFS_BIAS_V = 1656,
  OFS_BIAS_V2 = 1660, OFS_BIAS_ON = 1664, OFS_BIAS2_ON = 1665, OFS_TOUCH_CAL = 1676,
};
// Where the older layouts keep what moved.
enum : std::size_t { OLD_OFS_KEYBOARD_CASE = 1449, OLD_OFS_MODEL = 1452, OLD2_OFS_TOUCH_CAL = 1468 };

constexpr int kDefaultBacklight = 50;
constexpr std::uint32_t kDefaultSleepSeconds = 1200;
constexpr int kDefaultBiasVoltage = 12;
constexpr float kDefaultRfFrequency = 1000.0f;
constexpr int kDefaultRfLevel = -25;
constexpr int kDefaultModel = 2;
// Used twice: as the default limits and as the range a model's limits must lie in to be accepted.
constexpr float kLimitLowMHz = 25.0f;
constexpr float kLimitHighMHz = 4000.0f;
// In the order x0, y0, x1, y1. The spans are 645 and 455, so the defaults pass
// touchCalibrationPlausible themselves.
constexpr std::int16_t kDefaultTouchCal[4] = {0, 91, 645, -364};
constexpr int kTouchSpanX = 500;
constexpr int kTouchSpanY = 200;

stSYSTEM _sysParam;
stSTATUS _sysStatus;
SystemFileWriter _fileWriter = nullptr;
SystemModelNotice _modelNotice = nullptr;
// Filled from kModels by systemInit; until then every row has an empty name and zero limits.
stMODEL _modelTable[SYSTEM_MODELS];

// The row index is the model number stored in the file. systemSettleModel relies on the grouping
// 0-2, 3-5, 6 and 7, so rows can't be reordered or inserted freely.
const stMODEL kModels[SYSTEM_MODELS] = {
    {"KV423A", 100.0f, 2700.0f}, {"KV424B", 25.0f, 4000.0f}, {"KV425A", 25.0f, 4000.0f},
    {"ZT423A", 100.0f, 2700.0f}, {"ZT424B", 25.0f, 4000.0f}, {"ZT425A", 25.0f, 4000.0f},
    {"R870", 25.0f, 4000.0f},    {"MX5200C", 25.0f, 4000.0f},
};

struct ScriptPair {
  const char* menu;
  const char* error;
};

// Languages 3 and 4 each stand for two languages, and the OEM decides which: French and German for
// OEM_ZOLT, Chinese and Japanese for the others. Anything outside 0-4 gets the Spanish pair, so
// callers check the range first.
ScriptPair scriptsFor(int language, int oem) {
  switch (language) {
    case 0: return {"/korvale/menu_unicode.scr", "/korvale/error_unicode.scr"};
    case 1: return {"/korvale/menu_unicode_kor.scr", "/korvale/error_unicode_kor.scr"};
    case 2: return {"/korvale/menu_unicode_por.scr", "/korvale/error_unicode_por.scr"};
    case 3:
      if (oem == OEM_ZOLT) return {"/korvale/menu_unicode_fre.scr", "/korvale/error_unicode_fre.scr"};
      return {"/korvale/menu_unicode_china.scr", "/korvale/error_unicode_china.scr"};
    case 4:
      if (oem == OEM_ZOLT) return {"/korvale/menu_unicode_ger.scr", "/korvale/error_unicode_ger.scr"};
      return {"/korvale/menu_unicode_jp.scr", "/korvale/error_unicode_jp.scr"};
    default: return {"/korvale/menu_unicode_spa.scr", "/korvale/error_unicode_spa.scr"};
  }
}

// Cuts a text that is too long and always terminates it: a 41-byte user name keeps at most 40
// characters. n must be at least 1, because n - 1 would wrap at zero.
void copyText(char* dst, std::size_t n, const char* src) {
  std::strncpy(dst, src, n - 1);
  dst[n - 1] = '\0';
}

void resetTouchCalibration(stSYSTEM& s) {
  for (int i = 0; i < 4; ++i) s.touchCal[i] = kDefaultTouchCal[i];
}

// A missing file and an empty one both give 0, which matches no known layout, so systemLoad then
// reports failure.
long fileSize(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    std::printf("[stat] File Error...%s\n\r", path.c_str());
    return 0;
  }
  return long(st.st_size);
}

// Reads up to n bytes of the file into buf (zero-filled); false when nothing could be read.
bool readImage(const std::string& path, std::uint8_t* buf, std::size_t n) {
  // Clearing first gives a short file a defined tail: a 1712-byte file leaves the last 4 bytes of
  // a 1716-byte image at zero.
  std::memset(buf, 0, n);
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const std::size_t got = std::fread(buf, 1, n, f);
  std::fclose(f);
  return got > 0;
}

// Both older layouts share the head of the record with the current one.
void migrateOldLayout(const std::uint8_t* old, bool hasTouchCal) {
  // Builds a current image from the old bytes and decodes it, so the field list exists only in
  // encode and decode. Starting from the encoded record gives the bytes that no step below sets a
  // defined value.
  std::uint8_t image[SYSTEM_FILE_SIZE];
  systemEncode(_sysParam, image);
  std::memcpy(image, old, OFS_USER_NAME + 41);  // bytes 0 .. 1448 coincide
  // The keyboard case and the model sit at other offsets in the old layouts, 1449 and 1452 instead
  // of 1480 and 1484, so the block copy above can't carry them.
  image[OFS_KEYBOARD_CASE] = old[OLD_OFS_KEYBOARD_CASE];
  bytes::putU32(image, OFS_MODEL, bytes::getU32(old, OLD_OFS_MODEL));
  // Without stored values the calibration stays as the record had it. During systemInit that is
  // four zeros, which fail the plausibility test and are replaced by the defaults.
  if (hasTouchCal) std::memcpy(image + OFS_TOUCH_CAL, old + OLD2_OFS_TOUCH_CAL, 8);
  // The head copy brought the old language along; it is reset to English here, and systemInit then
  // picks the matching script paths.
  bytes::putU32(image, OFS_LANGUAGE, 0);
  image[OFS_DATE_FORMAT] = 0;
  bytes::putU32(image, OFS_MODE, 0);
  bytes::putU32(image, OFS_MIGRATED_B, 2);
  bytes::putU32(image, OFS_GAIN_LOSS_OBJECT, OBJECT_POWER);
  bytes::putF32(image, OFS_RF_FREQ, kDefaultRfFrequency);
  bytes::putI32(image, OFS_RF_LEVEL, kDefaultRfLevel);
  image[OFS_2041] = 0;
  image[OFS_NET_MODE] = 0;
  image[OFS_MENU_FLAGS] = 0;
  image[OFS_MENU_FLAGS + 1] = 0;
  // What the old tail holds where the current layout has a gap or the two
  // service settings reads as zero.
  std::memset(image + OFS_DATE_FORMAT + 1, 0, OFS_MODE - OFS_DATE_FORMAT - 1);
  std::memset(image + OFS_HW_CODE, 0, OFS_RF_FREQ - OFS_HW_CODE);
  systemDecode(image, _sysParam);
}

}  // namespace

stSYSTEM* systemGet() { return &_sysParam; }
stSTATUS* statusGet() { return &_sysStatus; }

void systemEncode(const stSYSTEM& s, std::uint8_t* p) {
  using namespace bytes;
  // The last known image goes in first and the fields are laid over it, so bytes in the gaps
  // between fields survive a load and save.
  std::memcpy(p, s.image.data(), SYSTEM_FILE_SIZE);
  p[OFS_SAVED_BACKLIGHT] = s.savedBacklight;
  p[OFS_BACKLIGHT] = s.backlight;
  p[OFS_KEY_SOUND] = s.keySound;
  p[OFS_SLEEPING] = s.sleeping;
  putU32(p, OFS_SLEEP_TIME, s.sleepTime);
  putU32(p, OFS_SINGLE_SWEEP, s.singleSweep);
  putU32(p, OFS_LANGUAGE, s.language);
  putText(p, OFS_MENU_SCRIPT, s.menuScript, sizeof s.menuScript);
  putText(p, OFS_ERROR_SCRIPT, s.errorScript, sizeof s.errorScript);
  // Language is the outer index: language 2, slot 3 lies at 1016 + 4 * 23 = 1108. The 60 entries
  // end at 1256, where the serial number starts.
  for (int l = 0; l < SYSTEM_FONT_LANGUAGES; ++l)
    for (int k = 0; k < SYSTEM_FONT_SLOTS; ++k)
      putI32(p, OFS_FONT_SLOTS + 4 * (l * SYSTEM_FONT_SLOTS + k), s.fontSlot[l][k]);
  putText(p, OFS_SERIAL, s.serialNumber, sizeof s.serialNumber);
  putF32(p, OFS_UPPER, s.upperLimit);
  putF32(p, OFS_LOWER, s.lowerLimit);
  putU32(p, OFS_RESERVED_1364, s.reserved1364);
  putU32(p, OFS_SLOW_SETTLING, s.slowBandSettling);
  putU32(p, OFS_OEM, s.oem);
  p[OFS_REMOTE_SERIAL] = s.remoteSerialMode;
  p[OFS_TRACE_USB] = s.traceStorageUsb;
  p[OFS_TOGGLE] = s.toggleFlag;
  for (int i = 0; i < 4; ++i) putU32(p, OFS_RESERVED_1392 + 4 * i, s.reserved1392[i]);
  putText(p, OFS_USER_NAME, s.userName, sizeof s.userName);
  p[OFS_DATE_FORMAT] = s.dateFormat;
  putU32(p, OFS_MODE, s.measurementMode);
  putU32(p, OFS_MIGRATED_B, s.migratedB);
  putU32(p, OFS_GAIN_LOSS_OBJECT, s.gainLossObject);
  putU32(p, OFS_HW_CODE, s.hardwareCode);
  putF32(p, OFS_DTF_OFFSET, s.dtfOffset);
  putF32(p, OFS_RF_FREQ, s.rfSourceFrequency);
  putI32(p, OFS_RF_LEVEL, s.rfSourceLevel);
  p[OFS_KEYBOARD_CASE] = s.keyboardCase;
  putI32(p, OFS_MODEL, s.model);
  p[OFS_2041] = s.setting2041;
  p[OFS_NET_MODE] = s.networkMode;
  putText(p, OFS_NETWORK, &s.network[0][0][0], sizeof s.network);
  std::memcpy(p + OFS_MENU_FLAGS, s.menuFlags, 4);
  putI32(p, OFS_BIAS_V, s.biasVoltage);
  putI32(p, OFS_BIAS_V2, s.biasVoltage2);
  p[OFS_BIAS_ON] = s.biasTeeOn;
  p[OFS_BIAS2_ON] = s.biasTee2On;
  for (int i = 0; i < 4; ++i) putI16(p, OFS_TOUCH_CAL + 2 * i, s.touchCal[i]);
}

void systemDecode(const std::uint8_t* p, stSYSTEM& s) {
  using namespace bytes;
  // Keeps the whole image, gaps included, as the base for the next systemEncode. The values are
  // taken as they are; range checks follow in systemInit.
  std::memcpy(s.image.data(), p, SYSTEM_FILE_SIZE);
  s.savedBacklight = p[OFS_SAVED_BACKLIGHT];
  s.backlight = p[OFS_BACKLIGHT];
  s.keySound = p[OFS_KEY_SOUND];
  s.sleeping = p[OFS_SLEEPING];
  s.sleepTime = getU32(p, OFS_SLEEP_TIME);
  s.singleSweep = getU32(p, OFS_SINGLE_SWEEP);
  s.language = getU32(p, OFS_LANGUAGE);
  getText(p, OFS_MENU_SCRIPT, s.menuScript, sizeof s.menuScript);
  getText(p, OFS_ERROR_SCRIPT, s.errorScript, sizeof s.errorScript);
  for (int l = 0; l < SYSTEM_FONT_LANGUAGES; ++l)
    for (int k = 0; k < SYSTEM_FONT_SLOTS; ++k)
      s.fontSlot[l][k] = getI32(p, OFS_FONT_SLOTS + 4 * (l * SYSTEM_FONT_SLOTS + k));
  getText(p, OFS_SERIAL, s.serialNumber, sizeof s.serialNumber);
  s.upperLimit = getF32(p, OFS_UPPER);
  s.lowerLimit = getF32(p, OFS_LOWER);
  s.reserved1364 = getU32(p, OFS_RESERVED_1364);
  s.slowBandSettling = getU32(p, OFS_SLOW_SETTLING);
  s.oem = getU32(p, OFS_OEM);
  s.remoteSerialMode = p[OFS_REMOTE_SERIAL];
  s.traceStorageUsb = p[OFS_TRACE_USB];
  s.toggleFlag = p[OFS_TOGGLE];
  for (int i = 0; i < 4; ++i) s.reserved1392[i] = getU32(p, OFS_RESERVED_1392 + 4 * i);
  getText(p, OFS_USER_NAME, s.userName, sizeof s.userName);
  s.dateFormat = p[OFS_DATE_FORMAT];
  s.measurementMode = getU32(p, OFS_MODE);
  s.migratedB = getU32(p, OFS_MIGRATED_B);
  s.gainLossObject = getU32(p, OFS_GAIN_LOSS_OBJECT);
  s.hardwareCode = getU32(p, OFS_HW_CODE);
  s.dtfOffset = getF32(p, OFS_DTF_OFFSET);
  s.rfSourceFrequency = getF32(p, OFS_RF_FREQ);
  s.rfSourceLevel = getI32(p, OFS_RF_LEVEL);
  s.keyboardCase = p[OFS_KEYBOARD_CASE];
  s.model = getI32(p, OFS_MODEL);
  s.setting2041 = p[OFS_2041];
  s.networkMode = p[OFS_NET_MODE];
  // Each text has its own 20-byte cell: set 1, entry 2 is read from 1490 + 20 * 6 = 1610.
  for (int set = 0; set < 2; ++set)
    for (int k = 0; k < 4; ++k)
      getText(p, OFS_NETWORK + 20 * (4 * set + k), s.network[set][k], 20);
  std::memcpy(s.menuFlags, p + OFS_MENU_FLAGS, 4);
  s.biasVoltage = getI32(p, OFS_BIAS_V);
  s.biasVoltage2 = getI32(p, OFS_BIAS_V2);
  s.biasTeeOn = p[OFS_BIAS_ON];
  s.biasTee2On = p[OFS_BIAS2_ON];
  for (int i = 0; i < 4; ++i) s.touchCal[i] = getI16(p, OFS_TOUCH_CAL + 2 * i);
}

// The file carries no version that is checked here, so its size alone selects the layout. Returns
// 1 when the record was filled and 0 when it was left untouched.
int systemLoad() {
  const std::string path = platform::path(kSystemFile);
  const long size = fileSize(path);
  std::printf("sizeof(stSYSTEM) = %d\n\r", int(SYSTEM_FILE_SIZE));
  std::printf("sizeof(stOldSYSTEM) = %d\n\r", int(OLD_SYSTEM_FILE_SIZE));
  std::printf("sizeof(stOldSYSTEM2) = %d\n\r", int(OLD_SYSTEM2_FILE_SIZE));
  std::printf("sizeCUR = %d\n\r", int(size));

  std::uint8_t image[SYSTEM_FILE_SIZE];
  // Sizes 4 bytes above or below the nominal one count as the same layout: of 1720 bytes the first
  // 1716 are read, and 1712 bytes are padded with zeros.
  if (size == 1716 || size == 1720 || size == 1712) {
    if (!readImage(path, image, SYSTEM_FILE_SIZE)) return 0;
    systemDecode(image, _sysParam);
    return 1;
  }
  if (size == 1516 || size == 1520 || size == 1512) {
    if (!readImage(path, image, OLD_SYSTEM2_FILE_SIZE)) {
      std::printf("stOldSYSTEM2 File Load Error...\n\r");
      return 0;
    }
    migrateOldLayout(image, true);
    return 1;
  }
  // The oldest layout ends with its model number, 1452 + 4 = 1456, and has no touch calibration to
  // carry over.
  if (size == 1456) {
    if (!readImage(path, image, OLD_SYSTEM_FILE_SIZE)) {
      std::printf("stOldSYSTEM File Load Error...\n\r");
      return 0;
    }
    migrateOldLayout(image, false);
    return 1;
  }
  return 0;
}

void systemSetFileWriter(SystemFileWriter writer) { _fileWriter = writer; }
void systemSetModelNotice(SystemModelNotice notice) { _modelNotice = notice; }

int systemSave() {
  std::uint8_t image[SYSTEM_FILE_SIZE];
  systemEncode(_sysParam, image);
  // The writer gets the instrument path without platform::path applied, unlike the reading side.
  // With no writer connected the result is -1.
  const int result = _fileWriter ? _fileWriter(kSystemFile, image, SYSTEM_FILE_SIZE) : -1;
  // Only a result of 1 counts as written. After any other result the image stays at what was last
  // read or written, while the record keeps its changed fields.
  if (result == 1) std::memcpy(_sysParam.image.data(), image, SYSTEM_FILE_SIZE);
  return result;
}

// Sets only the fields listed here. Others, such as keySound and remoteSerialMode, keep what
// systemInit gave them before the load.
void systemApplyDefaults() {
  stSYSTEM& s = _sysParam;
  s.backlight = kDefaultBacklight;
  s.sleepTime = kDefaultSleepSeconds;
  copyText(s.userName, sizeof s.userName, "CUSTOM");
  systemSetLanguage(LANG_ENGLISH);
  resetTouchCalibration(s);
  s.biasTeeOn = 0;
  s.biasVoltage = kDefaultBiasVoltage;
  s.biasVoltage2 = kDefaultBiasVoltage;
  s.rfSourceFrequency = kDefaultRfFrequency;
  s.rfSourceLevel = kDefaultRfLevel;
  s.model = kDefaultModel;
  s.lowerLimit = kLimitLowMHz;
  s.upperLimit = kLimitHighMHz;
  for (int set = 0; set < 2; ++set)
    for (int k = 0; k < 4; ++k) copyText(s.network[set][k], 20, "0.0.0.0");
}

// Resets field by field because the atomics make stSTATUS non-assignable as a whole. A new flag
// has to be added here as well to be cleared at start.
void statusReset() {
  stSTATUS& st = _sysStatus;
  st.serviceMode = 0;
  st.textCommandMode = 0;
  st.keySuppressOnce = 0;
  st.smithView = 0;
  st.smithMarkerOn = 0;
  st.smithMarkerPoint = 0;
  st.smithMarkerMHz = 0;
  st.measurementPause = 0;
  st.debugPath = 0;
  st.att2Setting = 0;
  st.newKernel = 0;
  st.biasSensePresent = 0;
  st.biasTeeVolts = 0;
  st.biasTeeVoltageCode = st.biasTeeCurrentCode = st.biasTeeRawMilliamps = 0;
  st.biasTeeMilliamps = 0;
  st.systemPageOn = 0;
  st.openSourceNotice = 0;
  // -1 means no reading, since 0 would be a valid charge.
  st.batteryCharge = -1;
  st.recallView = 0;
  st.listCursor = 0;
  st.savedReflView = 0;
  st.bandMarkerFlags = 0;
}

// An out-of-range number returns -1 and changes nothing. The script paths depend on the record's
// OEM, so that must be set before this call.
int systemSetLanguage(int n) {
  if (n < 0 || n > 5) return -1;
  std::printf("language %d\r\n", n);
  const ScriptPair p = scriptsFor(n, int(_sysParam.oem));
  copyText(_sysParam.menuScript, sizeof _sysParam.menuScript, p.menu);
  copyText(_sysParam.errorScript, sizeof _sysParam.errorScript, p.error);
  _sysParam.language = std::uint32_t(n);
  return 1;
}

void systemRebuildFontSlots() {
  static const int kRows[][7] = {
      {0, 1, 2, 3, 4, 7, 8},    // English
      {0, 1, 2, 6, 4, 7, 8},    // Korean
      {0, 1, 2, 13, 17, 7, 8},  // Portuguese, French, German, Spanish
      {5, 1, 2, 3, 4, 7, 8},    // Chinese
      {21, 1, 2, 21, 22, 7, 8}, // Japanese
  };
  const bool zolt = _sysParam.oem == OEM_ZOLT;
  // Maps each language to a row of kRows. With OEM_ZOLT languages 3 and 4 are French and German
  // and share the row of Portuguese; otherwise they take the Chinese and Japanese rows.
  const int rowFor[SYSTEM_FONT_LANGUAGES] = {0, 1, 2, zolt ? 2 : 3, zolt ? 2 : 4, 2};
  for (int l = 0; l < SYSTEM_FONT_LANGUAGES; ++l) {
    // The rows define 7 slots; slots 7-9 are filled with 0.
    for (int k = 0; k < SYSTEM_FONT_SLOTS; ++k) _sysParam.fontSlot[l][k] = k < 7 ? kRows[rowFor[l]][k] : 0;
  }
}

void systemSettleModel() {
  stSYSTEM& s = _sysParam;
  // First the OEM limits the model: OEM_ZOLT with model 1 becomes model 5, and OEM_OWN with model
  // 6 becomes model 2. An unknown OEM is treated as OEM_OWN.
  switch (s.oem) {
    case OEM_OWN: if (s.model > 2) s.model = 2; break;
    case OEM_ULMA: s.model = 7; break;
    case OEM_HVI: s.model = 6; break;
    case OEM_ZOLT: if (s.model < 3 || s.model > 5) s.model = 5; break;
    default:
      s.oem = OEM_OWN;
      if (s.model > 2) s.model = 2;
  }
  std::printf("_sysParam.model = %d,initGetOEM = %d\n\r", int(s.model), int(s.oem));
  // Then the model fixes the OEM and the languages allowed: models 0-5 accept languages 0-5, model
  // 6 only English, model 7 only 0 and 3. A refused language falls back to English.
  if (s.model >= 0 && s.model <= 2) {
    s.oem = OEM_OWN;
    if (s.language > 5) s.language = 0;
  } else if (s.model >= 3 && s.model <= 5) {
    s.oem = OEM_ZOLT;
    if (s.language > 5) s.language = 0;
  } else if (s.model == 6) {
    s.oem = OEM_HVI;
    s.language = 0;
  } else if (s.model == 7) {
    s.oem = OEM_ULMA;
    if (s.language != 0 && s.language != 3) s.language = 0;
  }
}

void systemApplyModelLimits() {
  const stMODEL& row = systemModelRow(_sysParam.model);
  if (_modelNotice) _modelNotice(row.name);
  // Each limit is checked on its own. The empty row of an unknown model has zero limits, which
  // fail both tests, so the limits already set stay.
  if (row.lowerMHz >= kLimitLowMHz && row.lowerMHz <= kLimitHighMHz) _sysParam.lowerLimit = row.lowerMHz;
  if (row.upperMHz >= kLimitLowMHz && row.upperMHz <= kLimitHighMHz) _sysParam.upperLimit = row.upperMHz;
}

int systemInit() {
  stSYSTEM& s = _sysParam;
  s = stSYSTEM{};
  // These values matter only when no file is loaded, because systemDecode overwrites them.
  s.remoteSerialMode = 1;
  s.reserved1364 = 0;
  s.keySound = 1;
  for (int m = 0; m < SYSTEM_MODELS; ++m) _modelTable[m] = kModels[m];

  if (systemLoad() == 0) {
    std::printf("Abnormal System File...\n\r");
    systemApplyDefaults();
  } else {
    std::printf("Normal System File...\n\r");
    // Rewrites the script paths from language and OEM instead of keeping the file's. A language
    // outside 0-5 is refused here and corrected after systemSettleModel.
    systemSetLanguage(int(s.language));
    // Zero counts as not set, which is what a migrated older file yields for both voltages, and
    // becomes 12.
    if (s.biasVoltage == 0) s.biasVoltage = kDefaultBiasVoltage;
    if (s.biasVoltage2 == 0) s.biasVoltage2 = kDefaultBiasVoltage;
    if (!touchCalibrationPlausible(s.touchCal[0], s.touchCal[1], s.touchCal[2], s.touchCal[3]))
      resetTouchCalibration(s);
  }
  // Must come before the kernel test, since it clears newKernel.
  statusReset();
  char version[1001] = {};
  if (std::FILE* f = std::fopen(platform::path(kProcVersion).c_str(), "r")) {
    // At most 1000 bytes are read into 1001, which leaves room for the terminator. If the file
    // can't be opened the text stays empty and the kernel counts as new.
    version[std::fread(version, 1, 1000, f)] = '\0';
    std::fclose(f);
  }
  const bool oldKernel = std::strstr(version, "2.6.18.1") || std::strstr(version, "2.6.18.2") ||
                         std::strstr(version, "2.6.18.3");
  _sysStatus.newKernel = oldKernel ? 0 : 1;

  const std::uint32_t languageBefore = s.language;
  systemSettleModel();
  // The scripts follow the settled language: a file's out-of-range language
  // would otherwise keep script paths no language has.
  if (s.language != languageBefore || s.menuScript[0] == '\0') systemSetLanguage(int(s.language));
  // Comes after settling because the rows depend on the final OEM; font slots read from the file
  // are replaced.
  systemRebuildFontSlots();
  return 1;
}

int systemGetLanguage() { return int(_sysParam.language); }
int systemGetOEM() { return int(_sysParam.oem); }
// Stores the number only. Model, script paths and font slots still follow the former OEM until
// their own functions run again.
void systemSetOEM(int oem) { _sysParam.oem = std::uint32_t(oem); }
int systemGetModel() { return _sysParam.model; }

// Never fails: a number outside 0-7 gets an empty row, so callers can use the name and limits
// without a check.
const stMODEL& systemModelRow(int model) {
  static const stMODEL none{"", 0.0f, 0.0f};
  return (model >= 0 && model < SYSTEM_MODELS) ? _modelTable[model] : none;
}

void systemGetModelName(char* out, std::size_t n) { copyText(out, n, systemModelRow(_sysParam.model).name); }

int systemGetFont(int slot) {
  const int lang = (_sysParam.language <= 5) ? int(_sysParam.language) : 0;
  if (slot < 0 || slot >= SYSTEM_FONT_SLOTS) return 0;
  // In Korean and Chinese, slot 3 uses the font of slot 0: Chinese gets 5 instead of the 3 in its
  // row. French shares the number 3 with Chinese, so the OEM is tested too.
  if (slot == 3) {
    const bool korean = lang == LANG_KOREAN;
    const bool chinese = lang == LANG_CHINESE_FRENCH && _sysParam.oem != OEM_ZOLT;
    if (korean || chinese) return _sysParam.fontSlot[lang][0];
  }
  return _sysParam.fontSlot[lang][slot];
}

// Whole minutes, rounded down: 1200 seconds give 20, 90 seconds give 1.
int systemGetSleepMinutes() { return int(_sysParam.sleepTime / 60); }

int systemSetSleepMinutes(int minutes) {
  // Accepts 0-200 minutes, at most 12000 seconds; 0 means never. A refused value leaves the old
  // time in place.
  if (minutes < 0 || minutes >= 201) return 0;
  _sysParam.sleepTime = std::uint32_t(minutes) * 60;
  return 1;
}

// The level picks a band, not a proportional code: the default 50 falls in 40-59 and gives 12, and
// everything from 80 to 100 gives 33.
int systemBacklightCode(int level) {
  if (level < 1 || level > 100) return -1;
  if (level < 20) return 6;
  if (level < 25) return 7;
  if (level < 30) return 8;
  if (level < 40) return 10;
  if (level < 60) return 12;
  if (level < 80) return 14;
  return 33;
}

bool touchCalibrationPlausible(int x0, int y0, int x1, int y1) {
  // Absolute differences let an axis run in either direction, but both axes must reach their
  // minimum span: x values 100 and 550 differ by 450 and are refused.
  return std::abs(x0 - x1) >= kTouchSpanX && std::abs(y0 - y1) >= kTouchSpanY;
}
