// IIR digital filters: Butterworth, Chebyshev and elliptic designs by the
// bilinear transform, and their application to complex sample arrays.
#pragma once

#include <cstddef>
#include <vector>

enum { FILTER_BUTTERWORTH = 1, FILTER_CHEBYSHEV = 2, FILTER_ELLIPTIC = 3 };
enum { FILTER_LOWPASS = 1, FILTER_BANDPASS = 2, FILTER_HIGHPASS = 3, FILTER_BANDSTOP = 4 };

// Designs the filter. rippleDb: passband ripple (kinds 2 and 3); fs: sampling
// frequency; passEdge: passband edge; stopBand: stopband edge when positive,
// minus the stopband attenuation in dB when negative (elliptic only);
// otherEdge: the second passband edge of the band shapes. b and a receive
// the numerator and denominator in powers of z^-1 (a[0] = 1), degree order
// (low and high pass) or 2 x order (band shapes). 0 on success; nonzero after
// printing the reason. Every call has its own working storage.
int filterDesign(int kind, int shape, int order, double rippleDb, double fs, double passEdge,
                 double stopBand, double otherEdge, std::vector<double>& b, std::vector<double>& a);

// The denominator as filterApply takes it: a[1..order] at 0..order-1, then 0.
std::vector<double> filterShiftDenominator(const std::vector<double>& a);

// Runs the filter (transposed direct form II, state cleared) over the real
// parts of count interleaved complex samples, then over the imaginary parts.
// aShifted and b hold order + 1 values.
void filterApply(int order, const double* aShifted, const double* b, std::size_t count,
                 float* samples);
