// The RF front end of the simulated board: a reflection bridge and a
// transmission receiver seen through smooth, frequency-dependent error terms,
// a source whose level follows the DAC, and the receiver that turns both
// channels into I/Q samples around a 1 MHz IF.
//
// Try it: calibrate on the running analyzer (C, then `build/sim/sim-dut
// open` etc.), or `ctest -R 'FrontEnd|TwoPort|Captures'` in the build.
// The error terms are made up, smooth and plausible; they are not measured
// from a board.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dut.h"

namespace sim {

// Bits of the RF control register, as the analyzer sets them (moonfish/device/rfpath.cpp).
constexpr std::uint32_t kRfBiasTee = 1u << 0;
constexpr std::uint32_t kRfAtt1 = 1u << 16;
constexpr std::uint32_t kRfAtt2 = 1u << 17;

constexpr double kAtt1Db = 30.0;  // source attenuator (protects amplifiers under test)
constexpr double kAtt2Db = 20.0;  // attenuator ahead of the transmission receiver
constexpr double kReceiverIfHz = 1e6;  // where the analyzer's tuning puts the IF
constexpr std::int32_t kFullScale = (1 << 20) - 1;  // 21-bit samples, as the analyzer decodes them

struct Path {
  bool att1 = false;
  bool att2 = false;
  bool twoPort = false;
};

// One-port: raw = e00 + e10e01 G / (1 - e11 G).
// Two-port: raw = e30 + x G1 + e10e32 S21 / (1 - e11 S11 - e22 S22 + e11 e22 (S11 S22 - S21 S12)),
// x the leak of port 1's reflected wave into the transmission receiver.
struct ErrorTerms {
  cplx e00, e11, e10e01;
  cplx e30, x, e10e32, e22;
};

ErrorTerms errorTerms(double fHz, const Path& path);

// Level at port 1 for a DAC value (sourcemodel.h), in dBm.
double sourceLevelDbm(double fHz, std::uint16_t dac, const Path& path);
// Reference channel amplitude in ADC counts for that level.
double referenceCounts(double levelDbm);

// The ratio test / reference an ideal receiver forms at f for this device.
cplx bridgeRatio(const Device& device, double fHz, const Path& path, double levelDbm);

// One capture as the receiver holds it after a trigger: both channels as
// phasors (already through the IF filter and the image-side phase sense),
// the residual rotation per sample, and the noise seed.
struct Capture {
  cplx reference;
  cplx test;
  cplx rotation = 1.0;
  double noiseCounts = 0;
  std::uint64_t seed = 0;
  bool overload = false;
};

// Tuned receiver: RF, second LO, sample clock as decoded from the programmed words.
struct Receiver {
  double rfHz = 0;
  double lo2Hz = 0;
  double sampleClockHz = 0;
};

// Response of the IF filter to a signal landing `offsetHz` away from the 1 MHz IF.
double ifFilterGain(double offsetHz);

Capture makeCapture(const Device& device, const Receiver& rx, const Path& path, std::uint16_t dac,
                    double noiseCounts, std::uint64_t seed, double absolutePhase);

// Fills `count` samples of block b (0 ref I, 1 ref Q, 2 test I, 3 test Q).
void captureSamples(const Capture& c, int block, std::int32_t* out, std::size_t count);

// Deterministic 64-bit generator (splitmix64) for the board's noise.
class Noise {
 public:
  explicit Noise(std::uint64_t seed = 1) : state_(seed) {}
  std::uint64_t next();
  double uniform();  // (0, 1)
  double gaussian();

 private:
  std::uint64_t state_;
  bool spare_ = false;
  double spareValue_ = 0;
};

}  // namespace sim
