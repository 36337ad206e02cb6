// The complex sample type of measurements and charts.
#pragma once

#include <complex>

using cplx = std::complex<float>;
