// The power meter: its settings record, the sensor models, the legacy
// sensor's detector conversion and calibration tables, the reply handling of
// the sensor chain, and the menu items that show the settings.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "display/ui.h"

enum { PM_KIND_PEAK = 0, PM_KIND_AVERAGE = 1, PM_KIND_REPORTING = 3 };
enum { PM_MODE_AVERAGE = 0, PM_MODE_PEAK = 1, PM_MODE_VSWR = 2, PM_MODE_REVERSE = 3 };
enum { PM_REF_ABSOLUTE = 0, PM_REF_RELATIVE = 1 };
// pmSensorParse results.
enum { PM_PARSE_NONE = 0, PM_PARSE_HANDLED = 1, PM_PARSE_CAL_DONE = 16 };
// pmSetFrequency's result for a model the table does not know.
constexpr int PM_UNKNOWN_MODEL = 9;
// Detector table rows per band of the peak and the average kind.
constexpr int PM_PEAK_ROWS = 34, PM_AVERAGE_ROWS = 21;

constexpr int PM_CAL_RESPONSES = 800;     // 5 MHz grid from 20 MHz
constexpr int PM_CAL_DETECTOR = 1360;     // bands x rows
constexpr std::size_t PM_CAL_DECODED = 2 * (PM_CAL_RESPONSES + PM_CAL_DETECTOR);
constexpr std::size_t PM_DOWNLOAD_BYTES = 6400;
constexpr const char* PM_TEMP_CAL_FILE = "/korvale/save/rfpower_temp_cal.dat";

struct stPM {
  std::uint8_t kind;
  std::uint8_t spare;
  std::uint8_t failure;
  std::uint8_t calLoaded;
  float frequency;    // MHz
  float extOffset;    // dB
  float zeroOffset;   // dB
  std::uint32_t rowsPerBand;
  std::uint16_t detector;
  float power;        // dBm
  std::int16_t model;
  std::uint32_t refMode;
  float reference;    // dBm
  float scaleMax, scaleMin;
  std::uint16_t limitOn;
  float upperLimit, lowerLimit;
  std::uint32_t displayMode;
  stSCREENOBJ gauge;
};

stPM* pmGet();

// Menu items are the menu layer's: it connects these at start-up.
struct stPMMENUHOOKS {
  void (*showText)(int itemId, const char* text);    // the item's value text
  void (*showChoice)(int itemId, int index);         // the choice of a toggle
  void (*changeKind)(int itemId, int kind);          // the item's kind (its number of choices)
};
void pmSetMenuHooks(const stPMMENUHOOKS& hooks);

int pmInit();
// Frees the gauge picture (teardown).
void pmRelease();
void pmRefreshMenu();

// Sensor model table.
struct stPMMODEL {
  int model;
  const char* own;
  const char* zolt;
  const char* ulma;
  bool directional;
  float lowMHz, highMHz;
};
// The row of a model, nullptr for one the table does not know.
const stPMMODEL* pmModelRow(int model);
// Frequency range of the model (model 0 by its kind); false for an unknown model.
bool pmModelRange(int model, int kind, float& lowMHz, float& highMHz);
// Display modes the model offers (4, 2 or 1).
int pmModeCount(int model);
std::string pmModelText(int model, int oem);
std::string pmTypeText(int model);

void pmSetModel(int model);
int pmSetFrequency(float mhz);
int pmSetExtOffset(float db);
void pmSetKind(int kind);
void pmSetZeroOffset(std::int16_t raw);
void pmSetPower(std::int32_t raw);
void pmSetDetector(std::uint16_t value);

// Legacy sensor tables.
int pmLoadCorrections();
int pmLoadDetectorCal(std::size_t size);
double pmDetectorToDbm(double mhz, unsigned detector);

// The sensor chain.
int pmSensorParse();
void pmRequestPower();
// Starts a measurement period: identification, then the request chain.
void pmStartMeasuring();
// A new reading after a settings change: the chain starts over, except for a
// legacy sensor already identified with its tables loaded.
void pmRestartReading();
// Legacy reading: 1 with a detector value, 0 on timeout.
int pmSensorReadLegacy();
// Converts the last detector value into the power (the legacy display pass).
void pmConvertLegacy();
// The legacy sensor is read by the display pass: its model is known and its tables loaded.
bool pmLegacyPass();
// Per pass in the power meter: replies, stalls, the USB sensor's presence.
void pmService();

// What the display shows.
bool pmHasValue();
double pmShownValue();    // dBm, dB in relative mode, or the VSWR
double pmVswr();
double pmMaxSeen();
double pmMinSeen();
bool pmNoSensor();
// Counts a pass with the failure flag set (0 without it); the count so far.
int pmFailureCount();
void pmHoldFailureCount(int count);
int pmSerial();
// The power in watts line of absolute mode ("Abs. Value : ...").
std::string pmWattText(double dbm, bool hasValue);
std::string pmValueText();

int pmDraw();
// The guide and failure pictures (pmRelease frees them with the gauge).
void pmFreePictures();
