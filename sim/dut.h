// What is connected to the simulated instrument: a chain of two-port parts
// from port 1 outwards (cables with faults, attenuators, filters,
// amplifiers, thru) ending in a one-port termination or in port 2.
//
// Try it: `build/sim/sim-dut cable 30 fault=12:0.1 load` with the analyzer
// running (bash scripts/run.sh), or `ctest -R Description` in the build.
#pragma once

#include <complex>
#include <limits>
#include <string>
#include <variant>
#include <vector>

namespace sim {

using cplx = std::complex<double>;

constexpr double kZ0 = 50.0;  // the instrument's reference impedance
constexpr double kSpeedOfLight = 299792458.0;

struct SParams {
  cplx s11, s21, s12, s22;
};

// A discontinuity inside a cable: reflection magnitude rho at a distance.
struct Fault {
  double distanceM = 0;
  double rho = 0;
};

struct Cable {
  double lengthM = 10;
  double velocity = 0.88;
  double lossDbPerM = 0.072;  // at 1 GHz, growing with the square root of frequency
  std::vector<Fault> faults;
};
struct Attenuator {
  double db = 10;
};
// Bandpass of Butterworth response.
struct Filter {
  double centreMHz = 900;
  double bandwidthMHz = 50;
  int order = 3;
  double lossDb = 0.5;
};
struct Amplifier {
  double gainDb = 20;
  double psatDbm = 20;  // output level where it saturates
  double isolationDb = 40;
};
struct Thru {};

struct Open {
  double fringeFf = 0;
  double delayPs = 0;
};
struct Short {
  double inductancePh = 0;
  double delayPs = 0;
};
struct Load {
  double ohms = kZ0;
  double reactance = 0;
};
// Series resonance: return-loss dip at the centre, bandwidth sets Q.
struct Antenna {
  double centreMHz = 900;
  double returnLossDb = 20;
  double bandwidthMHz = 60;
};
struct Port2 {};

using Element = std::variant<Cable, Attenuator, Filter, Amplifier, Thru>;
using End = std::variant<Open, Short, Load, Antenna, Port2>;

struct Device {
  std::vector<Element> chain;
  End end = Open{};
  double dcOhms = -1;  // DC resistance at port 1; negative: from the parts
  std::string text;    // the description it was read from

  bool endsAtPort2() const { return std::holds_alternative<Port2>(end); }
  // Cascade of the chain at f; drive is the level at port 1 (amplifiers compress).
  SParams chainAt(double fHz, double driveDbm) const;
  // Reflection of the one-port end (0 for port 2: the instrument's own match is added later).
  cplx endReflection(double fHz) const;
  // DC resistance seen by the bias tee; infinity for a DC open.
  double dcResistance() const;
};

// The device a plain run starts with: a feeder cable ending in an antenna.
Device defaultDevice();

// Reads a description such as "cable 50 vf=0.88 loss=0.1 fault=20:0.1 open".
// Returns false with a message on error; `out` is left unchanged then.
bool parseDevice(const std::string& text, Device& out, std::string& error);

constexpr double kDcOpen = std::numeric_limits<double>::infinity();

}  // namespace sim
