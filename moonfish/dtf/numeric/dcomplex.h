// Double-precision complex arithmetic for the filter design, with the
// overflow handling of the classic numeric library: errors go through
// mathError and return its fallback values.
#pragma once

#include <cmath>

struct cmplx {
  double r;
  double i;
};

// c = b + a, c = b - a, c = b * a (the library's operand order).
void cadd(const cmplx* a, const cmplx* b, cmplx* c);
void csub(const cmplx* a, const cmplx* b, cmplx* c);
void cmul(const cmplx* a, const cmplx* b, cmplx* c);
// c = b / a; a zero or tiny divisor reports an overflow and gives (MAXNUM, MAXNUM).
void cdiv(const cmplx* a, const cmplx* b, cmplx* c);
// |z| without intermediate overflow or underflow.
double cabs(const cmplx* z);
// w = sqrt(z), the root in the upper half plane.
void csqrt(const cmplx* z, cmplx* w);
// The hypotenuse: the system maths library's hypot already is the scaled
// sqrt(x^2 + y^2) that the design needs, so it is used under its own name.
using std::hypot;

constexpr double MATH_MAXNUM = 1.79769313486231570815e308;
constexpr double MATH_MACHEP = 1.11022302462515654042e-16;  // 2^-53
constexpr double MATH_PI = 3.14159265358979323846;
constexpr double MATH_PIO2 = 1.57079632679489661923;
