// DTF windows: rectangular, Blackman and the coefficient-file windows.
#include "dtf/window.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/paths.h"

namespace {

const char* const kWindowFile = "/korvale/window_table_file.csv";
constexpr std::array<std::size_t, 4> kTableLengths = {126, 251, 501, 1001};
constexpr std::size_t kTableColumns = 3;  // NSL, LSL, MSL
constexpr std::size_t kTableLines = 126 + 251 + 501 + 1001;

const char* const kWindowNames[DTF_WINDOWS] = {"Rectangular", "Blackman", "NSL(Nominal Side Lobe)",
                                               "LSL(Low Side Lobe)", "MSL(Minimum Side Lobe)"};
const char* const kWindowShortNames[DTF_WINDOWS] = {"Rectangular", "Blackman", "NSL", "LSL", "MSL"};

// Blackman terms; the constants stand for 2 pi and 4 pi as the instrument has them.
constexpr double kBlackmanA0 = 0.42, kBlackmanA1 = 0.5, kBlackmanA2 = 0.08;
constexpr double kTwoPi = 6.283184, kFourPi = 12.566368;

// One coefficient triple per line, the four tables one after the other.
using Triple = std::array<float, kTableColumns>;
std::vector<Triple> _windowLines(kTableLines, Triple{});
// Loaded on the main thread, read by the DTF thread.
std::mutex _windowLock;

bool parseTriple(const std::string& line, Triple& out) {
  const char* p = line.c_str();
  for (std::size_t c = 0; c < kTableColumns; ++c) {
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(p, &end);
    if (end == p || errno == ERANGE || !std::isfinite(v)) return false;
    out[c] = v;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (c + 1 < kTableColumns) {
      if (*p != ',') return false;
      ++p;
    }
  }
  while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
  return *p == '\0';
}

// First line of the table for n samples, or -1 when there is none.
long tableStart(std::size_t n) {
  std::size_t start = 0;
  for (std::size_t length : kTableLengths) {
    if (length == n) return long(start);
    start += length;
  }
  return -1;
}

// Coefficients of one window for one sweep length, as applied to each
// sample: Blackman's in double (its product is rounded once, to float), the
// table windows' already scaled by their gain.
struct Coefficients {
  int index = -1;
  std::size_t n = 0;
  std::vector<double> blackman;
  std::vector<float> scaled;
  float gain = 0;  // what dtfApplyWindow returns; 0 leaves the samples as they are
};

// The coefficients last used: they change only with the window, the sweep
// length or the table file, while the DTF applies them to every sweep.
// Guarded by _windowLock.
Coefficients _cached;

std::vector<double> blackmanOf(std::size_t n) {
  std::vector<double> w(n);
  for (std::size_t k = 0; k < n; ++k)
    w[k] = kBlackmanA0 - kBlackmanA1 * std::cos(kTwoPi * double(k) / double(n)) +
           kBlackmanA2 * std::cos(kFourPi * double(k) / double(n));
  return w;
}

// The table window scaled so that its coefficients sum to n - 1; gain 0 when
// there is no usable table (a zero sum would turn the result into NaN).
void scaleTable(Coefficients& c, std::size_t column) {
  const long start = tableStart(c.n);
  if (start < 0) return;
  std::vector<float> w(c.n);
  for (std::size_t k = 0; k < c.n; ++k) w[k] = _windowLines[std::size_t(start) + k][column];
  double sum = 0;
  for (float v : w) sum += v;
  if (sum == 0 || !std::isfinite(sum)) return;
  const float g = float(double(c.n - 1) / sum);
  if (!std::isfinite(g)) return;
  for (float& v : w) v *= g;
  c.scaled = std::move(w);
  c.gain = g;
}

const Coefficients& coefficientsFor(int index, std::size_t n) {
  if (_cached.index == index && _cached.n == n) return _cached;
  Coefficients c;
  c.index = index;
  c.n = n;
  if (index == DTF_WINDOW_BLACKMAN) {
    c.blackman = blackmanOf(n);
    c.gain = 1.0f;
  } else if (index >= DTF_WINDOW_NSL && index <= DTF_WINDOW_MSL) {
    scaleTable(c, std::size_t(index - DTF_WINDOW_NSL));
  }
  _cached = std::move(c);
  return _cached;
}

void applyBlackman(float* samples, const std::vector<double>& w) {
  for (std::size_t k = 0; k < w.size(); ++k) {
    samples[2 * k] = float(samples[2 * k] * w[k]);
    samples[2 * k + 1] = float(samples[2 * k + 1] * w[k]);
  }
}

void applyScaled(float* samples, const std::vector<float>& c) {
  for (std::size_t k = 0; k < c.size(); ++k) {
    samples[2 * k] *= c[k];
    samples[2 * k + 1] *= c[k];
  }
}

}  // namespace

const char* dtfWindowName(int index) {
  return index >= 0 && index < DTF_WINDOWS ? kWindowNames[index] : "";
}

const char* dtfWindowShortName(int index) {
  return index >= 0 && index < DTF_WINDOWS ? kWindowShortNames[index] : "";
}

int dtfLoadWindowTable() {
  std::vector<Triple> lines(kTableLines, Triple{});
  std::ifstream in(platform::path(kWindowFile));
  if (!in) {
    std::printf("window file not found!\r");
    std::lock_guard<std::mutex> lock(_windowLock);
    _windowLines = lines;
    _cached = Coefficients{};
    return 0;
  }
  // All or nothing: a short or damaged file would leave a table half filled.
  std::string text;
  std::size_t count = 0;
  while (count < kTableLines && std::getline(in, text)) {
    if (!parseTriple(text, lines[count])) break;
    ++count;
  }
  if (count < kTableLines) {
    std::printf("window file invalid at line %zu!\r", count + 1);
    lines.assign(kTableLines, Triple{});
  }
  std::lock_guard<std::mutex> lock(_windowLock);
  _windowLines = lines;
  _cached = Coefficients{};
  return count == kTableLines ? 1 : 0;
}

float dtfApplyWindow(float* samples, std::size_t n, int index) {
  if (n > DTF_WINDOW_MAX_SAMPLES || n == 0 || index <= DTF_WINDOW_RECTANGULAR || index >= DTF_WINDOWS)
    return 0.0f;
  std::lock_guard<std::mutex> lock(_windowLock);
  const Coefficients& c = coefficientsFor(index, n);
  if (!c.blackman.empty()) applyBlackman(samples, c.blackman);
  if (!c.scaled.empty()) applyScaled(samples, c.scaled);
  return c.gain;
}
