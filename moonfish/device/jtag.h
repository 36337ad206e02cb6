// The analyzer's JTAG port: the FPGA's four JTAG lines on the device channel,
// for the XSVF player.
#pragma once

#include <cstdint>
#include <cstdio>

#include "xsvf/port.h"

constexpr std::uint8_t JTAG_LINE_TCK = 0x58;
constexpr std::uint8_t JTAG_LINE_TDI = 0x59;
constexpr std::uint8_t JTAG_LINE_TMS = 0x5A;
constexpr std::uint8_t JTAG_LINE_TDO = 0x5B;

// Plays from an open file; the caller holds devhalLock() for the whole run.
class DeviceJtagPort : public xsvf::Port {
 public:
  explicit DeviceJtagPort(std::FILE* file) : file_(file) {}
  void setTCK(int bit) override;
  void setTMS(int bit) override;
  void setTDI(int bit) override;
  int readTDOBit() override;
  // n x JTAG_WAIT_FACTOR clock pulses: one pulse stands for a microsecond.
  void waitTime(std::int64_t microseconds) override;
  bool readByte(unsigned char* byte) override;

 private:
  std::FILE* file_;
};

// Before playing: TDI, TCK and TMS as outputs, TDO as input, then TMS high.
void devhalJtagBegin();
// After playing: TDI back to an input.
void devhalJtagEnd();
