// The JTAG port an XSVF player drives: four lines, a delay and the file
// being played. Each program implements it over its own hardware access.
#pragma once

#include <cstdint>

namespace xsvf {

class Port {
 public:
  virtual ~Port() = default;
  virtual void setTCK(int bit) = 0;
  virtual void setTMS(int bit) = 0;
  virtual void setTDI(int bit) = 0;
  virtual int readTDOBit() = 0;
  // TCK low, then high: one rising edge.
  virtual void pulseClock() {
    setTCK(0);
    setTCK(1);
  }
  // Run-test time; nothing for 0 or less.
  virtual void waitTime(std::int64_t microseconds) = 0;
  // The next byte of the file; false at its end or on a read error.
  virtual bool readByte(unsigned char* byte) = 0;
};

}  // namespace xsvf
