// Distance to fault: the DTF context stDTF, the worker thread that sweeps
// the calibrated reflection point by point, the calculation that turns it
// into return loss and VSWR versus distance, its setters and the screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <mutex>

#include "measure/vswr.h"

constexpr int DTF_MAX_POINTS = 1001;
constexpr int DTF_DISPLAY_POINTS = 501;
constexpr int DTF_FFT_MAX = 2048;
constexpr int DTF_LABEL = 32;
constexpr int DTF_CABLE_NAME = 16;  // 11 characters, "..." and the NUL
constexpr std::uint32_t DTF_MAX_DISTANCE_LIMIT = 1250;
constexpr float DTF_FEET_PER_METRE = 3.28f;
constexpr float DTF_MIN_SPAN_MHZ = 12.5f;
// Ranges of the limit in its two forms.
constexpr float DTF_VSWR_LIMIT_MIN = 1.0f, DTF_RL_LIMIT_MAX = 60.0f;

enum { DTF_DISPLAY_VSWR = 0, DTF_DISPLAY_RL = 1 };
enum { DTF_UNIT_METRE = 0, DTF_UNIT_FEET = 1 };
// State of the worker after a completed sweep.
constexpr int DTF_THREAD_SWEEP_DONE = 3;

struct stDTF {
  std::int32_t status;   // cleared when the parameters change or a sweep ends
  std::int32_t status2;  // cleared when the parameters change
  std::uint32_t surveyPoint;
  float fStartDistance;  // metres, always 0
  float fStopDistance;
  float fCenterDistance;
  char szStartLabel[DTF_LABEL];
  char szStopLabel[DTF_LABEL];
  float fVelocity;
  float fCableLoss;  // dB per metre at 1 GHz
  char szCableName[DTF_CABLE_NAME];
  std::int32_t nDisplay;
  std::uint32_t nUnit;
  std::uint32_t nWindow;
  stSCALE vswrScale;
  stSCALE rlScale;
  float fMeanVswr, fMeanRl;
  SDL_Rect chartRect;
  float fStep;          // MHz
  float fDistanceStep;  // metres per display point
  cplx corrected[DTF_MAX_POINTS];
  float vswrDisplay[DTF_DISPLAY_POINTS];
  float rlDisplay[DTF_DISPLAY_POINTS];
  float limitVswr, limitRl;
  std::uint32_t limitState;
  float lowerVswr, lowerRl;  // lower limits, as in the sweep context
  std::uint32_t nDistanceLimit;  // metres
  float fCableLoss2G;            // dB per metre at 2 GHz, 0 for a single-figure cable
  float vswrWork[DTF_DISPLAY_POINTS];
  cplx raw[DTF_MAX_POINTS];
};

extern stDTF* pDTF;
stDTF* dtfGet();
// The lock of the DTF context. Everything that reads or changes stDTF while
// the worker runs holds it; the setters and calculations take it themselves.
std::unique_lock<std::mutex> dtfLock();

// Defaults, tables and the worker (started once); 1.
int dtfInit();
// Stops the worker and waits for it to end.
void dtfStop();
bool dtfThreadAlive();

// The calculation on the raw samples, which it leaves as they are (it works
// on a copy). A result goes to the display arrays at once. 1 when it
// produced one, 0 for the first calculation after a parameter change (and
// for a sweep without span).
int dtfCalculate();
// The plan follows a sweep range changed outside the DTF screen (the
// reflection entries share it): step, largest distance, stop distance and a
// fresh sweep, as after a DTF frequency change. 1 when it had to, 0 when the
// plan was current. Entering the DTF screen does this too.
int dtfFollowSweepPlan();
// The stop distance in metres before a plan change pulled it back to a
// smaller largest distance, once; 0 when nothing was pulled back since the
// last call or since a stop distance was entered.
float dtfTakePulledBackDistance();
// Called after each point: the next point, or the end of the sweep and the
// calculation; 1 when a sweep completed.
int dtfSurveyIncrease();

int dtfSetStartFreq(float mhz, int validate);
int dtfSetStopFreq(float mhz, int validate);
int dtfSetSurveyPoint(int points);
int dtfSetVelocity(float factor);
int dtfSetDistance(float distance);
int dtfSetUnit(std::uint8_t unit);
// Losses are refused (0) when negative or not a number; the 1 GHz figure
// also above 3 dB per metre.
int dtfSetCableLoss(float dbPerMetre);
int dtfSetCableLoss2G(float dbPerMetre);
// A user-entered single-figure cable, stored as "CUSTOM" and shown under the
// menu's name for it.
int dtfSetCustomCable(float dbPerMetre);
int dtfSetCableName(const char* name);
int dtfSetWindow(std::uint32_t index);
// A display switch derives the limit of the new display from the other form.
int dtfSetDisplay(int display);
int dtfToggleDisplay();

// The limit line of the DTF chart: drawn after the trace from what the
// screen drew (data of the display, its scale, the sweep's point), and told
// whenever the limit or the display changes. The app connects them.
struct stDTFLIMITVIEW {
  const float* data;  // DTF_DISPLAY_POINTS values
  int display;
  stSCALE scale;
  int currentPoint, points;
  int traceSlot;
};
struct stDTFLIMITHOOKS {
  void (*draw)(const stDTFLIMITVIEW& view);
  void (*changed)();
};
void dtfSetLimitHooks(const stDTFLIMITHOOKS& hooks);
const stDTFLIMITHOOKS& dtfGetLimitHooks();

// The worker pauses while the sweep range is being changed.
void dtfSetPause(bool on);
// While a stored trace is viewed the worker neither measures nor advances.
void dtfSetRecallView(bool on);
// Sweeps whose calculation reached the display since start.
unsigned dtfCompletedSweeps();
// Set after each displayed calculation; the caller clears it by reading.
bool dtfTakeRedraw();

// The inputs of a calculation, as kept with a stored trace.
struct stDTFPARAMS {
  float startMHz, stopMHz, centreMHz;
  std::uint32_t surveyPoint;
  float stopDistance;
  float velocity;
  float cableLoss, cableLoss2G;
  std::uint32_t window;
};
stDTFPARAMS dtfCurrentParams();
// Recalculation from stored samples (traces, the remote link): the same
// pipeline with complex intermediate values and the cable loss applied as a
// linear factor. rl and vswr receive 501 values each. 1, or 0 without span,
// with a parameter no setter would take, or with a sample not a number.
int dtfRecalculate(const stDTFPARAMS& params, const cplx* samples, float* rl, float* vswr);
// The same from the copy of the raw samples the last calculation started from.
int dtfRecalculateSaved(float* rl, float* vswr);

// The screen.
int dtfDraw();
void dtfDrawInfo();
void dtfDrawNonOverlay();
// Draw routine of the DTF screen: chart, info line and side panel, or the
// sweep's samples on the Smith chart while the Smith view is on.
int dtfDrawScreen();
// Distance label of the axis, "%.1f" in the unit shown.
void dtfRewriteLabels();
