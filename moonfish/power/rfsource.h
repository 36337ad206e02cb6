// RF source: the source level tables that set the level DAC at every
// measured frequency, and the source settings.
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
