// Points taken through the analyzer's own measurement path (vswrMeasure), and
// a raw capture at a chosen source level for the level tests.
#pragma once

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "device/device.h"
#include "device/rfpath.h"
#include "measure/vswr.h"
#include "power/rfsource.h"

namespace simtest {

constexpr float kNoReference = -99.99f;

struct Point {
  std::complex<double> value;  // (B / A) e^(j phi), or (Re ratio, -99.99) without reference
  double referenceDb = 0;      // 20 log10 A
  bool noReference = false;
};

class Acquisition {
 public:
  // Path as the RF control register and the two-port switch hold it.
  void setPath(bool att1, bool att2, bool twoPort) {
    devhalSetAtt(ATT1, att1);
    devhalSetAtt(ATT2, att2);
    devhalSet2Port(twoPort);
    twoPort_ = twoPort;
  }

  static double rounded(double f) {
    if (f < 25e6) return 25e6;
    const double r = std::fmod(f, 1e5);
    return r <= 5e4 ? f - r : f - r + 1e5;
  }

  // One point as the analyzer measures it, with its level table.
  Point measure(double fHz) {
    if (dacTableState() == 0) dacLoadTables();
    vswrGet()->currentPoint = 1;  // inside a sweep: no first-point settling
    std::complex<float> out;
    vswrMeasure(&out, fHz);
    float refAmp = 0;
    vswrLastRaw(&refAmp, nullptr, nullptr);
    Point p;
    p.referenceDb = 20.0 * std::log10(double(refAmp));
    p.noReference = out.imag() <= -99.9f;
    p.value = std::complex<double>(out.real(), out.imag());
    return p;
  }

  // One capture at a chosen source level.
  Point measureAtLevel(double fHz, std::uint16_t dac) {
    DeviceLock lock = devhalLock();
    devhalSetDac(dac);
    devhalTune(rounded(fHz));
    return capture();
  }

  // Trigger and read out whatever the receiver is tuned to now.
  Point capture() {
    DeviceLock lock = devhalLock();
    const std::uint32_t n = twoPort_ ? 500 : 50;
    devhalWriteRegister(DEV_REG_TRIGGER, 1);
    devhalWriteRegister(DEV_REG_TRIGGER, 0);
    float sum[4] = {};
    std::vector<std::uint8_t> block(n * 4);
    for (int b = 0; b < 4; ++b) {
      devhalReadRegister(DEV_REG_CAPTURE[b], block.data(), n * 4);
      for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint8_t* p = &block[4 * i];
        std::int32_t v = std::int32_t(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
        v = (v & 0x1FFFFF) ^ 0x100000;
        v -= 0x100000;  // sign-extended from bit 20
        sum[b] += v == 0 ? 0.00001f : float(v);
      }
    }
    const double a = std::sqrt(double(sum[0]) * sum[0] + double(sum[1]) * sum[1]) / n;
    const double bmag = std::sqrt(double(sum[2]) * sum[2] + double(sum[3]) * sum[3]) / n;
    const std::complex<double> r(sum[0], sum[1]), t(sum[2], sum[3]);
    const std::complex<double> ratio = t * std::conj(r) / (std::norm(r) + 1.2e-63);
    double phi = std::atan2(ratio.imag(), ratio.real());
    const int band = devhalTuneBandIndex();
    if (!(band == 0 || band == 1 || band == 2 || band == 3 || band == 5)) phi = -phi;
    Point p;
    p.referenceDb = 20.0 * std::log10(a);
    p.noReference = p.referenceDb < 40.0;
    p.value = p.noReference ? std::complex<double>(ratio.real(), kNoReference) : std::polar(bmag / a, phi);
    return p;
  }

 private:
  bool twoPort_ = false;
};

}  // namespace simtest
