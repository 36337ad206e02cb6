// Radix-2 inverse FFT, in place, on interleaved complex f32 samples, with a
// twiddle table cached per transform size.
#pragma once

#include <cstddef>

// Transforms N = 2^m samples: x[n] = (1/N) sum_k X[k] e^(+j 2 pi k n / N).
// m = 0 releases the cached table and leaves the data as it is. m is at most
// FFT_MAX_EXPONENT. Safe to call from several threads at once.
void fftCompute(float* data, int m);
// The same for data whose samples from `leading` on are zero (a zero-padded
// sweep): the first stages skip the butterflies of zeros. leading <= N.
void fftComputeLeading(float* data, int m, std::size_t leading);

constexpr int FFT_MAX_EXPONENT = 24;

// The cache, for tests: its exponent (0 = none), its number of complex
// entries (N/2 - 1) and how many tables have been built so far.
int fftCachedExponent();
std::size_t fftTableEntries();
unsigned fftTableBuilds();
