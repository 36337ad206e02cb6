// Inverse FFT against numpy, the elliptic and complex functions against
// scipy.special and numpy, and the return-loss conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "core/global.h"
#include "display/ui.h"
#include "dtf/numeric/cplx.h"
#include "dtf/numeric/dcomplex.h"
#include "dtf/numeric/ellip.h"
#include "dtf/numeric/fft.h"
#include "dtf/numeric/matherror.h"
#include "oracle.h"

namespace {

// Each complex sample takes two adjacent floats, real then imaginary, so count samples need 2 *
// count values. The caller passes a fixed seed, so a failure can be repeated.
std::vector<float> randomSamples(std::size_t count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> v(2 * count);
  for (float& s : v) s = dist(gen);
  return v;
}

TEST(FftCompute, MatchesNumpyInverseFft) {
  for (int m : {1, 3, 10, 11}) {
    SCOPED_TRACE(m);
    const std::size_t n = std::size_t(1) << m;
    std::vector<float> data = randomSamples(n, unsigned(m));
    // fftCompute overwrites its input, so the oracle's copy has to be taken before the call.
    const std::vector<double> in(data.begin(), data.end());
    fftCompute(data.data(), m);
    const std::vector<double> ref =
        pythonOracle("z = np.fft.ifft(x[0::2] + 1j * x[1::2])\ny = np.column_stack([z.real, z.imag])", in);
    // pythonOracle returns an empty vector when Python fails. Stopping here keeps the loop below
    // from indexing past its end.
    ASSERT_EQ(ref.size(), 2 * n);
    double worst = 0;
    for (std::size_t i = 0; i < 2 * n; ++i) worst = std::max(worst, std::fabs(data[i] - ref[i]));
    // Inputs of magnitude 1: f32 rounding over m stages stays far below this.
    EXPECT_LT(worst, 2e-7 * m + 1e-7);
  }
}

// A lone 1 in bin zero spreads evenly over all outputs, so each real part is the bare 1/N factor,
// here 1/1024. A forward transform without scaling would give 1 instead.
TEST(FftCompute, ImpulseAtBinZeroGivesTheInverseScaling) {
  std::vector<float> data(2 * 1024, 0.0f);
  data[0] = 1.0f;
  fftCompute(data.data(), 10);
  for (std::size_t i = 0; i < 1024; ++i) {
    ASSERT_FLOAT_EQ(data[2 * i], 1.0f / 1024) << i;
    ASSERT_EQ(data[2 * i + 1], 0.0f) << i;
  }
}

// Zero padding skipped in the first stages must not change a single value:
// every length of the leading samples around the stage boundaries.
TEST(FftCompute, SkippingTheZeroPaddingGivesTheFullTransform) {
  for (int m : {3, 10, 11}) {
    const std::size_t n = std::size_t(1) << m;
    // For n = 8 several of these lengths coincide (n / 8 and n / 4 - 1 are both 1), which only
    // repeats a case. Zero means an all-zero input and n means no padding at all.
    for (std::size_t leading : {std::size_t(0), std::size_t(1), std::size_t(2), n / 8, n / 4 - 1, n / 4,
                                n / 4 + 1, n / 2, n / 2 + 1, n}) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", leading " << leading);
      std::vector<float> full(2 * n, 0.0f);
      for (std::size_t i = 0; i < leading; ++i) {
        // The offsets keep sample 0 nonzero in both parts: i = 0 gives 0.25 and 0.5. With leading
        // = 1 there is then something to lose if too much is skipped.
        full[2 * i] = float(std::sin(0.7 * double(i)) + 0.25);
        full[2 * i + 1] = float(std::cos(1.3 * double(i)) - 0.5);
      }
      std::vector<float> skipped = full;
      fftCompute(full.data(), m);
      fftComputeLeading(skipped.data(), m, leading);
      // Exact equality, not a tolerance: leaving out the zero samples may not alter the rounding
      // of the result.
      for (std::size_t i = 0; i < 2 * n; ++i) ASSERT_EQ(skipped[i], full[i]) << i;
    }
  }
}

TEST(FftCompute, TwiddleTableIsCachedPerSize) {
  std::vector<float> data = randomSamples(2048, 1);
  fftCompute(data.data(), 10);
  EXPECT_EQ(fftCachedExponent(), 10);
  // The table holds N/2 - 1 entries: 1024/2 - 1 = 511 here, and 2048/2 - 1 = 1023 for m = 11
  // below.
  EXPECT_EQ(fftTableEntries(), 511u);

  // m = 0 frees the table and leaves the data as it is.
  const std::vector<float> before = data;
  fftCompute(data.data(), 0);
  EXPECT_EQ(fftCachedExponent(), 0);
  EXPECT_EQ(fftTableEntries(), 0u);
  EXPECT_EQ(data, before);

  // The build counter is shared by the whole process and earlier tests raise it, so only the
  // difference counts. The table was just freed, so m = 10 builds again, m = 11 builds a second
  // time, and the repeated m = 11 adds nothing.
  const unsigned builds = fftTableBuilds();
  fftCompute(data.data(), 10);
  EXPECT_EQ(fftTableEntries(), 511u);
  fftCompute(data.data(), 11);
  EXPECT_EQ(fftTableEntries(), 1023u);
  EXPECT_EQ(fftTableBuilds(), builds + 2);
  fftCompute(data.data(), 11);
  EXPECT_EQ(fftTableBuilds(), builds + 2);  // reused
}

// The DTF thread and main-thread recalculations transform at the same time,
// with different sizes: each must still get its own right answer.
TEST(FftCompute, ConcurrentTransformsOfTwoSizes) {
  // Each thread owns its buffer and its flag, so the transform's internal state is all they can
  // share. The flag also ends the rounds at the first wrong answer and is read only after both
  // joins.
  auto worker = [](int m, bool* ok) {
    const std::size_t n = std::size_t(1) << m;
    for (int round = 0; round < 40 && *ok; ++round) {
      std::vector<float> data(2 * n, 0.0f);
      data[2] = 1.0f;  // bin 1: e^(j 2 pi n / N) / N
      fftCompute(data.data(), m);
      // Checks output sample 37, stored at data[74] and data[75]. For N = 1024 the angle is about
      // 0.227, giving about 9.5e-4 and 2.2e-4; for N = 2048 the real part is about 4.9e-4. Results
      // of the two sizes therefore differ by far more than the 1e-6 tolerance.
      const double angle = 2 * M_PI * 37 / double(n);
      if (std::fabs(data[74] - std::cos(angle) / n) > 1e-6 ||
          std::fabs(data[75] - std::sin(angle) / n) > 1e-6)
        *ok = false;
    }
  };
  bool ok10 = true, ok11 = true;
  std::thread a(worker, 10, &ok10), b(worker, 11, &ok11);
  a.join();
  b.join();
  EXPECT_TRUE(ok10);
  EXPECT_TRUE(ok11);
}

TEST(EllipticFunctions, MatchScipySpecial) {
  // The script slices its input by position: 9 values here, then 7 pairs up to index 23, then 7
  // more pairs. Adding or removing an entry in any of the three lists means changing those slices
  // and the expected reply size too.
  const std::vector<double> m1s = {1e-12, 1e-6, 0.01, 0.1, 0.3, 0.5, 0.9, 0.999, 1.0};
  const std::vector<std::pair<double, double>> phiM = {
      {0.3, 0.5}, {1.2, 0.9}, {1.5, 0.99}, {-0.7, 0.2}, {4.0, 0.7}, {1.5707, 0.999999}, {0.5, 0.0}};
  // The last two pairs put the parameter close to 0 and close to 1, the two ends of its range.
  const std::vector<std::pair<double, double>> uM = {
      {0.3, 0.5}, {1.2, 0.9}, {2.5, 0.99}, {-0.7, 0.2}, {4.0, 0.7}, {0.8, 1e-10}, {0.8, 0.99999999999}};
  std::vector<double> in;
  for (double v : m1s) in.push_back(v);
  for (auto [p, m] : phiM) in.insert(in.end(), {p, m});
  for (auto [u, m] : uM) in.insert(in.end(), {u, m});
  const std::vector<double> ref = pythonOracle(R"(
from scipy import special
m1 = x[:9]
pm = x[9:23].reshape(-1, 2)
um = x[23:].reshape(-1, 2)
out = [special.ellipkm1(m1), special.ellipe(1 - m1), special.ellipkinc(pm[:, 0], pm[:, 1])]
sn, cn, dn, ph = special.ellipj(um[:, 0], um[:, 1])
y = np.concatenate(out + [np.column_stack([sn, cn, dn, ph]).ravel()])
)", in);
  ASSERT_EQ(ref.size(), 9u + 9u + 7u + 28u);
  // r walks the flat reply in the order the script joins it, so the loops below must keep that
  // order and take one value per check.
  std::size_t r = 0;
  for (double m1 : m1s) {
    const double want = ref[r++];
    if (m1 == 0) continue;
    // The first argument of ellpk is the complement 1 - m, hence ellipkm1 as reference. The
    // integral grows without bound as m1 nears 0 (about 15.2 at 1e-12), so the tolerance is
    // relative; ellpe stays between 1 and pi/2 and gets an absolute one.
    EXPECT_NEAR(ellpk(m1), want, 1e-14 * want) << "ellpk " << m1;
  }
  for (double m1 : m1s) EXPECT_NEAR(ellpe(m1), ref[r++], 1e-14) << "ellpe " << m1;
  for (auto [p, m] : phiM) EXPECT_NEAR(ellik(p, m), ref[r++], 1e-13) << "ellik " << p << " " << m;
  for (auto [u, m] : uM) {
    double sn, cn, dn, ph;
    ASSERT_EQ(ellpj(u, m, &sn, &cn, &dn, &ph), 0);
    EXPECT_NEAR(sn, ref[r++], 1e-12) << "sn " << u << " " << m;
    EXPECT_NEAR(cn, ref[r++], 1e-12) << "cn " << u << " " << m;
    EXPECT_NEAR(dn, ref[r++], 1e-12) << "dn " << u << " " << m;
    EXPECT_NEAR(ph, ref[r++], 1e-12) << "phi " << u << " " << m;
  }
}

TEST(EllipticFunctions, DomainErrorsReportAndReturnFallbacks) {
  struct Case {
    double (*run)();
    double value;
    const char* text;
    int kind;
  };
  // ellpk(0.0) asks for the integral at m = 1, where it is infinite, and ellik past pi/2 at m = 1
  // diverges too, so both return MATH_MAXNUM. Arguments outside the domain give 0, or -1 from
  // ellpj.
  const Case cases[] = {
      {[] { return ellpk(-0.5); }, 0.0, "\nellpk domain error\n", MATH_DOMAIN},
      {[] { return ellpk(0.0); }, MATH_MAXNUM, "\nellpk singularity error\n", MATH_SING},
      {[] { return ellpe(1.5); }, 0.0, "\nellpe domain error\n", MATH_DOMAIN},
      {[] { return ellik(2.0, 1.0); }, MATH_MAXNUM, "\nellik singularity error\n", MATH_SING},
      {[] {
         // Folds the status and the four outputs into one number: -1 plus four zeros is -1, so an
         // output left at some other value would normally show in the sum.
         double sn, cn, dn, ph;
         return double(ellpj(1.0, 1.5, &sn, &cn, &dn, &ph)) + sn + cn + dn + ph;
       },
       -1.0, "\nellpj domain error\n", MATH_DOMAIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Capturing afresh for each case ties the text to that one call. The kind is read afterwards,
    // since mathLastError keeps what the last report set.
    testing::internal::CaptureStdout();
    EXPECT_EQ(c.run(), c.value);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.text);
    EXPECT_EQ(mathLastError(), c.kind);
  }
  EXPECT_EQ(ellpe(0.0), 1.0);  // E(1) = 1, no error
  testing::internal::CaptureStdout();
  // A code outside the known kinds still prints a line under the given name, with a general text,
  // and returns 0.
  EXPECT_EQ(mathError("f", 9), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nf unknown error\n");
}

TEST(ComplexFunctions, MatchNumpyAndReportOverflow) {
  // Covers both axes, opposite quadrants and a nearly real value. For -3 - 4j numpy's root is 1 -
  // 2j, which the script negates to -1 + 2j to match csqrt.
  const std::vector<cmplx> zs = {{4, 0}, {-4, 0}, {0, 2}, {0, -2}, {3, 4}, {-3, -4}, {1, 1e-6}, {-1e-3, 5}};
  std::vector<double> in;
  for (const cmplx& z : zs) in.insert(in.end(), {z.r, z.i});
  const std::vector<double> ref = pythonOracle(R"(
z = x[0::2] + 1j * x[1::2]
s = np.sqrt(z)
s = np.where(s.imag < 0, -s, s)  # the library's root is the one in the upper half plane
y = np.column_stack([s.real, s.imag, np.abs(z), (1 / z).real, (1 / z).imag])
)", in);
  ASSERT_EQ(ref.size(), 5 * zs.size());
  for (std::size_t i = 0; i < zs.size(); ++i) {
    SCOPED_TRACE(i);
    cmplx w, q;
    csqrt(&zs[i], &w);
    EXPECT_NEAR(w.r, ref[5 * i], 1e-15 * 4);
    EXPECT_NEAR(w.i, ref[5 * i + 1], 1e-15 * 4);
    EXPECT_NEAR(cabs(&zs[i]), ref[5 * i + 2], 1e-15 * ref[5 * i + 2]);
    const cmplx one{1, 0};
    // The divisor is the first argument and the dividend the second; swapping them would yield z
    // itself.
    cdiv(&zs[i], &one, &q);  // q = 1 / z
    EXPECT_NEAR(q.r, ref[5 * i + 3], 1e-12);
    EXPECT_NEAR(q.i, ref[5 * i + 4], 1e-12);
  }
  // Squaring 1e300 overflows a double, so a plain sqrt(r*r + i*i) would give infinity although the
  // true result, about 1.41e300, fits.
  const cmplx huge{1e300, 1e300};
  EXPECT_DOUBLE_EQ(cabs(&huge), std::sqrt(2.0) * 1e300);
  EXPECT_DOUBLE_EQ(hypot(3.0, 4.0), 5.0);

  const cmplx zero{0, 0}, one{1, 0};
  cmplx q;
  testing::internal::CaptureStdout();
  // A zero divisor is reported on the console, and both parts are set to MATH_MAXNUM instead of
  // infinity or NaN.
  cdiv(&zero, &one, &q);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ncdiv overflow error\n");
  EXPECT_EQ(q.r, MATH_MAXNUM);
  EXPECT_EQ(q.i, MATH_MAXNUM);
}

TEST(ComplexHelpers, MultiplyAndMean) {
  float out[2];
  const float a[2] = {1, 2}, b[2] = {3, 4};
  cplxMul(out, a, b);
  EXPECT_EQ(out[0], -5.0f);
  EXPECT_EQ(out[1], 10.0f);
  float c[2] = {1, 2};
  // The output overlaps an input, so both parts must be worked out before either is stored.
  // Writing the real part -5 first would turn the imaginary part into -5 * 4 + 2 * 3 = -14.
  cplxMul(c, c, b);  // in place
  EXPECT_EQ(c[0], -5.0f);
  EXPECT_EQ(c[1], 10.0f);
  const float v[] = {1, 2, 3, 6};
  EXPECT_FLOAT_EQ(arrayMean(v, 4), 3.0f);
  // An empty array has mean 0, not the NaN of 0 / 0.
  EXPECT_EQ(arrayMean(v, 0), 0.0f);
}

TEST(ReturnLoss, ConversionsFollowTheMeasurementMode) {
  // |0.1|^2 -> 20 dB; the same reflection at another angle gives the same loss.
  EXPECT_NEAR(cplxToReturnLoss(0.1f, 0.0f, OBJECT_VSWR), 20.0f, 1e-5);
  EXPECT_NEAR(cplxToReturnLoss(0.06f, -0.08f, OBJECT_DTF), 20.0f, 1e-4);
  EXPECT_NEAR(cplxToReturnLoss(0.1f, 0.0f, OBJECT_CABLE), 10.0f, 1e-5);   // one way
  EXPECT_FLOAT_EQ(cplxToReturnLoss(2.0f, 0.0f, OBJECT_VSWR), 0.0001f);    // a gain
  EXPECT_EQ(cplxToReturnLoss(0.0f, 0.0f, OBJECT_VSWR), 150.0f);           // clamped
  EXPECT_EQ(cplxToReturnLoss(0.0f, 0.0f, OBJECT_DTF), 150.0f);
  // This mode keeps the sign of 20 log10 |G| and has no 150 dB clamp, so a zero reflection goes to
  // minus infinity.
  EXPECT_EQ(cplxToReturnLoss(0.0f, 0.0f, OBJECT_ILOSS), -std::numeric_limits<float>::infinity());
  EXPECT_NEAR(cplxToReturnLoss(2.0f, 0.0f, OBJECT_IGAIN), 6.0206f, 1e-4);  // as it is
  EXPECT_NEAR(cplxToReturnLoss(0.1f, 0.0f, OBJECT_ILOSS), -20.0f, 1e-5);

  // The two-argument form takes the mode on screen.
  uiSetObject(OBJECT_ILOSS);
  EXPECT_NEAR(cplxToReturnLoss(0.1f, 0.0f), -20.0f, 1e-5);
  uiSetObject(OBJECT_CABLE);
  EXPECT_NEAR(cplxToReturnLoss(0.1f, 0.0f), 10.0f, 1e-5);
  // The mode on screen outlives the test, so it is put back to OBJECT_VSWR for whatever runs next.
  uiSetObject(OBJECT_VSWR);

  // VSWR = (1 + |G|) / (1 - |G|).
  EXPECT_NEAR(returnLossToVswr(20.0f), 1.1f / 0.9f, 1e-5);
  // 6.0206 dB is |G| = 0.5, so 1.5 / 0.5 = 3. At 0 dB |G| is 1 and the divisor vanishes, giving
  // infinity; below 0 dB the formula would turn negative, and 0 is returned instead.
  EXPECT_NEAR(returnLossToVswr(6.0206f), 3.0f, 1e-4);
  EXPECT_EQ(returnLossToVswr(0.0f), std::numeric_limits<float>::infinity());
  EXPECT_EQ(returnLossToVswr(-1.0f), 0.0f);
}

// A segment that ends in a turning point yields that point's value for every position inside it.
// At 1.5 a straight line would give 25 and at 2.5 it would give 17.5, where 30 and 5 are expected.
TEST(InterpPeak, KeepsExtremaAndInterpolatesElsewhere) {
  const float x[] = {0, 1, 2, 3, 4, 5};
  const float y[] = {10, 20, 30, 5, 15, 25};
  struct Case {
    float x0, want;
  };
  const Case cases[] = {
      {-1.0f, 10.0f},  // before the first point
      {0.0f, 10.0f},
      {9.0f, 25.0f},   // past the last
      {5.0f, 25.0f},
      {0.5f, 15.0f},   // rising, no extremum next: linear
      {1.5f, 30.0f},   // rising into the maximum at x = 2
      {2.0f, 30.0f},   // exactly on a point
      {2.5f, 5.0f},    // falling into the minimum at x = 3
      {3.5f, 10.0f},   // rising, then rising: linear
      {4.5f, 20.0f},   // last segment: linear
      {1.0f, 20.0f},   // exactly on a point (t = 1)
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(interpPeak(x, y, 6, c.x0), c.want) << c.x0;
  EXPECT_EQ(interpPeak(x, y, 0, 1.0f), 0.0f);
}

// The walking form must pick the same segment as the search for ascending
// points: several per segment, points on the bins, runs of equal bins and
// points outside the curve on both sides.
TEST(InterpPeak, WalkingGivesTheSearchsValues) {
  // Spacing is uneven, and the three points at x = 1 form segments of zero width, where dividing
  // by the width would fail.
  const float x[] = {0, 0.5f, 1, 1, 1, 2.25f, 3, 4.75f, 5, 6};
  const float y[] = {40, 12, 33, 7, 21, 50, 18, 18, 44, 9};
  const std::size_t n = sizeof x / sizeof x[0];
  std::size_t from = 0;
  // 0.125 is exact in binary, so x0 gathers no rounding error and lands precisely on bins such as
  // 2.25 and 4.75. The positions must ascend because one from serves the whole run.
  for (float x0 = -0.5f; x0 <= 6.5f; x0 += 0.125f)
    EXPECT_EQ(interpPeakFrom(x, y, n, x0, from), interpPeak(x, y, n, x0)) << x0;
  EXPECT_EQ(interpPeakFrom(x, y, 0, 1.0f, from), 0.0f);
}

}  // namespace
