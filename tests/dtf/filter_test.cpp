// Filter design against scipy.signal's designs of the same filters,
// and the filter run against scipy.signal.lfilter.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dtf/numeric/filter.h"
#include "oracle.h"

namespace {

// One filter to design both here and in scipy. Edges are fractions of the sample rate, which is
// 1.0, so they lie below 0.5. The band shapes use both edges and the script sorts them; for the
// other shapes it ignores otherEdge. stopDb is a positive attenuation and is negated when handed
// to filterDesign().
struct DesignCase {
  int kind, shape, order;
  double ripple, stopDb, edge, otherEdge;
};

// Labels a failure with its case; ripple and stopband attenuation are not included.
std::string describe(const DesignCase& c) {
  return "kind " + std::to_string(c.kind) + " shape " + std::to_string(c.shape) + " order " +
         std::to_string(c.order) + " edge " + std::to_string(c.edge) + "/" +
         std::to_string(c.otherEdge);
}

// scipy designs the same filter (edges in units of Nyquist, hence x 2), then
// both responses are taken with freqz on a 2000-point grid: the answer is
// |H| of ours, then |H| of scipy's, then the frequencies.
const char* kResponseScript = R"(
from scipy import signal
kind, shape, order, rp, rs, f2, f1 = x[:7]
nb = int(x[7])
b = x[8:8 + nb]
a = x[8 + nb:8 + 2 * nb]
btype = {1: 'lowpass', 2: 'bandpass', 3: 'highpass', 4: 'bandstop'}[int(shape)]
wn = 2 * f2 if int(shape) % 2 == 1 else sorted([2 * f1, 2 * f2])
n = int(order)
if int(kind) == 1:
    rb, ra = signal.butter(n, wn, btype)
elif int(kind) == 2:
    rb, ra = signal.cheby1(n, rp, wn, btype)
else:
    rb, ra = signal.ellip(n, rp, rs, wn, btype)
w, h = signal.freqz(b, a, worN=2000, fs=1.0)
w, rh = signal.freqz(rb, ra, worN=2000, fs=1.0)
y = np.concatenate([np.abs(h), np.abs(rh), w])
)";

// Designs the filter, sends its coefficients to the script along with the specification, and
// compares the two magnitude responses. Phase is not compared. A failed ASSERT leaves only this
// helper, so the calling loop goes on to the next case.
void expectMatchesScipy(const DesignCase& c) {
  SCOPED_TRACE(describe(c));
  std::vector<double> b, a;
  ASSERT_EQ(filterDesign(c.kind, c.shape, c.order, c.ripple, 1.0, c.edge, -c.stopDb, c.otherEdge, b, a), 0);
  // Band-pass and band-stop, the even shapes, double the degree: order 3 gives degree 6 and thus 7
  // coefficients in each list.
  const std::size_t degree = (c.shape & 1) ? c.order : 2 * c.order;
  ASSERT_EQ(b.size(), degree + 1);
  ASSERT_EQ(a.size(), degree + 1);
  // The denominator is normalised, which is what lets filterShiftDenominator() drop its first
  // coefficient.
  EXPECT_DOUBLE_EQ(a[0], 1.0);

  // The order is fixed by the script: seven specification values with edge as f2 and otherEdge as
  // f1, then the coefficient count, then b and a from index 8. One count serves both lists because
  // their sizes were checked to be equal.
  std::vector<double> in = {double(c.kind), double(c.shape), double(c.order), c.ripple, c.stopDb,
                            c.edge, c.otherEdge, double(b.size())};
  in.insert(in.end(), b.begin(), b.end());
  in.insert(in.end(), a.begin(), a.end());
  const std::vector<double> r = pythonOracle(kResponseScript, in);
  // Three blocks of 2000 values; the check keeps the indexes up to 5999 used below in range.
  ASSERT_EQ(r.size(), 6000u);
  // Linear magnitude on a 0..1 scale: 1e-6 is under 0.00001 dB in the
  // passband and far below a 50 dB stopband floor (0.0032). The designs
  // agree to about 1e-9 at worst (the narrowest 10th-order elliptic).
  double worst = 0;
  // Index 0 remains valid for the message if no point differs.
  std::size_t worstAt = 0;
  for (std::size_t i = 0; i < 2000; ++i) {
    const double d = std::fabs(r[i] - r[2000 + i]);
    if (d > worst) {
      worst = d;
      worstAt = i;
    }
  }
  EXPECT_LT(worst, 1e-6) << "at f = " << r[4000 + worstAt] << ": ours " << r[worstAt]
                         << ", scipy " << r[2000 + worstAt];
}

// Varies only the edge of the order 10 design with 0.1 dB ripple and 50 dB stopband. The script
// doubles each edge for scipy, so 0.125 becomes 0.25 of Nyquist.
TEST(FilterDesign, DtfEllipticLowPassMatchesScipyAtEveryEdgeUsed) {
  for (double edge : {0.08, 0.1, 0.125, 0.2, 0.25, 0.33, 0.4})
    expectMatchesScipy({FILTER_ELLIPTIC, FILTER_LOWPASS, 10, 0.1, 50, edge, 0.1});
}

TEST(FilterDesign, EveryKindAndShapeMatchesScipy) {
  // Zeros stand where a kind or shape has no use for the value: Butterworth takes neither ripple
  // nor stopband, Chebyshev takes no stopband. In the band cases the upper edge comes first, so
  // 0.2 and 0.1 reach scipy as 0.2 and 0.4 after sorting and doubling.
  const DesignCase cases[] = {
      {FILTER_BUTTERWORTH, FILTER_LOWPASS, 4, 0, 0, 0.1, 0},
      {FILTER_BUTTERWORTH, FILTER_LOWPASS, 7, 0, 0, 0.3, 0},
      {FILTER_BUTTERWORTH, FILTER_HIGHPASS, 5, 0, 0, 0.2, 0},
      {FILTER_BUTTERWORTH, FILTER_BANDPASS, 3, 0, 0, 0.2, 0.1},
      {FILTER_BUTTERWORTH, FILTER_BANDSTOP, 2, 0, 0, 0.3, 0.15},
      {FILTER_CHEBYSHEV, FILTER_LOWPASS, 5, 1.0, 0, 0.15, 0},
      {FILTER_CHEBYSHEV, FILTER_LOWPASS, 6, 0.5, 0, 0.1, 0},
      {FILTER_CHEBYSHEV, FILTER_HIGHPASS, 6, 0.5, 0, 0.25, 0},
      {FILTER_CHEBYSHEV, FILTER_BANDPASS, 4, 1.0, 0, 0.25, 0.1},
      {FILTER_CHEBYSHEV, FILTER_BANDSTOP, 3, 0.5, 0, 0.35, 0.2},
      {FILTER_ELLIPTIC, FILTER_LOWPASS, 5, 0.5, 40, 0.15, 0},
      {FILTER_ELLIPTIC, FILTER_HIGHPASS, 5, 0.5, 40, 0.2, 0},
      {FILTER_ELLIPTIC, FILTER_HIGHPASS, 6, 0.1, 60, 0.3, 0},
      {FILTER_ELLIPTIC, FILTER_BANDPASS, 4, 1.0, 40, 0.2, 0.1},
      {FILTER_ELLIPTIC, FILTER_BANDSTOP, 3, 0.5, 30, 0.3, 0.15},
  };
  for (const DesignCase& c : cases) expectMatchesScipy(c);
}

TEST(FilterDesign, RefusedDesignsPrintTheirReason) {
  // Unlike DesignCase, stop is passed on as it stands: negative values are decibels, and a
  // positive one is a stop edge. The sample rate varies too.
  struct Refusal {
    int kind, shape, order;
    double ripple, fs, edge, stop;
    const char* text;
  };
  // The texts are compared whole, line breaks included. An edge of 0.6 at sample rate 1.0 lies
  // above the Nyquist frequency of 0.5, and the message prints both.
  const Refusal cases[] = {
      {4, 1, 10, 0.1, 1.0, 0.1, -50, "? Specification error\n"},
      {0, 1, 10, 0.1, 1.0, 0.1, -50, "? Specification error\n"},
      {3, 5, 10, 0.1, 1.0, 0.1, -50, "? Specification error\n"},
      {3, 0, 10, 0.1, 1.0, 0.1, -50, "? Specification error\n"},
      {3, 1, 0, 0.1, 1.0, 0.1, -50, "? Specification error\n"},
      {3, 1, 10, 0.0, 1.0, 0.1, -50, "dbf = 0.0\n"},
      {2, 1, 4, -1.0, 1.0, 0.1, 0, "dbf = -1.0\n"},
      {3, 1, 10, 0.1, 1.0, 0.6, -50, "f2 = 0.60000\nfnyq = 0.50000\n"},
      {3, 1, 10, 0.1, 0.0, 0.1, -50, "? Specification error\n"},
      {1, 1, 4, 0.0, 1.0, 0.0, 0, "? Specification error\n"},
      {3, 1, 10, 0.1, 1.0, 0.2, 0.1, "? Specification error\n"},  // stop edge inside the passband
      {3, 1, 10, 0.1, 1.0, 0.2, 0.0, "? Specification error\n"},  // no stopband given
      {3, 1, 25, 0.1, 1.0, 0.1, -50, "Cannot continue, storage arrays too small\n"},
      {1, 2, 13, 0.0, 1.0, 0.2, 0, "Cannot continue, storage arrays too small\n"},
      {1, 1, 40, 0.0, 1.0, 0.2, 0, "Cannot continue, storage arrays too small\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<double> b, a;
    testing::internal::CaptureStdout();
    const int result = filterDesign(c.kind, c.shape, c.order, c.ripple, c.fs, c.edge, c.stop, 0.1, b, a);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    EXPECT_NE(result, 0);
  }
  // The largest designs that fit still work.
  std::vector<double> b, a;
  // The limit is on the final degree, 24: a low-pass may have order 24, but a band-pass only order
  // 12, as its degree is doubled. One order more is refused above.
  EXPECT_EQ(filterDesign(3, 1, 24, 0.1, 1.0, 0.1, -50, 0.1, b, a), 0);
  EXPECT_EQ(filterDesign(1, 2, 12, 0, 1.0, 0.2, 0, 0.1, b, a), 0);
}

TEST(FilterApply, FiltersRealThenImaginaryPartsAsLfilter) {
  std::vector<double> b, a;
  ASSERT_EQ(filterDesign(FILTER_ELLIPTIC, FILTER_LOWPASS, 10, 0.1, 1.0, 0.1, -50, 0.1, b, a), 0);
  // Drops the leading 1 and moves the rest down one place, so a[1] to a[10] land at 0 to 9 and a
  // zero fills index 10. The size stays at 11.
  const std::vector<double> shifted = filterShiftDenominator(a);
  ASSERT_EQ(shifted.size(), 11u);
  EXPECT_EQ(shifted[10], 0.0);
  EXPECT_EQ(shifted[0], a[1]);

  constexpr std::size_t kCount = 501;
  // The fixed seed repeats the same samples on every run.
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> samples(2 * kCount);
  for (float& v : samples) v = dist(gen);
  // Packed before the filter runs, because filterApply() overwrites the samples in place and scipy
  // needs the unfiltered ones.
  std::vector<double> in(b.begin(), b.end());
  in.insert(in.end(), a.begin(), a.end());
  in.insert(in.end(), samples.begin(), samples.end());
  // The count is in complex samples, not floats: 501 pairs make up the 1002 values of the buffer.
  filterApply(10, shifted.data(), b.data(), kCount, samples.data());

  const std::vector<double> ref = pythonOracle(R"(
from scipy import signal
b, a, s = x[:11], x[11:22], x[22:]
re, im = s[0::2], s[1::2]
y = np.column_stack([signal.lfilter(b, a, re), signal.lfilter(b, a, im)])
)", in);
  // The two filtered columns come back row by row, real then imaginary, which matches the
  // interleaved layout of the samples.
  ASSERT_EQ(ref.size(), 2 * kCount);
  // The results are stored as float, so agreement can only be expected to single precision, not to
  // that of scipy's doubles.
  for (std::size_t i = 0; i < 2 * kCount; ++i) EXPECT_NEAR(samples[i], ref[i], 2e-6) << i;
}

}  // namespace
