// Complete and incomplete elliptic integrals and the Jacobian elliptic
// functions, by the arithmetic-geometric mean.
#include "dtf/numeric/ellip.h"

#include <cmath>

#include "dtf/numeric/dcomplex.h"
#include "dtf/numeric/matherror.h"

// Evaluates elliptic integrals and the Jacobian elliptic functions. The complete integrals combine
// two polynomials with a logarithm, while ellik and ellpj replace a pair a, b by its arithmetic
// and geometric means until the gap is negligible. ellik also calls ellpk, for whole periods and
// for amplitudes close to pi/2. A failed range check calls mathError and then returns a fallback
// value.
double polyEval(double x, const double* coef, int n) {
  double y = coef[0];
  for (int j = 1; j <= n; ++j) y = y * x + coef[j];
  return y;
}

double polyEval1(double x, const double* coef, int n) {
  // The implied leading 1 makes x + coef[0] the first Horner step, so n must be at least 1. With
  // coef {3, 2}, n = 2 and x = 5 this gives (5 + 3) * 5 + 2 = 42, which is x^2 + 3x + 2.
  double y = x + coef[0];
  for (int j = 1; j < n; ++j) y = y * x + coef[j];
  return y;
}

namespace {
// Rational approximations P(x) - log(x) Q(x) of the complete integrals.
const double kEllpkP[] = {
    1.37982864606273237150e-4, 2.28025724005875567385e-3, 7.97404013220415179367e-3,
    9.85821379021226008714e-3, 6.87489687449949877925e-3, 6.18901033637687613229e-3,
    8.79078273952743772254e-3, 1.49380448916805252718e-2, 3.08851465246711995998e-2,
    9.65735902811690126535e-2, 1.38629436111989062502e0};
const double kEllpkQ[] = {
    2.94078955048598507511e-5, 9.14184723865917226571e-4, 5.94058303753167793257e-3,
    1.54850516649762399335e-2, 2.39089602715924892727e-2, 3.01204715227604046988e-2,
    3.73774314173823228969e-2, 4.88280347570998239232e-2, 7.03124996963957469739e-2,
    1.24999999999870820058e-1, 4.99999999999999999821e-1};
constexpr double kLog4 = 1.3862943611198906188e0;

const double kEllpeP[] = {
    1.53552577301013293365e-4, 2.50888492163602060990e-3, 8.68786816565889628429e-3,
    1.07350949056076193403e-2, 7.77395492516787092951e-3, 7.58395289413514708519e-3,
    1.15688436810574127319e-2, 2.18317996015557253103e-2, 5.68051945617860553470e-2,
    4.43147180560990850618e-1, 1.00000000000000000299e0};
// One value fewer than the P table: ellpe multiplies this polynomial by m1, so it is evaluated
// with degree 9.
const double kEllpeQ[] = {
    3.27954898576485872656e-5, 1.00962792679356715133e-3, 6.50609489976927491433e-3,
    1.68862163993311317300e-2, 2.61769742454493659583e-2, 3.34833904888224918614e-2,
    4.27180926518931511717e-2, 5.85936634471101055642e-2, 9.37499997197644278445e-2,
    2.49999999999888314361e-1};
constexpr int kAgmSteps = 8;  // enough for double precision at any m < 1 - 1e-10
}  // namespace

double ellpk(double m1) {
  if (m1 < 0.0 || m1 > 1.0) {
    mathError("ellpk", MATH_DOMAIN);
    return 0.0;
  }
  // Below this threshold only the constant terms matter, about log 4 and 0.5, which is the formula
  // at the end. Zero is split off before its logarithm is taken.
  if (m1 > MATH_MACHEP) return polyEval(m1, kEllpkP, 10) - std::log(m1) * polyEval(m1, kEllpkQ, 10);
  if (m1 == 0.0) {
    mathError("ellpk", MATH_SING);
    return MATH_MAXNUM;
  }
  return kLog4 - 0.5 * std::log(m1);
}

double ellpe(double m1) {
  if (m1 <= 0.0 || m1 > 1.0) {
    // E(1) is finite, but the general formula would multiply an infinite logarithm by zero and
    // give NaN.
    if (m1 == 0.0) return 1.0;
    mathError("ellpe", MATH_DOMAIN);
    return 0.0;
  }
  return polyEval(m1, kEllpeP, 10) - std::log(m1) * (m1 * polyEval(m1, kEllpeQ, 9));
}

double ellik(double phi, double m) {
  if (m == 0.0) return phi;
  double a = 1.0 - m;
  if (a == 0.0) {
    if (std::fabs(phi) >= MATH_PIO2) {
      mathError("ellik", MATH_SING);
      return MATH_MAXNUM;
    }
    return std::log(std::tan((MATH_PIO2 + phi) / 2.0));
  }
  // Reduce the amplitude to within one half period.
  int npio2 = int(std::floor(phi / MATH_PIO2));
  // Rounds up to an even count so that whole multiples of pi are removed. For phi = 2, floor gives
  // 1, which becomes 2, leaving phi = -1.14 and a result of 2K - F(1.14).
  if (npio2 & 1) npio2 += 1;
  double K = 0.0;
  if (npio2) {
    K = ellpk(a);
    phi -= npio2 * MATH_PIO2;
  }
  const bool negative = phi < 0.0;
  if (negative) phi = -phi;

  double b = std::sqrt(a);
  double t = std::tan(phi);
  double result;
  // The division is made only for a large tangent, so phi = 0 cannot divide by zero.
  const double e = std::fabs(t) > 10.0 ? 1.0 / (b * t) : 0.0;
  if (std::fabs(t) > 10.0 && std::fabs(e) < 10.0) {
    // Near pi/2 the complementary amplitude converges better.
    if (npio2 == 0) K = ellpk(a);
    // Recurses one level at most: the new amplitude has tangent e, below 10 in size, and so takes
    // the other branch.
    result = K - ellik(std::atan(e), m);
  } else {
    // Landen transformation by the arithmetic-geometric mean.
    a = 1.0;
    double c = std::sqrt(m);
    double d = 1;
    int mod = 0;
    while (std::fabs(c / a) > MATH_MACHEP) {
      const double ratio = b / a;
      // Must precede the updates of mod and t, as it needs both from the previous step.
      phi = phi + std::atan(t * ratio) + mod * MATH_PI;
      // Counts the half turns in phi, which atan(t) alone loses once the growing amplitude passes
      // pi/2.
      mod = int((phi + MATH_PIO2) / MATH_PI);
      t = t * (1.0 + ratio) / (1.0 - ratio * t * t);
      c = (a - b) / 2.0;
      const double g = std::sqrt(a * b);
      a = (a + b) / 2.0;
      b = g;
      d += d;
    }
    // The amplitude roughly doubles with each step, so d, equal to 2^steps, scales it back.
    result = (std::atan(t) + mod * MATH_PI) / (d * a);
  }
  if (negative) result = -result;
  return result + npio2 * K;
}

int ellpj(double u, double m, double* sn, double* cn, double* dn, double* phi) {
  if (m < 0.0 || m > 1.0) {
    mathError("ellpj", MATH_DOMAIN);
    *sn = *cn = *dn = *phi = 0.0;
    return -1;
  }
  if (m < 1.0e-9) {  // near the circular functions
    const double t = std::sin(u), b = std::cos(u);
    const double ai = 0.25 * m * (u - t * b);
    *sn = t - ai * b;
    *cn = b + ai * t;
    *phi = u - ai;
    *dn = 1.0 - 0.5 * m * t * t;
    return 0;
  }
  if (m >= 0.9999999999) {  // near the hyperbolic functions
    double ai = 0.25 * (1.0 - m);
    const double b = std::cosh(u);
    const double t = std::tanh(u);
    const double sech = 1.0 / b;
    const double twon = b * std::sinh(u);
    *sn = t + ai * (twon - u) / (b * b);
    *phi = 2.0 * std::atan(std::exp(u)) - MATH_PIO2 + ai * (twon - u) / b;
    // Rescaled only now because sn and phi above need the plain correction factor.
    ai *= t * sech;
    *cn = sech - ai * (twon - u);
    *dn = sech + ai * (twon + u);
    return 0;
  }

  // Index 0 holds the starting values, hence one element more than the step limit.
  double a[kAgmSteps + 1], c[kAgmSteps + 1];
  a[0] = 1.0;
  double b = std::sqrt(1.0 - m);
  c[0] = std::sqrt(m);
  double twon = 1.0;
  int i = 0;
  while (std::fabs(c[i] / a[i]) > MATH_MACHEP) {
    if (i >= kAgmSteps) {
      mathError("ellpj", MATH_OVERFLOW);
      break;
    }
    const double ai = a[i];
    ++i;
    c[i] = (ai - b) / 2.0;
    const double t = std::sqrt(ai * b);
    a[i] = (ai + b) / 2.0;
    b = t;
    twon *= 2.0;
  }

  // Backward recurrence for the amplitude.
  double ph = twon * a[i] * u;
  double previous = ph;
  // At least one step was taken, since m >= 1e-9 makes c[0] exceed the tolerance, so --i ends at
  // zero.
  do {
    const double t = c[i] * std::sin(ph) / a[i];
    // Keeps the amplitude from one level up, which dn needs after the loop.
    previous = ph;
    ph = (std::asin(t) + ph) / 2.0;
  } while (--i);

  *sn = std::sin(ph);
  const double t = std::cos(ph);
  *cn = t;
  *dn = t / std::cos(ph - previous);
  *phi = ph;
  return 0;
}
