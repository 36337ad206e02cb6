// RF source: the source level tables that set the level DAC at every
// measured frequency, the source settings and their entry rules, and the
// source screen.
#pragma once

constexpr int DAC_TABLE_ENTRIES = 160;
constexpr int DAC_SOURCE_ROWS = 11;

// 0 nothing loaded, 1 sweep table loaded, 2 both loaded.
int dacTableState();
// Reads "/korvale/dac_data.dat" and "/korvale/dac_origin_1dBm.dat"; 1, or 0 when one is missing.
int dacLoadTables();
// DAC code for the source level at a frequency (Hz).
int dacValueForFrequency(double frequencyHz);
// Source-table row of a level, -1 for a level outside the rows.
int dacRowForLevel(int levelDbm);

// Entry rules of the source settings.
constexpr double RFSOURCE_LOW_MHZ = 25.0, RFSOURCE_HIGH_MHZ = 4000.0;
constexpr int RFSOURCE_LEVEL_OFF = -25, RFSOURCE_LEVEL_LOW = 0;
// Highest level at a frequency: 10 dBm up to and including 3000 MHz, 5 above.
int rfsourceLevelHigh(double mhz);
bool rfsourceLevelAllowed(int level, double mhz);
// The level itself when allowed at mhz, else the nearest of the range's ends
// and -25 (on equal distance the earlier of those three).
int rfsourceNearestLevel(int level, double mhz);

// Sets the source's RF path and level DAC (devhalSetPath) and shows the
// settings on their menu items.
void rfsourceApply();
// The menu items are the menu layer's: it connects this at start-up.
void rfsourceSetMenuHook(void (*showText)(int itemId, const char* text));

// The level pictures, loaded once at start-up; how many loaded.
int rfsourceLoadPictures();
void rfsourceFreePictures();
// The source screen: the frequency and the picture of the level.
int rfsourceDraw();
