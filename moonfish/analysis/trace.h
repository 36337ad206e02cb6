// Trace memory: the four stored traces T1-T4 beside the live one (slot 4 is
// the transfer area of the trace-file code), capture, recall target, trace
// math of the two-port modes, and their drawing and legend.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

#include "core/complex.h"
#include "storage/tracefile.h"

constexpr int TRACE_SLOTS = 5;
constexpr int TRACE_CHANNELS = 4;  // T1-T4; slot 4 is never drawn
constexpr int TRACE_SPARE_SLOT = 4;  // the transfer area of the file code
constexpr int TRACE_FILE_MARKERS = 6;  // markers per mode a file records
constexpr int TRACE_LABEL = 500;
constexpr std::int16_t TRACE_HOLDS_DATA = 0x10;
constexpr int TRACE_FIRST_COLOUR = 11;  // colour slots 11-14 for T1-T4

// One stored trace with what it takes to redraw and save it.
struct stTRACE {
  std::uint16_t mode;
  std::int16_t shown;
  std::int16_t points;
  std::int16_t state;  // TRACE_HOLDS_DATA or 0
  std::int16_t view;
  std::int32_t scaleType;
  float data[TRACE_MAX_POINTS];
  cplx complexData[TRACE_MAX_POINTS];
  float range, top, bottom;
  char label[TRACE_LABEL];
  float xStart, xStop;  // DTF: distances in metres; else MHz
  float startMHz, stopMHz;
  float dtfStep, dtfSpare, distanceStep, velocity, cableLoss;
  std::int16_t rect[4];
  std::uint8_t time[8];  // year - 2000, month, day, hour, minute, second, 0, 0
  float limit[3];
  std::uint32_t limitOn;
};

// The marker state of the current mode that a trace file records.
struct stTRACEMARKERSTATE {
  struct Marker {
    bool on, delta;
    int point, slot;
    float deltaX;
  } marker[TRACE_FILE_MARKERS];
  struct Band {
    bool on;
    int start, stop;  // chart pixels
  } band[TRACE_BAND_MARKERS];
};

// What the trace memory needs of the markers (the marker module reads the
// slots, so it cannot be called from here directly); connected by the app.
struct stTRACEMARKERHOOKS {
  void (*allOff)();                    // every marker of the mode off
  void (*slotOff)(int slot);           // markers reading a slot off
  void (*restoreCurrent)();            // the mode's current marker and its menu items
  // the markers of a stored slot, over its plotted data
  void (*drawSlot)(int slot, SDL_Surface* s, const float* data, int count, float range, float bottom, int inverted);
  void (*read)(stTRACEMARKERSTATE& out);       // what a saved file records
  void (*loadFromFile)(const stTRACEFILE& file);  // markers of a file recalled into live
  void (*selectOn)(int marker);                    // marker n (0-5) current and on, on the current trace
};
void traceSetMarkerHooks(const stTRACEMARKERHOOKS& hooks);
// Told whenever the current trace or its shown flag changes (menu items 301, 304).
using TraceMenuNotice = void (*)();
void traceSetMenuNotice(TraceMenuNotice notice);

// ---- set-up and choice

// Every slot hidden and empty, T1 current and shown; 1.
int traceInit();
// n (0-3) becomes the current trace; 1, or 0 refused.
int traceSelect(int n);
int traceGetCurrent();
// Colour slot of the live trace: that of the current trace channel.
int traceLiveColour();
// Shown flag of the current trace (0 or 1); the new flag, or 0 refused.
int traceShow(int on);
void traceClearSlot(int n);
// All slots empty; reset also makes T1 current, shown and the capture
// target, switches the mode's markers off.
void traceClearAll(bool reset);
int traceCountValid();
// The slot record, or null for an index outside 0-4.
const stTRACE* traceGet(int slot);
stTRACE* traceGetMutable(int slot);
// 1 when the slot holds data of the current mode and scale type.
int traceDrawable(int slot);
// Data value of a slot at a point; 0 outside the slot's data.
float traceGetValue(int slot, int point);

// ---- capture

// Copies a measurement into the capture target (which 0) or the current
// trace (which 1). Ignored above TRACE_MAX_POINTS points.
void traceCatch(int which, const cplx* complexData, const float* data, int points, float top, float bottom,
                int view);
// The capture command: the data on screen into the capture target.
// 1 captured, 0 nothing (recall view, no free shown slot, hidden target).
int traceCapture();
// The current trace becomes the capture target, shown, and the data on
// screen is captured into it; as traceCapture.
int traceCaptureIntoCurrent();
// The data on screen into the spare slot (the live trace saved as a file); 1, or 0 with nothing to catch.
int traceCaptureSpare();
// Starts capturing into the current trace again.
void traceCaptureToCurrent();
int traceGetCaptureTarget();
// T3 = T2 - T1 and T4 = T2 + T1 (dB) in the two-port modes; 1 when it ran.
int traceMath();

// ---- recall

// n 0-3: the slot a recalled file goes into; 4: into live instead.
void traceSetRecallSlot(int n);
int traceGetRecallSlot();
bool traceRecallIntoLive();
// Leaves the recalled-trace view; 1 when it was on.
int traceExitRecall();
// The part of a path after its last "/" (at most TRACE_LABEL characters scanned).
void traceLabelFromPath(const char* path, char* out, std::size_t size);

// ---- trace files

// Results of a load beyond those of the file code (tracefile.h).
enum { TRACE_MODE_MISMATCH = 10, TRACE_DISTANCE_MISMATCH = 88, TRACE_FREQ_MISMATCH = 99 };
enum { TRACE_SAVE_INTERNAL = 0, TRACE_SAVE_USB = 1 };

// The trace-file image of a slot (0-4; the spare slot records the markers of
// the current trace): 1 built, 0 for an empty or invalid slot.
int traceBuildFileImage(int slot, TraceImage& image);
// Saves a slot as a trace file, internal (where 0) or on the mounted stick
// (1); the slot takes the file name as its label. 1, 0 refused (no room,
// empty slot), FILE_VERIFY_FAILED or -1.
int traceSave(int slot, const char* path, int where);
// Loads a trace file into the recall slot, or into live (the recall view).
// 1 loaded, else TRACE_READ_FAILED, TRACE_BAD_SIGNATURE, TRACE_INVALID, or
// (into a slot only) a mismatch code; a refused file leaves every slot as it was.
int traceLoad(const char* path, bool intoLive);

// ---- drawing

// Every shown stored trace of the current mode and scale type, with its markers.
void traceDraw(SDL_Surface* s);
void traceDrawLegend(SDL_Surface* s);
// Legend line of trace n (0-3), cut to the legend's width.
void traceLegendText(int n, char* out, std::size_t size);
// The blinking exit hint of the recall view.
void traceDrawExitHint(SDL_Surface* s);
