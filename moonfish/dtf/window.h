// Windows applied to the DTF frequency samples before the inverse FFT:
// Rectangular, Blackman, and three windows read from the coefficient file
// for the sweep lengths 126, 251, 501 and 1001.
#pragma once

#include <cstddef>

enum { DTF_WINDOW_RECTANGULAR = 0, DTF_WINDOW_BLACKMAN = 1, DTF_WINDOW_NSL = 2,
       DTF_WINDOW_LSL = 3, DTF_WINDOW_MSL = 4 };
constexpr int DTF_WINDOWS = 5;
constexpr std::size_t DTF_WINDOW_MAX_SAMPLES = 2048;

// Window list text and the short text of the DTF screen; "" past the list.
const char* dtfWindowName(int index);
const char* dtfWindowShortName(int index);

// Reads "/korvale/window_table_file.csv". A missing or malformed file
// leaves every table zero (the table windows then change nothing); 1 when
// the tables were read.
int dtfLoadWindowTable();

// Multiplies n interleaved complex samples by the window of the index and
// returns the gain folded into the table windows: 1.0 for Blackman, 0 when
// nothing was done (Rectangular, n above 2048, or no table for n).
float dtfApplyWindow(float* samples, std::size_t n, int index);
