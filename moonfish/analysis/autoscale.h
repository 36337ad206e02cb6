// Autoscale: fits the scale of the current mode and view to the data shown,
// with a margin and rounding per quantity, inside fixed outer bounds.
#pragma once

constexpr int AUTOSCALE_MAX_POINTS = 2000;
// Values at or below this are not measured points.
constexpr float AUTOSCALE_INVALID = -10000000.0f;

// Largest and smallest valid value and where they are (the first of equal
// extremes); both at index 0 when no value is valid.
struct stEXTREMES {
  float max, min;
  int maxIndex, minIndex;
};
stEXTREMES autoscaleExtremes(const float* data, int count);

// Mode and scale type select the scale. With diagnostic logging off they are
// ignored: the current mode and view and the data on screen are used. With
// it on, (-1, -1) takes the current mode and view with their live data (the
// amplitude view alternates between its running maximum and minimum). 1 when
// a scale was set; 0 for a mode without a scale, no data, or data that would
// leave the scale without height.
int autoscaleEnable(int mode, int scaleType, int count, const float* data);
