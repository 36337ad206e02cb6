// Single-precision complex helpers and the conversions between complex
// reflection, return loss and VSWR shared by the reflection and DTF displays.
#pragma once

#include <cstddef>

// out = a x b; each is (re, im). out may be a or b.
void cplxMul(float* out, const float* a, const float* b);

// Return loss in dB (positive) of a complex reflection in the current
// measurement mode: the insertion modes get 10 log10 |z|^2 as it is, the
// others its magnitude clamped to 0 .. 150 dB (a gain becomes 0.0001 dB),
// halved in the one-port cable-loss mode.
float cplxToReturnLoss(float re, float im);
// The same for a given mode (OBJECT_...).
float cplxToReturnLoss(float re, float im, int object);

// VSWR of a return loss in dB; 0 for a negative return loss, infinity at 0 dB.
float returnLossToVswr(float rl);

// y at x0 on the curve (x ascending, n points), keeping a local extremum
// next to x0 instead of interpolating past it.
float interpPeak(const float* x, const float* y, std::size_t n, float x0);
// The same for x0 ascending from call to call: the search walks on from the
// segment of the previous call (from, 0 before the first) instead of
// searching the whole curve.
float interpPeakFrom(const float* x, const float* y, std::size_t n, float x0, std::size_t& from);

// Arithmetic mean; 0 for no values.
float arrayMean(const float* values, std::size_t n);
