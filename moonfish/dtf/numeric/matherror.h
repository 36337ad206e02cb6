// Error reporting of the numeric library (elliptic functions, complex
// arithmetic): a console line and the kind of the last error.
#pragma once

enum {
  MATH_DOMAIN = 1,     // argument outside the function's domain
  MATH_SING = 2,       // singularity
  MATH_OVERFLOW = 3,
  MATH_UNDERFLOW = 4,
  MATH_TLOSS = 5,      // total loss of precision
  MATH_PLOSS = 6,      // partial loss of precision
};

// Prints the function name and the error text, records the kind; returns 0.
int mathError(const char* name, int kind);
// Kind recorded by the last mathError call (0 before any).
int mathLastError();
