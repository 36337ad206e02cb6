// Double-precision complex arithmetic with the numeric library's overflow
// handling.
#include "dtf/numeric/dcomplex.h"

#include <cmath>

#include "dtf/numeric/matherror.h"

void cadd(const cmplx* a, const cmplx* b, cmplx* c) {
  c->r = b->r + a->r;
  c->i = b->i + a->i;
}

void csub(const cmplx* a, const cmplx* b, cmplx* c) {
  c->r = b->r - a->r;
  c->i = b->i - a->i;
}

void cmul(const cmplx* a, const cmplx* b, cmplx* c) {
  const double re = b->r * a->r - b->i * a->i;
  c->i = b->r * a->i + b->i * a->r;
  c->r = re;
}

void cdiv(const cmplx* a, const cmplx* b, cmplx* c) {
  const double y = a->r * a->r + a->i * a->i;
  const double p = b->r * a->r + b->i * a->i;
  const double q = b->i * a->r - b->r * a->i;
  if (y < 1.0) {
    const double w = MATH_MAXNUM * y;
    if (std::fabs(p) > w || std::fabs(q) > w || y == 0.0) {
      c->r = MATH_MAXNUM;
      c->i = MATH_MAXNUM;
      mathError("cdiv", MATH_OVERFLOW);
      return;
    }
  }
  c->r = p / y;
  c->i = q / y;
}

double cabs(const cmplx* z) {
  constexpr int kPrecision = 27;  // beyond this exponent gap the smaller part vanishes
  constexpr int kMaxExp = 1024;
  constexpr int kMinExp = -1077;
  if (std::isinf(z->r) || std::isinf(z->i)) return INFINITY;
  if (std::isnan(z->r)) return z->r;
  if (std::isnan(z->i)) return z->i;
  const double re = std::fabs(z->r), im = std::fabs(z->i);
  if (re == 0.0) return im;
  if (im == 0.0) return re;

  int ex, ey;
  std::frexp(re, &ex);
  std::frexp(im, &ey);
  int e = ex - ey;
  if (e > kPrecision) return re;
  if (e < -kPrecision) return im;

  // Scale so that the geometric mean is near 1 before squaring.
  e = (ex + ey) >> 1;
  const double x = std::ldexp(re, -e), y = std::ldexp(im, -e);
  double b = std::sqrt(x * x + y * y);
  int eb;
  std::frexp(b, &eb);
  eb += e;
  if (eb > kMaxExp) {
    mathError("cabs", MATH_OVERFLOW);
    return INFINITY;
  }
  if (eb < kMinExp) return 0.0;
  return std::ldexp(b, e);
}

void csqrt(const cmplx* z, cmplx* w) {
  const double x = z->r, y = z->i;
  if (y == 0.0) {
    if (x < 0.0) {
      w->r = 0.0;
      w->i = std::sqrt(-x);
    } else {
      w->r = std::sqrt(x);
      w->i = 0.0;
    }
    return;
  }
  if (x == 0.0) {
    const double r = std::sqrt(0.5 * std::fabs(y));
    w->r = y > 0 ? r : -r;
    w->i = r;
    return;
  }
  // |z| - x loses digits near the positive real axis: use its series there.
  double t;
  if (std::fabs(y) < 2.0e-4 * std::fabs(x) && x > 0) {
    t = 0.25 * y * (y / x);
  } else {
    t = 0.5 * (cabs(z) - x);
  }
  const double r = std::sqrt(t);
  const cmplx q{y / (2.0 * r), r};
  // One Heron step in complex arithmetic sharpens the root.
  cmplx s;
  cdiv(&q, z, &s);
  cadd(&q, &s, w);
  w->r *= 0.5;
  w->i *= 0.5;
}
