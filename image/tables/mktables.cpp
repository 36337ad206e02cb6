// mktables: the instrument's level and window tables.
//
//   mktables KORVALE_DIR
//
// dac_data.dat        160 level-DAC codes, 25 MHz grid from 25 MHz, for the
//                     sweeps: +6 dBm at the RF port (sim/sourcemodel.h).
// dac_origin_1dBm.dat 11 rows of 160 codes for the RF source: row r gives
//                     10 - r dBm with the first attenuator off, and so
//                     -20 - r dBm with it on (30 dB).
// window_table_file.csv  NSL, LSL and MSL coefficients for 126, 251, 501
//                     and 1001 points: Taylor windows (symmetric, peak
//                     normalised to 1) with
//                       NSL: nbar 4,  30 dB side lobes
//                       LSL: nbar 8,  45 dB side lobes
//                       MSL: nbar 13, 60 dB side lobes
// vswr_invalid_freq_new.back  the factory list of invalid sweep frequencies: empty.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/sourcemodel.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kGridPoints = 160;
constexpr double kGridStepMhz = 25.0;
constexpr double kSweepLevelDbm = 6.0;
constexpr int kSourceRows = 11;
constexpr int kTopSourceLevelDbm = 10;

struct TaylorShape {
  int nbar;
  double sidelobeDb;
};
constexpr TaylorShape kNsl{4, 30}, kLsl{8, 45}, kMsl{13, 60};
constexpr int kWindowSizes[] = {126, 251, 501, 1001};

double gridMhz(int i) { return kGridStepMhz * (i + 1); }

std::vector<int> levelRow(double dbm) {
  std::vector<int> row;
  for (int i = 0; i < kGridPoints; ++i) row.push_back(int(std::lround(sourcemodel::codeFor(gridMhz(i), dbm))));
  return row;
}

void writeRow(std::ostream& out, const std::vector<int>& row, int perLine) {
  for (std::size_t i = 0; i < row.size(); ++i)
    out << row[i] << ((i + 1) % std::size_t(perLine) == 0 || i + 1 == row.size() ? "\n" : " ");
}

// Taylor window of m points in its usual closed form (nbar - 1 cosine
// terms), normalised to 1 at the centre.
std::vector<double> taylor(int m, TaylorShape shape) {
  const double b = std::pow(10.0, shape.sidelobeDb / 20.0);
  const double a = std::acosh(b) / kPi;
  const int nbar = shape.nbar;
  const double s2 = nbar * nbar / (a * a + (nbar - 0.5) * (nbar - 0.5));
  std::vector<double> fm(std::size_t(nbar), 0.0);
  for (int k = 1; k < nbar; ++k) {
    double numer = (k % 2 == 1) ? 1.0 : -1.0;
    double denom = 2.0;
    for (int i = 1; i < nbar; ++i) {
      numer *= 1.0 - double(k) * k / s2 / (a * a + (i - 0.5) * (i - 0.5));
      if (i != k) denom *= 1.0 - double(k) * k / (double(i) * i);
    }
    fm[std::size_t(k)] = numer / denom;
  }
  auto w = [&](double n) {
    double sum = 1.0;
    for (int k = 1; k < nbar; ++k) sum += 2.0 * fm[std::size_t(k)] * std::cos(2 * kPi * k * (n - m / 2.0 + 0.5) / m);
    return sum;
  };
  const double scale = 1.0 / w((m - 1) / 2.0);
  std::vector<double> out;
  for (int n = 0; n < m; ++n) out.push_back(w(n) * scale);
  return out;
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

std::string dacData() {
  std::ostringstream out;
  writeRow(out, levelRow(kSweepLevelDbm), 10);
  return out.str();
}

std::string dacOrigin() {
  std::ostringstream out;
  for (int r = 0; r < kSourceRows; ++r) writeRow(out, levelRow(kTopSourceLevelDbm - r), kGridPoints);
  return out.str();
}

std::string windowTable() {
  std::string text;
  char line[96];
  for (int m : kWindowSizes) {
    const std::vector<double> nsl = taylor(m, kNsl), lsl = taylor(m, kLsl), msl = taylor(m, kMsl);
    for (int n = 0; n < m; ++n) {
      std::snprintf(line, sizeof line, "%.7f,%.7f,%.7f\n", nsl[std::size_t(n)], lsl[std::size_t(n)], msl[std::size_t(n)]);
      text += line;
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mktables KORVALE_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const bool ok = writeFile(dir + "/dac_data.dat", dacData()) &&
                  writeFile(dir + "/dac_origin_1dBm.dat", dacOrigin()) &&
                  writeFile(dir + "/window_table_file.csv", windowTable()) &&
                  writeFile(dir + "/vswr_invalid_freq_new.back", "");
  if (!ok) std::fprintf(stderr, "mktables: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
