// The FPGA's JTAG port on the simulated board: a 16-state TAP controller
// clocked by the TCK line, with a 6-bit instruction register and, behind it,
// the IDCODE, a status register, the bypass bit and the configuration input.
//
// Configuration: after JPROGRAM clears the device, CFG_IN data registers are
// collected (each one's value, most significant byte first, as the XSVF TDI
// value reads); JSTART checks the stream and starts the design when it is
// whole: "MFCF", a name length byte, the name, then the CRC-32 (IEEE,
// big-endian) of everything before it. STATUS reads bit 0 DONE and bit 1
// CRC error, so a file that checks DONE fails with a TDO mismatch when its
// stream was wrong, as a real device's would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

constexpr std::uint32_t kFpgaIdcode = 0x0A5C7093u;
constexpr int kIrBits = 6;
// Instructions.
constexpr std::uint8_t kIrCfgIn = 0x05;
constexpr std::uint8_t kIrStatus = 0x07;
constexpr std::uint8_t kIrIdcode = 0x09;
constexpr std::uint8_t kIrJprogram = 0x0B;
constexpr std::uint8_t kIrJstart = 0x0C;
constexpr std::uint8_t kIrBypass = 0x3F;
// What Capture-IR loads, as the standard asks (low bits 01).
constexpr std::uint8_t kIrCapture = 0x01;
constexpr const char* kCfgMagic = "MFCF";
// A configuration stream longer than this is refused (a real part's size).
constexpr std::size_t kMaxCfgBytes = 1u << 20;

class JtagTap {
 public:
  // Line levels; a rising TCK edge moves the controller.
  void setTck(int level);
  void setTms(int level) { tms_ = level != 0; }
  void setTdi(int level) { tdi_ = level != 0; }
  // The register's bit at TDO in the shift states; 1 (pulled up) elsewhere.
  int tdo() const;
  // Power-on: Test-Logic-Reset, unconfigured.
  void reset();

  int state() const { return state_; }
  std::uint8_t instruction() const { return ir_; }
  bool configured() const { return done_; }
  // The design the FPGA holds; "" when unconfigured.
  const std::string& design() const { return design_; }
  unsigned long clocks() const { return clocks_; }
  // The configuration data collected since JPROGRAM.
  const std::vector<std::uint8_t>& configStream() const { return cfg_; }

 private:
  void risingEdge();
  void capture();
  void shiftBit();
  void update();
  void startDesign();
  int nextState() const;

  int state_ = 0;
  bool tck_ = false, tms_ = true, tdi_ = false;
  std::uint8_t ir_ = kIrIdcode;
  std::uint64_t irShift_ = 0;
  std::uint64_t drShift_ = 0;
  int drBits_ = 0;                 // length of a fixed data register
  std::vector<bool> cfgBits_;      // CFG_IN bits as shifted, first bit first
  std::vector<std::uint8_t> cfg_;  // collected stream
  bool cfgBroken_ = false;
  bool done_ = false, crcError_ = false;
  std::string design_;
  unsigned long clocks_ = 0;
};

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
std::uint32_t crc32(const std::uint8_t* data, std::size_t n);

}  // namespace sim
