// Sweep plan and acquisition, reflection quantities, one-port calibration and
// the two-port correction: the sweep context stVSWR.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/complex.h"

constexpr int VSWR_MAX_POINTS = 1001;
constexpr int VSWR_DEFAULT_POINTS = 251;
constexpr int VSWR_BATCH = 40;
constexpr int CAL_SLOTS = 17;
constexpr int CAL_ENTRIES = 1002;
constexpr int CAL_POINTS = 1001;
constexpr float NO_REFERENCE_IM = -99.99f;
constexpr float NO_REFERENCE_LIMIT = -99.9f;
constexpr int CAL_NO_REFERENCE = -99;
// Added to the squared magnitude of every complex divisor of the measurement.
constexpr double VSWR_DIVISOR_GUARD = 1.2e-63;

// Calibration slots: reflection standards, then the insertion-gain and insertion-loss sets.
enum {
  CAL_OPEN = 0, CAL_SHORT = 1, CAL_LOAD = 2,
  CAL_G_OPEN1 = 3, CAL_G_OPEN2 = 4, CAL_G_SHORT1 = 5, CAL_G_SHORT2 = 6, CAL_G_LOAD1 = 7,
  CAL_G_LOAD2 = 8, CAL_G_THRU = 9,
  CAL_L_OPEN1 = 10, CAL_L_OPEN2 = 11, CAL_L_SHORT1 = 12, CAL_L_SHORT2 = 13, CAL_L_LOAD1 = 14,
  CAL_L_LOAD2 = 15, CAL_L_THRU = 16,
};
// Which cal valid flag; also the index of the family of the limit test.
enum { CAL_SET_REFLECTION = 0, CAL_SET_GAIN = 1, CAL_SET_LOSS = 2 };
enum { STD_OPEN = 0, STD_SHORT = 1, STD_LOAD = 2, STD_THRU = 3 };
// Views (scale types).
enum { VIEW_VSWR = 0, VIEW_RL = 1, VIEW_BOTH = 2, VIEW_PHASE = 3, VIEW_AMPL = 4,
       VIEW_CABLE = 5, VIEW_GAIN = 6, VIEW_LOSS = 7 };
// All-band table kinds.
enum { ALLBAND_OPEN = 0, ALLBAND_SHORT = 1, ALLBAND_LOAD = 2, ALLBAND_THRU = 9 };
constexpr int ALLBAND_ENTRIES = 40000;
constexpr int ALLBAND_RECORDS = 39750;  // 25 MHz up to 4000 MHz in 100 kHz steps
// Setter results.
constexpr int VSWR_OFF_GRID = 0x10;
// Calibration state shown to the user.
enum { CAL_STATE_OFF = 0, CAL_STATE_ON = 1, CAL_STATE_OFF_T = 2 };

constexpr int VSWR_LABEL = 32;

// Frequency grid of a calibration: the sweep at calibration time.
struct stCALGRID {
  std::uint32_t start;
  std::uint32_t stop;
  std::uint32_t step;  // (stop - start) / 1000
  char range[VSWR_LABEL];
  char date[VSWR_LABEL];
};

// A vertical scale of the chart: top, bottom and range (= top - bottom).
struct stSCALE {
  float top, bottom, range;
};

struct stVSWR {
  std::uint8_t calValid[3];      // reflection, insertion gain, insertion loss
  std::uint8_t calTemperatureOk;
  std::uint8_t standardDone[4];  // open, short, load, thru
  stCALGRID reflGrid;
  stCALGRID twoPortGrid;
  std::uint8_t limitOn[4];
  std::int32_t points;
  std::uint32_t start, stop, centre, span, step;  // Hz
  char startLabel[VSWR_LABEL], stopLabel[VSWR_LABEL], centreLabel[VSWR_LABEL],
      spanLabel[VSWR_LABEL], pointsLabel[VSWR_LABEL], sweepTimeLabel[VSWR_LABEL];
  float sweepTime;  // units of 10 ms
  std::int32_t view;
  std::int32_t pointsMeasured;
  // Read by the DTF worker while the main thread sweeps.
  std::atomic<std::int32_t> currentPoint;
  cplx corrected[VSWR_MAX_POINTS];
  float vswr[VSWR_MAX_POINTS];
  float returnLoss[VSWR_MAX_POINTS];  // signed transmission in dB in the two-port modes
  float cableLoss[VSWR_MAX_POINTS];
  std::atomic<std::uint32_t> twoPortSwitch;
  std::int32_t mode;  // copy of the measurement mode
  // Calibration.
  cplx cal[CAL_SLOTS][CAL_ENTRIES];
  float calTemperature;
  float gainAtCal;
  std::uint8_t dateFormatAtCal;
  std::uint8_t debugPath;
  float average[8];  // mean of the displayed array per view, for the information panel
  stSCALE scale[8];   // per view
  // Limit levels of views 0, 1, 5, 6 and 7 (VSWR, dB) and the fail mark of
  // every point (VSWR_FAIL / VSWR_PASS) while limit testing is on.
  float limitVswr, limitRl, limitCable, limitGain, limitLoss;
  // Lower limits of the same views, on the good side of the level (a VSWR
  // floor is a return-loss ceiling); at the end of the view's range: none.
  float lowerVswr, lowerRl, lowerCable, lowerGain, lowerLoss;
  std::int16_t failMark[VSWR_MAX_POINTS];
};
constexpr std::int16_t VSWR_FAIL = 0, VSWR_PASS = -10000;

extern stVSWR* pVSWR;
stVSWR* vswrGet();

// Insertion loss or insertion gain: the modes that look through port 2.
bool vswrTwoPortMode();

// Sweep frequency limits in MHz.
void vswrSetFreqLimits(float lowerMHz, float upperMHz);
float vswrGetLowerLimit();
float vswrGetUpperLimit();

int vswrInit();
// What the frequency entries need from the menus; the app connects them at
// start-up. The access codes open their menu through openMenu (false when
// the tree has no such menu); a start entry may reach the stop frequency
// only while selectedItem is the start item.
struct stVSWRMENUHOOKS {
  int (*selectedItem)();
  bool (*openMenu)(int id);
};
void vswrSetMenuHooks(const stVSWRMENUHOOKS& hooks);
// Run between the points of a frame's batch, so that work the PC link queued
// for the main thread waits for one point rather than for the whole batch.
using VswrBetweenPoints = void (*)();
void vswrSetBetweenPointsHook(VswrBetweenPoints hook);
int vswrSetStartFREQ(double mhz);
int vswrSetStopFREQ(double mhz);
int vswrSetSpanFREQ(double mhz);
int vswrSetCenterFREQ(double mhz);
int vswrSetSurveyPoint(int n);
int vswrSetScaleType(int view);
// Recomputes the step and labels for the current plan (start-up, after restoring a state).
void vswrRefreshPlan();

// One pass: measures up to a batch of points (the view is drawn by the chart).
void vswrDraw();
int vswrSurvey();
int vswrSurveyNext();
// Frequency of point i in Hz.
std::uint32_t vswrPointFrequency(int i);
// The middle of a plan in Hz without the sum overflowing (start + stop passes
// 2^32 for bands above about 2.15 GHz).
inline std::uint32_t vswrMidpoint(std::uint32_t start, std::uint32_t stop) { return start + (stop - start) / 2; }

void vswrMeasure(cplx* out, double fHz);
void vswrTune(double fHz);
void vswrAcquire(cplx* out, double fHz);
// The frequency a measurement really uses: clamped, rounded, stepped past invalid ones.
double vswrMeasureFrequency(double fHz);

void vswrSetHold(bool on);
bool vswrGetHold();
void vswrSetDiagnosticLogging(bool on);
bool vswrGetDiagnosticLogging();
void vswrSetRawDump(bool on);
bool vswrGetRawDump();
// A restart request makes the next pass begin a new sweep.
void vswrRequestRestart();

// Raw values kept per point by the per-point processing.
struct stRAWSAMPLE {
  float refAmp, testAmp, phase;
  cplx raw;
};
const stRAWSAMPLE& vswrRawAt(int point);
// The copy of the reflection standards to the USB stick, done at the next sweep end.
void vswrRequestCalUsbCopy();
void vswrCalUsbCopy();

// Transmission moving average of one point, and the sweeps it has seen (0-2).
cplx vswrAveragePoint(int point, cplx value);
int vswrAverageSweeps();

// Invalid (spurious) frequencies, in Hz.
int vswrInvalidLoad(const char* instrumentPath);
void vswrInvalidClear();
int vswrInvalidCount();
bool vswrInvalidContains(std::uint32_t hz);
bool vswrInvalidAdd(std::uint32_t hz);
void vswrSetProbing(bool on);
// Hz of an invalid-frequency value in MHz, on the list's 10 kHz grid; false
// (refused) for a value that is not positive or does not fit 32 bits.
bool vswrInvalidHz(double mhz, std::uint32_t* hz);
// Tagging of spurious frequencies: three passes over start..stop in 100 kHz
// steps with probing on ("tag cnt %d" before, "start calculate!" after them);
// returns the frequencies whose reference level spread more than 20 dB and
// that are not listed yet. progress runs after every measurement; false
// cancels (nothing is returned).
constexpr int VSWR_TAG_PASSES = 3;
constexpr std::uint32_t VSWR_TAG_STEP_HZ = 100000;
struct stTAGSTEP {
  int pass, index;
  std::uint32_t hz;
  int measured;  // measurements so far, all passes
};
std::vector<std::uint32_t> vswrInvalidTag(std::uint32_t startHz, std::uint32_t stopHz,
                                          const std::function<bool(const stTAGSTEP&)>& progress);
// Appends tagged frequencies to a list file, each as the four lines "%.2f"
// of f - 0.2, f - 0.1, f and f + 0.1 MHz; 1, or -1 when the file cannot be written.
int vswrInvalidAppend(const char* instrumentPath, const std::vector<std::uint32_t>& tagged);

// Last raw values of the acquisition and the per-point diagnostic arrays.
struct stRAWPOINT {
  float refDb, testDb, phaseNorm;
};
stRAWPOINT vswrDiagnosticAt(int point);
// The diagnostic views' arrays, kept per point by the per-point processing:
// the normalised phase (view 3) and the test level in dB (view 4).
const float* vswrPhaseArray();
const float* vswrAmplitudeArray();
// Running maximum and minimum of the test level per point, kept while
// enabled (by the traces); enabling starts them at -100 and +100.
constexpr int VSWR_HOLD_POINTS = 1024;
constexpr float VSWR_HOLD_MAX_START = -100.0f, VSWR_HOLD_MIN_START = 100.0f;
void vswrSetAmplitudeHold(bool on);
bool vswrGetAmplitudeHold();
const float* vswrAmplitudeMax();
const float* vswrAmplitudeMin();
void vswrLastRaw(float* refAmp, float* testAmp, float* phase);

// Reflection quantities.
float vswrMagnitude(float re, float im);
float vswrReturnLoss(float re, float im);
// The same for a given mode (OBJECT_*), not the current one.
float vswrReturnLossIn(float re, float im, int mode);
float vswrVSWR(float re, float im);
float vswrRLtoVSWR(float rl);
float vswrVSWRtoRL(float v);
// Smith readouts of a reflection coefficient.
struct stSMITH {
  float rho, phaseDeg, r, x, vswr, returnLoss;
};
stSMITH vswrSmithValues(float re, float im);

// Calibration.
int vswrCalProcess(int slot, std::uint32_t start, std::uint32_t stop, const char* message,
                   const char* instrumentPath);
int vswrCalOpen();
int vswrCalShort();
int vswrCalLoad();
int vswrCalThru();
// The two-port waiting step of the calibration key: no measurement, the
// dialog's bar runs over 1001 rounds of 10 ms; 1, or 0 when the program is to end.
int vswrCalTwoPortWait();
// Told when a short standard was measured (the DTF result forgets what it
// knew); connected by the app at start-up.
void vswrSetShortDoneNotice(void (*notice)());
// Told when a calibration set became complete, so that the new valid flags
// and grid are kept (the last-state file); connected by the app.
void vswrSetCalSetNotice(void (*notice)());
// The limit test of the frequency modes: each measured point is judged, the
// end of a sweep may sound the alarm, the chart draws the limit lines after
// the trace (view, its scale and direction, the trace's colour slot). The
// app connects them at start-up.
struct stVSWRLIMITHOOKS {
  void (*checkPoint)(int point);
  void (*sweepEnd)();
  void (*draw)(int view, const stSCALE& scale, int direction, int traceSlot);
};
void vswrSetLimitHooks(const stVSWRLIMITHOOKS& hooks);
const stVSWRLIMITHOOKS& vswrGetLimitHooks();
// The largest VSWR a limit takes.
constexpr float VSWR_LIMIT_MAX = 65.0f;
// Lower limits that mean "none": the good end of each view's range.
constexpr float VSWR_LOWER_NONE = 1.0f, VSWR_LOWER_RL_NONE = 60.0f, VSWR_LOWER_GAIN_NONE = -100.0f;
// A lower limit in the other form; "none" stays "none".
float vswrLowerRlOf(float lowerVswr);
float vswrLowerVswrOf(float lowerRl);
// The connection picture and instructions of calibration step 0-4 (open,
// short, load, two-port loads, thru); phase 1 is the measuring state with
// an empty progress bar.
void vswrCalPrompt(int step, int phase);
cplx vswrCorrectOSL(cplx open, cplx shortStd, cplx load, cplx measured);
cplx vswrCorrect2Port(int k, cplx R, cplx T);
// Calibration point of f on a grid; -1 when f lies outside it.
int vswrCalIndex(const stCALGRID& grid, std::uint32_t fHz);
int vswrCalLoadFiles();
int vswrAllBandLoad(int kind, const char* instrumentPath);
cplx vswrAllBandLookup(int kind, int index);
int vswrAllBandIndex(double fMHz);
int vswrAllBandCal(int kind, const char* instrumentPath);
void vswrCalTemperatureCheck(double boardCelsius);
// CAL_STATE_ON, CAL_STATE_OFF or CAL_STATE_OFF_T for the current mode.
int vswrCalState();
// A plan off the calibration grid: the calibration of the current mode no
// longer holds (its valid flag and every standard's done flag cleared).
void vswrCalLost();
// The correction of one point, by the calibration valid for the current mode.
cplx vswrCorrectPoint(std::uint32_t fHz, cplx raw);
