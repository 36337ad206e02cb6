// Trace files and current-data blocks on the PC: decoded, and written as
// Touchstone, as CSV of the view's values, or as a chart.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "tracecodec/traceimage.h"

// Complex reflection samples by frequency.
struct LinkSamples {
  std::vector<double> mhz, re, im;
};

// What a trace shows: x (frequency or distance) against the view's values.
struct LinkSeries {
  std::string title;        // mode and label of the trace
  std::string xName, yName; // column names, with units
  std::vector<double> x, y;
  // The instrument's scale of the view (top may lie below bottom); a chart
  // fits the data when they are equal.
  double top = 0, bottom = 0;
};

// A trace file's bytes, decoded and checked; null with `error` set.
std::unique_ptr<stTRACEFILE> linkTraceFromFile(const std::vector<std::uint8_t>& code, std::string& error);
// The samples of a trace file; false for an older file, which holds none.
bool linkTraceSamples(const stTRACEFILE& trace, LinkSamples& samples, std::string& error);
// The current-data block (12 x N bytes); false for a block of another size.
bool linkBlockSamples(const std::vector<std::uint8_t>& block, LinkSamples& samples, std::string& error);
// The trace as the instrument shows it on recall: a DTF trace by distance,
// recalculated from its samples; a frequency trace by frequency.
bool linkTraceSeries(const stTRACEFILE& trace, LinkSeries& series, std::string& error);

// Touchstone 1.1, one port: "# MHz S RI R 50", frequency, real, imaginary.
void linkWriteTouchstone(std::ostream& out, const LinkSamples& samples, const std::string& comment);
void linkWriteCsv(std::ostream& out, const LinkSeries& series);
// A plain line chart with axes, ticks and labels as a PNG; false with `error` set.
bool linkWritePlot(const std::string& pngPath, const LinkSeries& series, std::string& error);
