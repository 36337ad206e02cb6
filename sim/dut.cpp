// Connected devices: S-parameters of the chain and its end, and the parser of
// descriptions (the sim-dut language).
#include "dut.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

namespace sim {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// Turns decibels into the exponent exp() needs: 20 dB is 2.303 neper, and exp(-2.303) is 0.1.
constexpr double kNeperPerDb = 1.0 / 8.685889638065035;
constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kMaxParts = 32;
constexpr std::size_t kMaxFaults = 32;
// Small imperfections every real part has.
constexpr double kAttenuatorMatch = 0.02;
constexpr double kAttenuatorDelayS = 0.15e-9;
constexpr double kAmplifierMatch = 0.1;
constexpr double kAmplifierDelayS = 0.8e-9;
constexpr double kAmplifierRapp = 2.0;

// Phase turn of a pure delay: 0.25 ns at 1 GHz is a quarter turn, giving -j.
cplx delay(double fHz, double seconds) { return std::polar(1.0, -kTwoPi * fHz * seconds); }
// Amplitude ratio, not power: 20 dB gives 10, and -6 dB gives about 0.5.
double dbToLinear(double db) { return std::pow(10.0, db / 20.0); }
cplx gammaOf(cplx z) { return (z - kZ0) / (z + kZ0); }

// A matched through connection, the starting value for cascading. The initialiser order is s11,
// s21, s12, s22, so the forward term comes second.
const SParams kIdentity{0.0, 1.0, 1.0, 0.0};

// Two two-ports one after the other.
SParams cascade(const SParams& a, const SParams& b) {
  // Waves bounce repeatedly between a's output and b's input; dividing by d sums that endless
  // series. With kIdentity as a, d is 1 and the result is b.
  const cplx d = 1.0 - a.s22 * b.s11;
  return {a.s11 + a.s12 * a.s21 * b.s11 / d, a.s21 * b.s21 / d, a.s12 * b.s12 / d,
          b.s22 + b.s21 * b.s12 * a.s22 / d};
}

SParams line(double fHz, double lengthM, const Cable& c) {
  // Loss is given per metre at 1 GHz and grows with the root of frequency: 20 m at 0.072 dB/m lose
  // 1.44 dB at 1 GHz and 2.88 dB at 4 GHz.
  const double lossDb = c.lossDbPerM * std::sqrt(fHz / 1e9) * lengthM;
  const double beta = kTwoPi * fHz / (c.velocity * kSpeedOfLight);
  const cplx t = std::exp(cplx(-lossDb * kNeperPerDb, -beta * lengthM));
  return {0.0, t, t, 0.0};
}

// A lossless step: rho towards the port, -rho from the far side.
SParams step(double rho) {
  // Keeps rho² + t² = 1, so no power is lost: rho 0.1 passes 0.995. The magnitude of rho must not
  // exceed 1, or the root is not real.
  const double t = std::sqrt(1.0 - rho * rho);
  return {rho, t, t, -rho};
}

// Cuts the cable into plain sections with a step at each fault. Sorting a copy lets faults be
// given in any order while section lengths stay non-negative: faults at 5 m and 12 m in 20 m give
// sections of 5, 7 and 8 m. The last length relies on the parser having refused faults beyond the
// end.
SParams cableAt(const Cable& c, double fHz) {
  std::vector<Fault> faults = c.faults;
  std::sort(faults.begin(), faults.end(),
            [](const Fault& a, const Fault& b) { return a.distanceM < b.distanceM; });
  SParams s = kIdentity;
  double at = 0;
  for (const Fault& f : faults) {
    s = cascade(s, line(fHz, f.distanceM - at, c));
    s = cascade(s, step(f.rho));
    at = f.distanceM;
  }
  return cascade(s, line(fHz, c.lengthM - at, c));
}

SParams filterAt(const Filter& flt, double fHz) {
  const double f0 = flt.centreMHz * 1e6;
  // Maps the band onto a low-pass scale: 0 at the centre and ±1 at the two band edges, whose
  // geometric mean is the centre. The frequency must be above zero because f0 is divided by it.
  const double omega = (fHz / f0 - f0 / fHz) * flt.centreMHz / flt.bandwidthMHz;
  const cplx s(0.0, omega);
  cplx b = 1.0;
  // Multiplies out the Butterworth poles in the left half plane, so |b|² is 1 + omega^(2 * order).
  // At a band edge that is 2, which puts s21 3 dB below its centre value for any order.
  for (int k = 1; k <= flt.order; ++k)
    b *= s - std::polar(1.0, M_PI * (2.0 * k + flt.order - 1) / (2.0 * flt.order));
  const cplx s21 = dbToLinear(-flt.lossDb) / b;
  const cplx s11 = std::pow(s, flt.order) / b;
  // Only the phase of s21 enters, so |s22| equals |s11| and the lossless phase relation between
  // the two ports holds. The fallback avoids 0/0 when s21 has underflowed to zero.
  const cplx s22 = std::abs(s21) > 0 ? -std::conj(s11) * s21 / std::conj(s21) : -s11;
  return {s11, s21, s21, s22};
}

SParams amplifierAt(const Amplifier& a, double fHz, double driveDbm) {
  // Rapp saturation: linear gain until the output nears psat.
  const double g = dbToLinear(a.gainDb);
  // Uncompressed output relative to psat. Gain 20 dB, drive -10 dBm and psat 10 dBm give 1; the
  // gain is then divided by 2^(1/4), about 1.5 dB of compression. Far above 1, geff falls as fast
  // as the drive rises and the output stays at psat.
  const double out = g * dbToLinear(driveDbm) / dbToLinear(a.psatDbm);
  const double p2 = 2.0 * kAmplifierRapp;
  const double geff = g / std::pow(1.0 + std::pow(out, p2), 1.0 / p2);
  const cplx m = kAmplifierMatch * delay(fHz, 0.3e-9);
  return {m, geff * delay(fHz, kAmplifierDelayS), dbToLinear(-a.isolationDb), m};
}

SParams elementAt(const Element& e, double fHz, double driveDbm) {
  if (auto c = std::get_if<Cable>(&e)) return cableAt(*c, fHz);
  if (auto a = std::get_if<Attenuator>(&e)) {
    const cplx t = dbToLinear(-a->db) * delay(fHz, kAttenuatorDelayS);
    return {kAttenuatorMatch, t, t, kAttenuatorMatch};
  }
  if (auto f = std::get_if<Filter>(&e)) return filterAt(*f, fHz);
  if (auto a = std::get_if<Amplifier>(&e)) return amplifierAt(*a, fHz, driveDbm);
  // A thru lands here and changes nothing.
  return kIdentity;
}

}  // namespace

SParams Device::chainAt(double fHz, double driveDbm) const {
  SParams s = kIdentity;
  for (const Element& e : chain) {
    // An amplifier's gain depends on its own input level, so the port's drive is carried through
    // the gain so far: -10 dBm behind a 20 dB attenuator arrives as about -30 dBm. The floor keeps
    // the logarithm finite when nothing gets through.
    const double level = driveDbm + 20.0 * std::log10(std::max(std::abs(s.s21), 1e-15));
    s = cascade(s, elementAt(e, fHz, level));
  }
  return s;
}

cplx Device::endReflection(double fHz) const {
  const double w = kTwoPi * fHz;
  if (auto o = std::get_if<Open>(&end)) {
    // Normalised admittance of the fringe capacitance; with none, the reflection is +1. The delay
    // is one-way, hence the factor 2e-12: 10 ps turns the phase by 20 ps, there and back.
    const cplx zc(0.0, w * o->fringeFf * 1e-15 * kZ0);
    return (1.0 - zc) / (1.0 + zc) * delay(fHz, 2e-12 * o->delayPs);
  }
  if (auto s = std::get_if<Short>(&end))
    return gammaOf(cplx(0.0, w * s->inductancePh * 1e-12)) * delay(fHz, 2e-12 * s->delayPs);
  if (auto l = std::get_if<Load>(&end)) return gammaOf(cplx(l->ohms, l->reactance));
  if (auto a = std::get_if<Antenna>(&end)) {
    const double rho = dbToLinear(-a->returnLossDb);
    // Series resonance whose resistance at the centre gives exactly the stated return loss: 20 dB
    // is rho 0.1, so r is 1.222 times kZ0. Away from the centre the reactance grows with q and the
    // match worsens. rho must stay below 1.
    const double r = kZ0 * (1.0 + rho) / (1.0 - rho);
    const double q = a->centreMHz / a->bandwidthMHz;
    const double f0 = a->centreMHz * 1e6;
    return gammaOf(cplx(r, r * q * (fHz / f0 - f0 / fHz)));
  }
  return 0.0;
}

// A dc= value wins, with negative meaning none was given. Otherwise a filter or amplifier anywhere
// blocks direct current, and with neither the end decides; cables and attenuators add no
// resistance.
double Device::dcResistance() const {
  if (dcOhms >= 0) return dcOhms;
  for (const Element& e : chain)
    if (std::holds_alternative<Filter>(e) || std::holds_alternative<Amplifier>(e)) return kDcOpen;
  if (std::holds_alternative<Short>(end)) return 0.0;
  if (auto l = std::get_if<Load>(&end)) return l->ohms;
  if (std::holds_alternative<Port2>(end)) return kZ0;
  return kDcOpen;
}

Device defaultDevice() {
  Device d;
  std::string error;
  // The result is not looked at, so this text must stay valid in the description language.
  parseDevice("cable 20 vf=0.88 loss=0.072 antenna 860 rl=20 bw=120", d, error);
  return d;
}

// ---- descriptions ----

namespace {

bool number(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  // The whole word must be consumed, so "20dB" is no number here and fault() strips the unit
  // first. Infinities, NaN and overflowing values are refused.
  return end && *end == '\0' && std::isfinite(v);
}

// One parameter: its target and the range it must lie in.
struct Param {
  // Points at a local of parseDevice, so a Param must not outlive the pass that built it.
  double* target;
  double lo, hi;
};

// Checks words and stores their values through the targets it is given. Failures put a message in
// the caller's string and return false, so callers can return the call's result directly.
class Parser {
 public:
  explicit Parser(std::string& error) : error_(error) {}

  bool fail(const std::string& message) {
    error_ = message;
    return false;
  }

  // Applies "key=value" or a bare number (the part's first parameter).
  bool apply(const std::string& part, const std::string& word, const std::map<std::string, Param>& params,
             const char* positional) {
    const auto eq = word.find('=');
    // Parts without a positional name pass "", which makes a bare number an unknown parameter for
    // them.
    const std::string key = eq == std::string::npos ? positional : word.substr(0, eq);
    const std::string value = eq == std::string::npos ? word : word.substr(eq + 1);
    auto it = params.find(key);
    if (key.empty() || it == params.end()) return fail(part + ": unknown parameter \"" + word + "\"");
    double v = 0;
    if (!number(value, v))
      return fail(part + ": \"" + word + "\" is " + (eq == std::string::npos ? "neither a number nor a part" : "not a number"));
    if (v < it->second.lo || v > it->second.hi) {
      std::ostringstream m;
      m << part << ": " << key << " must lie in " << it->second.lo << " .. " << it->second.hi;
      return fail(m.str());
    }
    *it->second.target = v;
    return true;
  }

  // fault=DIST:RHO, RHO a magnitude below 1 or a return loss "20dB".
  bool fault(const std::string& value, Cable& c) {
    const auto colon = value.find(':');
    double d = 0, r = 0;
    std::string rv = colon == std::string::npos ? "" : value.substr(colon + 1);
    const bool db = rv.size() > 2 && (rv.compare(rv.size() - 2, 2, "dB") == 0 ||
                                      rv.compare(rv.size() - 2, 2, "db") == 0);
    if (db) rv.resize(rv.size() - 2);
    if (colon == std::string::npos || !number(value.substr(0, colon), d) || !number(rv, r))
      return fail("cable: fault must read DISTANCE:RHO or DISTANCE:RLdB");
    // Converted before the range check, so "5:20dB" stores 0.1 while "5:0dB" becomes 1 and is
    // refused.
    if (db) r = dbToLinear(-r);
    if (r < 0 || r >= 1) return fail("cable: fault reflection must lie in 0 .. 1");
    if (d < 0) return fail("cable: fault distance must not be negative");
    if (c.faults.size() >= kMaxFaults) return fail("cable: too many faults");
    c.faults.push_back({d, r});
    return true;
  }

 private:
  std::string& error_;
};

bool isEnd(const std::string& w) {
  return w == "open" || w == "short" || w == "load" || w == "antenna" || w == "port2";
}
// These names also mark where the previous part's arguments stop. A name added here needs its own
// branch in parseDevice, whose final else treats whatever is left as port2.
bool isPart(const std::string& w) {
  return w == "cable" || w == "attenuator" || w == "att" || w == "filter" || w == "amplifier" ||
         w == "amp" || w == "thru" || isEnd(w);
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Without a '#', find() returns npos and the whole line is kept. Line ends count as spaces, so
    // a part may span lines.
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
  }
  return out;
}

}  // namespace

// Builds the device in a local and moves it to `out` at the very end, so a failed parse leaves the
// caller's device as it was. Each pass takes a part name, gathers words up to the next part name,
// applies them to that part's locals, then calls finish to add the part.
bool parseDevice(const std::string& text, Device& out, std::string& error) {
  if (text.size() > kMaxText) {
    error = "description too long";
    return false;
  }
  Parser p(error);
  Device d;
  bool ended = false;
  bool needsPort2 = false;
  // Stays negative unless an end gives dc=, whose range starts at 0; dcResistance() reads negative
  // as not given.
  double dc = -1;
  const std::vector<std::string> ws = words(text);
  for (std::size_t i = 0; i < ws.size();) {
    const std::string kind = ws[i++];
    if (!isPart(kind)) return p.fail("unknown part \"" + kind + "\"");
    if (ended) return p.fail("nothing may follow the end of the chain (\"" + kind + "\")");
    if (d.chain.size() >= kMaxParts) return p.fail("too many parts");
    std::vector<std::string> args;
    while (i < ws.size() && !isPart(ws[i])) args.push_back(ws[i++]);

    std::map<std::string, Param> params;
    const char* positional = "";
    // Runs after the arguments are applied, so checks across parameters don't depend on their
    // order: "cable fault=5:0.1 20" is accepted. It captures this pass's locals by reference and
    // must be called within the pass.
    std::function<bool()> finish = [] { return true; };
    Cable cable;
    Attenuator att;
    Filter filter;
    Amplifier amp;
    Open open;
    Short shrt;
    Load load;
    Antenna antenna;
    // Zero means not given, since accepted values start at 1.
    double vswr = 0;
    const Param dcParam{&dc, 0, 1e9};
    if (kind == "cable") {
      params = {{"length", {&cable.lengthM, 0, 2000}},
                {"vf", {&cable.velocity, 0.1, 1}},
                {"loss", {&cable.lossDbPerM, 0, 3}}};
      positional = "length";
      finish = [&] {
        for (const Fault& f : cable.faults)
          if (f.distanceM > cable.lengthM) return p.fail("cable: a fault lies beyond the cable's end");
        d.chain.push_back(cable);
        return true;
      };
    } else if (kind == "attenuator" || kind == "att") {
      params = {{"db", {&att.db, 0, 100}}};
      positional = "db";
      finish = [&] { d.chain.push_back(att); needsPort2 = true; return true; };
    } else if (kind == "filter") {
      // Param targets are doubles, so the order is read into one and truncated: 3.7 becomes 3. The
      // arguments must therefore be applied in this branch, then cleared so the shared loop
      // doesn't apply them again.
      double order = filter.order;
      params = {{"centre", {&filter.centreMHz, 1, 6000}},
                {"bw", {&filter.bandwidthMHz, 0.1, 6000}},
                {"order", {&order, 1, 9}},
                {"loss", {&filter.lossDb, 0, 20}}};
      positional = "centre";
      for (const auto& a : args)
        if (!p.apply(kind, a, params, positional)) return false;
      filter.order = int(order);
      args.clear();
      finish = [&] { d.chain.push_back(filter); needsPort2 = true; return true; };
    } else if (kind == "amplifier" || kind == "amp") {
      params = {{"gain", {&amp.gainDb, -20, 60}},
                {"psat", {&amp.psatDbm, -30, 40}},
                {"isolation", {&amp.isolationDb, 0, 120}}};
      positional = "gain";
      finish = [&] { d.chain.push_back(amp); needsPort2 = true; return true; };
    } else if (kind == "thru") {
      finish = [&] { d.chain.push_back(Thru{}); needsPort2 = true; return true; };
    } else if (kind == "open") {
      params = {{"c", {&open.fringeFf, 0, 1000}}, {"delay", {&open.delayPs, 0, 10000}}, {"dc", dcParam}};
      finish = [&] { d.end = open; ended = true; return true; };
    } else if (kind == "short") {
      params = {{"l", {&shrt.inductancePh, 0, 10000}}, {"delay", {&shrt.delayPs, 0, 10000}}, {"dc", dcParam}};
      finish = [&] { d.end = shrt; ended = true; return true; };
    } else if (kind == "load") {
      params = {{"r", {&load.ohms, 0, 1e6}}, {"x", {&load.reactance, -1e6, 1e6}},
                {"vswr", {&vswr, 1, 1000}}, {"dc", dcParam}};
      positional = "r";
      finish = [&] {
        // vswr overrides r wherever it stands: vswr=2 gives a resistance of twice kZ0.
        if (vswr > 0) load.ohms = kZ0 * vswr;
        d.end = load;
        ended = true;
        return true;
      };
    } else if (kind == "antenna") {
      params = {{"centre", {&antenna.centreMHz, 1, 6000}},
                {"rl", {&antenna.returnLossDb, 0.1, 60}},
                {"bw", {&antenna.bandwidthMHz, 0.1, 6000}},
                {"dc", dcParam}};
      positional = "centre";
      finish = [&] { d.end = antenna; ended = true; return true; };
    } else {  // port2
      finish = [&] { d.end = Port2{}; ended = true; return true; };
    }
    for (const auto& a : args) {
      // A fault is a pair and may be repeated, so it bypasses the single-number parameters.
      if (kind == "cable" && a.rfind("fault=", 0) == 0) {
        if (!p.fault(a.substr(6), cable)) return false;
      } else if (!p.apply(kind, a, params, positional)) {
        return false;
      }
    }
    if (!finish()) return false;
  }
  // With no end named, a chain of cables alone, or no parts at all, is left open; other parts
  // imply the second port. So "cable 10" ends open, and "cable 10 att 20" ends at port2.
  if (!ended) d.end = needsPort2 ? End{Port2{}} : End{Open{}};
  d.dcOhms = dc;
  d.text = text;
  out = std::move(d);
  return true;
}

}  // namespace sim
