// The RF source of the simulated board: output level at the RF port for a
// level-DAC code. The board turns the DAC code into a level with it, and the
// instrument image's level tables are computed from it.
//
//   level (dBm) = 20 log10(code / 32768) + 13 - 6 (f / 4000 MHz)^2 - 30 (first attenuator on)
//
// Try it: F4 (power/source) on the running analyzer, or
// `ctest -R ReferenceLevelFollowsTheDac` in the build. The numbers are this
// model's own; the image's level tables (image/tables) are derived from them.
#pragma once

#include <cmath>

namespace sourcemodel {

constexpr double kFullScaleDbm = 13.0;     // code 32768 at low frequency
constexpr double kReferenceCode = 32768.0;
constexpr double kRollOffDb = 6.0;         // extra loss at 4000 MHz, growing with f squared
constexpr double kAttenuatorDb = 30.0;     // first attenuator (the board's ATT1)
constexpr int kMaxCode = 65535;

inline double rollOffDb(double mhz) { return kRollOffDb * (mhz / 4000.0) * (mhz / 4000.0); }

inline double levelDbm(double mhz, double code, bool attenuator) {
  if (code <= 0) return -200.0;
  return 20.0 * std::log10(code / kReferenceCode) + kFullScaleDbm - rollOffDb(mhz) -
         (attenuator ? kAttenuatorDb : 0.0);
}

// The code giving the level at the port with the attenuator off.
inline double codeFor(double mhz, double dbm) {
  const double code = kReferenceCode * std::pow(10.0, (dbm - kFullScaleDbm + rollOffDb(mhz)) / 20.0);
  return code > kMaxCode ? kMaxCode : code;
}

}  // namespace sourcemodel
