// Markers: six per measurement mode (normal or delta), read off the trace
// they are attached to; the three band markers of the frequency modes; the
// Smith marker's box. Positioning, search, rescaling, restoring from a trace
// file, and drawing (chart glyphs, table, side panel).
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

constexpr int MARKER_COUNT = 6;
constexpr int MARKER_TABLES = 5;  // modes VSWR, DTF, cable, insertion gain, insertion loss
constexpr int BANDMARKER_COUNT = 3;
constexpr int BANDMARKER_PIXELS = 500;  // chart width the band edges count in
// The narrowest band (stop - start) and the rightmost start edge.
constexpr int BANDMARKER_MIN_WIDTH = 2;
constexpr int BANDMARKER_START_MAX = BANDMARKER_PIXELS - BANDMARKER_MIN_WIDTH;
constexpr std::uint32_t MARKER_NONE = 0xFFFFFFFFu;  // a trace file's empty marker position
constexpr int MARKER_TRACE_POSITIONS = 10;
constexpr int MARKER_TRACE_DTF_MODE = 14;  // a trace header's mode byte of a DTF trace

struct stMARKER {
  std::uint8_t on;
  std::uint8_t delta;
  std::int16_t point;
  float value;
  float deltaValue;
  float deltaX;
  float refValue;
  std::int16_t refPoint;
  char label[30];
  char refLabel[32];
};

struct stBANDMARKER {
  std::int32_t start, stop;  // pixels from the chart's left edge
  std::uint8_t on;
  std::uint8_t editStop;  // 0 the dial moves the start edge, 1 the stop edge
};

// What markerLoadFromTrace needs of a trace file's header; the trace-file
// code fills it from the image.
struct stTRACEMARKERS {
  int mode;               // header mode byte (MARKER_TRACE_DTF_MODE for DTF)
  float startMHz, spanMHz;
  int points;
  float startDistance, stopDistance;  // metres
  std::uint32_t freq[MARKER_TRACE_POSITIONS];  // MHz x 100, MARKER_NONE when empty
  std::uint32_t distance[MARKER_TRACE_POSITIONS];  // metres x 100
};

// What the markers need of the menus; connected by the app.
struct stMARKERHOOKS {
  void (*menuNotice)();  // the current marker or its on/delta state changed (items 401-403)
  int (*currentMenu)();  // ID of the current menu (the band-marker menus make the dial move them)
};
void markerSetHooks(const stMARKERHOOKS& hooks);

// ---- state

// Clears the five tables and loads the panel image; 1, or -1 without the image.
int markerInit();
// Frees the panel image (teardown).
void markerRelease();
// Table index of a mode (other modes share the cable table).
int markerTableOf(int object);
stMARKER* markerTable(int table);
stMARKER* markerGet(int n);  // of the current mode; null outside 0-5
int markerSelect(int n);
int markerGetCurrent();
int markerGetCurrentCopy(int table);
void markerSetCurrentCopy(int table, int n);
void markerRestoreCurrent();
// The current marker on (1) or off (0), reading the current trace; the new
// state, or 0 for any other state.
int markerOn(int state);
// Delta of the current marker with its reference taken from data; 1.
int markerDelta(const float* data, int state);
void markerAllOff();
int markerIsOn();
int markerIsDelta(int n);
int markerGetPoint(int n);
float markerGetDeltaX(int n);
// Trace slot a marker reads, and that of its reference.
int markerGetSlot(int n);
void markerSetSlot(int n, int slot);
// Markers of the mode reading a slot switched off.
void markerSlotOff(int slot);
// x distance between two points: MHz in the frequency modes, metres in DTF.
float markerGetStep();

// ---- positioning

int markerSetFreq(float mhz);
int markerSetDistance(float distance);
void markerSetByPosition(int x, int n);
int markerStepUp();
int markerStepDown();
void markerRescale(float ratio);
void markerPeak(int n);
void markerValley(int n);
int markerNextPeakRight(const float* data, int n, int valley);
int markerNextPeakLeft(const float* data, int valley);
float markerGetPosition();
int markerGetDistance(int n, float* distance, float* value);
void markerLoadFromTrace(const stTRACEMARKERS& header);

// ---- band markers

void bandmarkerInit();
const stBANDMARKER* bandmarkerGet(int i);
void bandmarkerSetOn(int i, int on);
void bandmarkerClear(int i);
int bandmarkerGetSelected();
void bandmarkerSelect(int i);
void bandmarkerSetEditStop(int i, int stop);
// Sets the edited edge of band marker i to a chart pixel (touch or typed frequency).
void bandmarkerSetEdge(int i, int pixel);
// Pixel of a frequency on the band-marker scale; -1 outside the sweep.
int bandmarkerPixelOf(float mhz);
void bandmarkerMoveRight(int i);
void bandmarkerMoveLeft(int i);
int bandmarkerActive();

// ---- drawing

void markerDrawOnChart(SDL_Surface* s, const float* data, int count, float range, float bottom, int inverted);
void markerDrawTraceOnChart(int slot, SDL_Surface* s, const float* data, int count, float range, float bottom,
                            int inverted);
// The table cell of marker n of the mode, as drawn.
void markerFormatCell(int n, char* out, std::size_t size);
// "Start %.1fMHz" / "Stop  %.1fMHz" of band marker i (stop: the stop edge), as the band table shows it.
void bandmarkerFormatEdge(int i, int stop, char* out, std::size_t size);
void markerDrawList(SDL_Surface* s);
void markerDrawTable(SDL_Surface* s);
void markerDrawSmith(SDL_Surface* s);
void bandmarkerDraw(SDL_Surface* s);
void bandmarkerDrawTable(SDL_Surface* s);
