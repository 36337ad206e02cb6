// Limit lines: the level of each frequency-mode view with its per-point
// test, repaint and sweep-end alarm, the multi-segment lines of the two-port
// modes, and the DTF limit line with its evaluation and alarm.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "dtf/dtf.h"
#include "measure/vswr.h"

// Limit-test family of a measurement mode: 0 reflection, 1 cable loss,
// 2 insertion gain, 3 insertion loss.
int limitFamily(int mode);

// ---- frequency modes (levels and switches live in stVSWR)
bool vswrLimitOn();
void vswrSetLimitOn(bool on);
// Range of the level of a view; false for a view without one.
bool vswrLimitRange(int view, float* low, float* high);
// The level of a view (null for a view without one).
float* vswrLimitLevel(int view);
// Stores the level of the current view when it lies in its range; 1, or 0.
int vswrSetUpperLimit(double value);
int vswrSetLimitLevel(int view, double value);
// The lower limit of a view (null for a view without one): on the good side
// of the level; at the good end of the view's range it is off.
float* vswrLowerLevel(int view);
bool vswrLowerActive(int view);
// Stores the lower limit of the current view: 1; 0 outside the view's range;
// LIMIT_LOWER_CROSSED when it is not below the level.
constexpr int LIMIT_LOWER_CROSSED = -1;
int vswrSetLowerLimit(double value);
int vswrSetLowerLevel(int view, double value);
// Move the level one pixel of the plot (range / 330) while testing is on; 1, or 0.
int vswrLimitUp();
int vswrLimitDown();
// The fail mark of a measured point, from the current view's level (or the
// multi-segment lines while they are on); 1.
int vswrCheckLimit(int point);
// Plot row of a level on a scale; false when the scale has no height.
bool limitRow(float offsetFromEdge, const stSCALE& scale, int* row);
// Repaints the trace where it crosses the limit and draws the line.
void vswrRefreshLimit(SDL_Surface* s, int view, const stSCALE& scale, int traceSlot);
// Whether the multi-segment lines are in force (switch, two-port mode, testing on).
bool vswrMultiLimitActive();
// End of a sweep: the limit sound when testing is on and a point failed.
void vswrLimitSweepEnd();
// The chart's call after the trace: multi-segment lines, then the single line.
void vswrLimitDraw(int view, const stSCALE& scale, int direction, int traceSlot);

// ---- DTF (levels and switch live in stDTF)
constexpr int DTF_LIMIT_MARKS = 1001;
constexpr int DTF_LIMIT_JUDGED = 500;
// Accepted in the VSWR display for 1 <= value <= 65, in dB for 0 <= value <= 60; 1, or 0.
int dtfSetUpperLimit(float value);
// The return-loss form in dB whatever the display (0 <= rl <= 60); the VSWR
// form follows, at most 65 (0 dB is an infinite VSWR); 1, or 0.
int dtfSetLimitDb(float rl);
// The lower limit in the form of the display; as vswrSetLowerLimit.
int dtfSetLowerLimit(float value);
int dtfLimitUp();
int dtfLimitDown();
int dtfSetLimitOn(bool on);
// Refreshes the limit items and resets the fail marks.
void dtfUpdateLimit();
// Marks the display points that fail; true when one did.
bool dtfLimitEvaluate(const stDTFLIMITVIEW& view);
void dtfRefreshLimit(SDL_Surface* s, const stDTFLIMITVIEW& view);
// The chart's call after the trace: evaluation and alarm (not on hold), repaint and line.
void dtfLimitDraw(const stDTFLIMITVIEW& view);
const std::int16_t* dtfLimitMarks();

// ---- menu items: the menu layer shows texts and switches for the limit module.
struct stLIMITMENUHOOKS {
  void (*showText)(int itemId, const char* text);
  void (*showSwitch)(int itemId, bool on);
};
void limitSetMenuHooks(const stLIMITMENUHOOKS& hooks);
// Every limit item: levels, switches and the multi-segment switch.
void limitRefreshMenuItems();
