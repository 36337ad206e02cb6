// The source level tables and the level DAC of each frequency.
#include "rfsource.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "core/global.h"
#include "display/ui.h"
#include "platform/paths.h"

namespace {

constexpr const char* kSweepTable = "/korvale/dac_data.dat";
constexpr const char* kSourceTable = "/korvale/dac_origin_1dBm.dat";
constexpr double kGridStartMHz = 25.0;
constexpr double kGridStepMHz = 25.0;
constexpr double kTopMHz = 4000.0;
// The segment below continues over this band instead of the segment above.
constexpr double kBackSlopeFromMHz = 1925.0, kBackSlopeToMHz = 2000.0;

// Read at start-up, then read by the sweep on the main thread and the DTF worker.
std::mutex _dacMutex;
float _sweepTable[DAC_TABLE_ENTRIES];
float _sourceTable[DAC_SOURCE_ROWS][DAC_TABLE_ENTRIES];
int _dacState = 0;

bool readNumbers(const char* instrumentPath, float* out, int count) {
  std::FILE* f = std::fopen(platform::path(instrumentPath).c_str(), "r");
  if (!f) {
    std::printf("DAC data file not found! %s\r\n", instrumentPath);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (std::fscanf(f, "%f ", &out[i]) != 1) out[i] = 0.0f;
  }
  std::fclose(f);
  return true;
}

// The level-table interpolation on the 25 MHz grid.
// In double: a frequency on the grid (1925 MHz) must land on its own entry.
double interpolate(const float* table, double mhz) {
  if (mhz < kGridStartMHz) return table[0];
  if (mhz > kTopMHz) return table[DAC_TABLE_ENTRIES - 1];
  const int i = int((mhz - kGridStartMHz) / kGridStepMHz);
  const double r = (mhz - kGridStartMHz - kGridStepMHz * i) / kGridStepMHz;
  if (mhz >= kBackSlopeFromMHz && mhz < kBackSlopeToMHz && i > 0)
    return table[i] + (table[i] - double(table[i - 1])) * r;
  if (i < DAC_TABLE_ENTRIES - 1) return table[i] + (table[i + 1] - double(table[i])) * r;
  return table[DAC_TABLE_ENTRIES - 1];
}

}  // namespace

int dacTableState() {
  std::lock_guard<std::mutex> lock(_dacMutex);
  return _dacState;
}

int dacLoadTables() {
  std::lock_guard<std::mutex> lock(_dacMutex);
  _dacState = 0;
  if (!readNumbers(kSweepTable, _sweepTable, DAC_TABLE_ENTRIES)) return 0;
  _dacState = 1;
  if (!readNumbers(kSourceTable, &_sourceTable[0][0], DAC_SOURCE_ROWS * DAC_TABLE_ENTRIES)) return 0;
  _dacState = 2;
  return 1;
}

int dacRowForLevel(int level) {
  const int row = level >= 0 ? 10 - level : std::abs(level + 20);
  return (row >= 0 && row < DAC_SOURCE_ROWS) ? row : -1;
}

int dacValueForFrequency(double frequencyHz) {
  std::lock_guard<std::mutex> lock(_dacMutex);
  const double mhz = frequencyHz / 1e6;
  const float* table = _sweepTable;
  if (_dacState == 2 && uiGetObject() == OBJECT_RFSOURCE) {
    const int row = dacRowForLevel(systemGet()->rfSourceLevel);
    if (row >= 0) table = _sourceTable[row];
  }
  return int(interpolate(table, mhz));
}
