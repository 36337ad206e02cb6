// System parameters: the persisted settings record stSYSTEM and its file,
// the runtime flag record stSTATUS, the model and font tables.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Measurement modes (the "object" on screen).
enum {
  OBJECT_VSWR = 0,
  OBJECT_DTF = 1,
  OBJECT_CABLE = 2,
  OBJECT_POWER = 3,
  OBJECT_ILOSS = 8,
  OBJECT_IGAIN = 9,
  OBJECT_RFSOURCE = 10,
};

enum { LANG_ENGLISH = 0, LANG_KOREAN = 1, LANG_PORTUGUESE = 2, LANG_CHINESE_FRENCH = 3,
       LANG_JAPANESE_GERMAN = 4, LANG_SPANISH = 5 };
enum { OEM_OWN = 0, OEM_ULMA = 1, OEM_HVI = 2, OEM_ZOLT = 3 };

// The analyzer application's version (information page, trace files).
constexpr float APP_VERSION = 3.101f;

constexpr int SYSTEM_FONT_LANGUAGES = 6;
constexpr int SYSTEM_FONT_SLOTS = 10;
constexpr int SYSTEM_MODELS = 8;

// Settings that survive a power cycle. The file "/korvale/system_opt.dat" is
// this record as a 1716-byte little-endian image (systemEncode/systemDecode).
struct stSYSTEM {
  std::uint8_t savedBacklight;
  std::uint8_t backlight;
  std::uint8_t keySound;
  std::uint8_t sleeping;
  std::uint32_t sleepTime;  // seconds, 0 = never
  std::uint32_t singleSweep;
  std::uint32_t language;
  char menuScript[500];
  char errorScript[500];
  std::int32_t fontSlot[SYSTEM_FONT_LANGUAGES][SYSTEM_FONT_SLOTS];
  char serialNumber[100];
  float upperLimit;  // MHz
  float lowerLimit;  // MHz
  std::uint32_t reserved1364;
  std::uint32_t slowBandSettling;
  std::uint32_t oem;
  std::uint8_t remoteSerialMode;
  std::uint8_t traceStorageUsb;
  std::uint8_t toggleFlag;
  std::uint32_t reserved1392[4];
  char userName[41];
  std::uint8_t dateFormat;
  std::uint32_t measurementMode;
  std::uint32_t migratedB;
  std::uint32_t gainLossObject;
  // Two service settings kept in reserved bytes of the layout (1464, 1468):
  // zero in older files and on defaults.
  std::uint32_t hardwareCode;  // item 10022
  float dtfOffset;             // item 12101
  float rfSourceFrequency;  // MHz
  std::int32_t rfSourceLevel;  // dBm
  std::uint8_t keyboardCase;
  std::int32_t model;
  std::uint8_t setting2041;
  std::uint8_t networkMode;
  char network[2][4][20];
  std::uint8_t menuFlags[4];
  std::int32_t biasVoltage;
  std::int32_t biasVoltage2;
  std::uint8_t biasTeeOn;
  std::uint8_t biasTee2On;
  std::int16_t touchCal[4];  // x0, y0, x1, y1
  // The image last read or written: reserved gaps between the fields keep their bytes.
  std::array<std::uint8_t, 1716> image;
};

constexpr std::size_t SYSTEM_FILE_SIZE = 1716;
constexpr std::size_t OLD_SYSTEM_FILE_SIZE = 1456;
constexpr std::size_t OLD_SYSTEM2_FILE_SIZE = 1516;

// Runtime flags, cleared at every start and never stored. Flags that other
// threads read are atomics.
struct stSTATUS {
  std::atomic<std::uint32_t> serviceMode{0};
  std::atomic<std::uint32_t> textCommandMode{0};
  std::uint32_t keySuppressOnce = 0;
  std::atomic<std::uint32_t> smithView{0};  // read by the DTF worker
  std::uint32_t smithMarkerOn = 0;
  std::int32_t smithMarkerPoint = 0;
  float smithMarkerMHz = 0;
  std::uint32_t measurementPause = 0;
  std::uint32_t debugPath = 0;
  std::int8_t att2Setting = 0;  // the insertion-gain menu's attenuator-2 choice
  std::atomic<std::uint32_t> newKernel{0};
  std::uint32_t biasSensePresent = 0;
  float biasTeeVolts = 0;
  std::int32_t biasTeeMilliamps = 0;
  std::int32_t biasTeeVoltageCode = 0;   // averaged ADC codes behind the two values
  std::int32_t biasTeeCurrentCode = 0;
  std::int32_t biasTeeRawMilliamps = 0;  // before the floor of small currents
  std::uint32_t systemPageOn = 0;      // the system information page replaces the trace
  std::uint32_t openSourceNotice = 0;  // the open-source notice replaces the trace
  std::int32_t batteryCharge = -1;     // percent of the last reading; -1 without a gauge
  std::uint32_t recallView = 0;        // a recalled trace is shown instead of the live one
  std::int32_t listCursor = 0;         // cursor state of the list boxes
  std::int32_t savedReflView = 0;      // reflection view kept while the gain/loss selection is open
  std::uint32_t bandMarkerFlags = 0;   // band markers switched on
};

// The model table row: name, lower and upper frequency limit in MHz.
struct stMODEL {
  char name[20];
  float lowerMHz;
  float upperMHz;
};

stSYSTEM* systemGet();
stSTATUS* statusGet();

void systemEncode(const stSYSTEM& sys, std::uint8_t* image);
void systemDecode(const std::uint8_t* image, stSYSTEM& sys);

int systemInit();
int systemLoad();
int systemSave();
// Zeroes the record and applies the factory defaults of every setting.
void systemApplyDefaults();
// Clears stSTATUS and sets its start values.
void statusReset();
int systemSetLanguage(int n);
void systemRebuildFontSlots();
// Settles OEM, model and language against each other.
void systemSettleModel();
// Copies the model's limits into stSYSTEM when they lie within 25-4000 MHz.
void systemApplyModelLimits();

int systemGetLanguage();
int systemGetOEM();
void systemSetOEM(int oem);
int systemGetModel();
const stMODEL& systemModelRow(int model);
void systemGetModelName(char* out, std::size_t n);
// Font of text slot k (0-6) for the current language.
int systemGetFont(int slot);
int systemGetSleepMinutes();
int systemSetSleepMinutes(int minutes);

// Whether a touch calibration (x0, y0, x1, y1) spans enough of the panel to
// be used: start-up and the calibration screen both apply it.
bool touchCalibrationPlausible(int x0, int y0, int x1, int y1);
// Hardware code of a backlight level 1-100; -1 when refused.
int systemBacklightCode(int level);

// Upward needs of the settings record; the app connects them at start-up.
// How the settings file reaches flash (the storage's flash writer); without
// one, systemSave fails with -1.
using SystemFileWriter = int (*)(const char* instrumentPath, const void* data, std::size_t size);
void systemSetFileWriter(SystemFileWriter writer);
// Told the model's name whenever systemApplyModelLimits runs (a menu item shows it).
using SystemModelNotice = void (*)(const char* modelName);
void systemSetModelNotice(SystemModelNotice notice);
