// The numeric library's error line and last error kind.
#include "dtf/numeric/matherror.h"

#include <atomic>
#include <cstdio>

namespace {
// Index 0 stands for every kind outside 1..6.
const char* const kErrorText[] = {"unknown",   "domain",    "singularity",
                                  "overflow",  "underflow", "total loss of precision",
                                  "partial loss of precision"};
constexpr int kErrorKinds = 6;

// Both the DTF thread and the main thread may report.
std::atomic<int> _lastMathError{0};
}  // namespace

int mathError(const char* name, int kind) {
  std::printf("\n%s ", name);
  _lastMathError = kind;
  const int text = (kind >= 1 && kind <= kErrorKinds) ? kind : 0;
  std::printf("%s error\n", kErrorText[text]);
  return 0;
}

int mathLastError() { return _lastMathError; }
