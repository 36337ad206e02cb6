// In-place radix-2 inverse FFT with a cached twiddle table.
#include "dtf/numeric/fft.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "core/assertion.h"

namespace {

// Entry k - 1 is e^(+j 2 pi k / N), k = 1 .. N/2 - 1, interleaved.
using Twiddles = std::vector<float>;
constexpr double kPi = 3.14159265358979323846;

// The cache is shared by the DTF thread and main-thread recalculations: a
// transform takes its own reference to the table under the lock, so a
// concurrent size change cannot free the table under it.
std::mutex _fftLock;
int _fftExponent = 0;
std::shared_ptr<const Twiddles> _fftTable;
unsigned _fftBuilds = 0;

std::shared_ptr<const Twiddles> buildTable(int m) {
  const std::size_t n = std::size_t(1) << m;
  const std::size_t entries = n / 2 - 1;
  std::shared_ptr<Twiddles> table;
  try {
    table = std::make_shared<Twiddles>(2 * entries, 0.0f);
  } catch (const std::bad_alloc&) {
    std::printf("\nUnable to allocate complex W array");
    std::exit(1);
  }
  // Rotation by recurrence, in double so the error stays small over N/2 steps.
  const double angle = kPi / double(n / 2);
  const double c = std::cos(angle), s = std::sin(angle);
  double wr = c, wi = s;
  for (std::size_t k = 1; k <= entries; ++k) {
    (*table)[2 * (k - 1)] = float(wr);
    (*table)[2 * (k - 1) + 1] = float(wi);
    const double r = wr * c - wi * s;
    wi = wr * s + wi * c;
    wr = r;
  }
  return table;
}

// The table for m, rebuilt when the size changed; null for m = 0.
std::shared_ptr<const Twiddles> tableFor(int m) {
  std::lock_guard<std::mutex> lock(_fftLock);
  if (m != _fftExponent) {
    _fftTable.reset();
    _fftExponent = m;
    if (m != 0) {
      _fftTable = buildTable(m);
      ++_fftBuilds;
    }
  }
  return _fftTable;
}

// A stage whose blocks hold samples only in their first `leading` places,
// all in the first half: each butterfly copies its sample to the first half
// as it is and rotates it into the second. The arithmetic of the full stage
// with the zeros left out, so the result is the same.
void spreadStage(float* x, std::size_t n, std::size_t le, std::size_t windex, const Twiddles& w,
                 std::size_t leading) {
  for (std::size_t j = 0; j < n; j += 2 * le) {
    const float* t = x + 2 * j;
    float* u = x + 2 * (j + le);
    u[0] = t[0];
    u[1] = t[1];
    for (std::size_t k = 1; k < leading; ++k) {
      const float wr = w[2 * (k * windex - 1)], wi = w[2 * (k * windex - 1) + 1];
      u[2 * k] = t[2 * k] * wr - t[2 * k + 1] * wi;
      u[2 * k + 1] = t[2 * k] * wi + t[2 * k + 1] * wr;
    }
  }
}

// Butterfly stages, decimation in frequency. While a stage's half block
// covers every sample that can be nonzero, it only spreads them.
void stages(float* x, std::size_t n, int m, const Twiddles& w, std::size_t leading) {
  std::size_t le = n;
  std::size_t windex = 1;
  for (int stage = 0; stage < m; ++stage) {
    le /= 2;
    if (leading <= le) {
      spreadStage(x, n, le, windex, w, leading);
      windex *= 2;
      continue;
    }
    for (std::size_t j = 0; j < n; j += 2 * le) {
      float* t = x + 2 * j;
      float* u = x + 2 * (j + le);
      const float tr = t[0], ti = t[1];
      t[0] = tr + u[0];
      t[1] = ti + u[1];
      u[0] = tr - u[0];
      u[1] = ti - u[1];
    }
    for (std::size_t k = 1; k < le; ++k) {
      const float wr = w[2 * (k * windex - 1)], wi = w[2 * (k * windex - 1) + 1];
      for (std::size_t j = k; j < n; j += 2 * le) {
        float* t = x + 2 * j;
        float* u = x + 2 * (j + le);
        const float dr = t[0] - u[0], di = t[1] - u[1];
        t[0] += u[0];
        t[1] += u[1];
        u[0] = dr * wr - di * wi;
        u[1] = dr * wi + di * wr;
      }
    }
    windex *= 2;
  }
}

void bitReverse(float* x, std::size_t n) {
  std::size_t j = 0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    std::size_t k = n / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
    if (i < j) {
      std::swap(x[2 * i], x[2 * j]);
      std::swap(x[2 * i + 1], x[2 * j + 1]);
    }
  }
}

}  // namespace

void fftCompute(float* data, int m) {
  MF_ASSERT(m >= 0 && m <= FFT_MAX_EXPONENT, "m", "fftCompute");
  fftComputeLeading(data, m, std::size_t(1) << m);
}

void fftComputeLeading(float* data, int m, std::size_t leading) {
  MF_ASSERT(m >= 0 && m <= FFT_MAX_EXPONENT, "m", "fftCompute");
  const std::shared_ptr<const Twiddles> table = tableFor(m);
  if (m == 0) return;  // a one-point transform is the identity
  MF_ASSERT(data != nullptr, "data", "fftCompute");
  const std::size_t n = std::size_t(1) << m;
  MF_ASSERT(leading <= n, "leading", "fftCompute");
  stages(data, n, m, *table, leading);
  bitReverse(data, n);
  const float scale = float(1.0 / double(n));
  for (std::size_t i = 0; i < 2 * n; ++i) data[i] *= scale;
}

int fftCachedExponent() {
  std::lock_guard<std::mutex> lock(_fftLock);
  return _fftExponent;
}

std::size_t fftTableEntries() {
  std::lock_guard<std::mutex> lock(_fftLock);
  return _fftTable ? _fftTable->size() / 2 : 0;
}

unsigned fftTableBuilds() {
  std::lock_guard<std::mutex> lock(_fftLock);
  return _fftBuilds;
}
