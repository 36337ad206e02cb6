// A cable with a fault, swept and transformed to distance by numpy: the
// reflections sit where the cable's length, velocity factor and the fault
// put them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "acquire.h"
#include "core/global.h"
#include "sim/instrument.h"
#include "support/testroot.h"

namespace {

struct Peak {
  double metres, relative;
};

std::vector<Peak> peaksOf(const std::string& csv, double velocity) {
  const std::string cmd = std::string("/usr/bin/python3 ") + MOONFISH_SOURCE_DIR +
                          "/tests/sim/distance_peaks.py " + csv + " " + std::to_string(velocity);
  std::FILE* p = popen(cmd.c_str(), "r");
  std::vector<Peak> out;
  if (!p) return out;
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, p) != nullptr;
  pclose(p);
  if (!got) return out;
  std::istringstream in(line);
  for (std::string w; in >> w;) {
    Peak k{};
    if (std::sscanf(w.c_str(), "%lf:%lf", &k.metres, &k.relative) == 2) out.push_back(k);
  }
  return out;
}

TEST(Distance, CableFaultPeaksAtItsDistance) {
  TestRoot root;
  systemGet()->slowBandSettling = 0;
  ASSERT_EQ(devhalInit(), 1);
  simtest::Acquisition acq;
  acq.setPath(false, true, false);

  const double velocity = 0.8, start = 500e6, span = 1000e6;
  const int points = 501;
  const char* standards[] = {"open", "short", "load", "cable 40 vf=0.8 loss=0.05 fault=15:0.1 open"};
  std::vector<std::array<std::complex<double>, 4>> rows(points);
  for (int s = 0; s < 4; ++s) {
    ASSERT_TRUE(sim::board().setDevice(standards[s]));
    for (int i = 0; i < points; ++i) {
      const simtest::Point p = acq.measure(start + span * i / (points - 1));
      ASSERT_FALSE(p.noReference);
      rows[i][s] = p.value;
    }
  }
  const std::string csv = root.at("/tmp/sweep.csv");
  {
    std::ofstream out(csv);
    out.precision(9);
    for (int i = 0; i < points; ++i) {
      out << start + span * i / (points - 1);
      for (auto v : rows[i]) out << "," << v.real() << "," << v.imag();
      out << "\n";
    }
  }
  const std::vector<Peak> peaks = peaksOf(csv, velocity);
  for (const Peak& k : peaks) std::printf("peak %.3f m, %.4f\n", k.metres, k.relative);
  ASSERT_GE(peaks.size(), 2u);
  // Range resolution: v c / (2 span) = 0.12 m.
  const double resolution = velocity * 299792458.0 / (2 * span);
  EXPECT_NEAR(peaks[0].metres, 40.0, resolution);  // the open end
  EXPECT_NEAR(peaks[1].metres, 15.0, resolution);  // the fault
  // Heights at the 1 GHz centre: the fault's 0.1 after 2 x 15 m of cable
  // against the open end behind 2 x 40 m and twice through the fault.
  const double loss = 0.05;  // dB per metre
  const double fault = 0.1 * std::pow(10.0, -loss * 2 * 15 / 20);
  const double end = (1 - 0.1 * 0.1) * std::pow(10.0, -loss * 2 * 40 / 20);
  EXPECT_NEAR(peaks[1].relative, fault / end, 0.02);
  devhalClose();
}

}  // namespace
