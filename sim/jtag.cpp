/*
 * Models a JTAG port clocked bit by bit: callers set TMS and TDI, then raise TCK, and that edge
 * shifts, moves the state and runs the capture or update action of the state it enters. The
 * instruction latched in Update-IR decides what the next Capture-DR loads and whether shifted bits
 * go to a fixed register or to the growing configuration buffer. Each Update-DR under CFG_IN
 * appends whole bytes to the stream. JPROGRAM empties that stream and JSTART checks it and sets
 * the status bits, so a load has to run in that order.
 */
#include "jtag.h"

#include <cstring>

namespace sim {

namespace {
// XSVF numbering of the TAP states.
enum { RESET, IDLE, SEL_DR, CAP_DR, SHIFT_DR, EXIT1_DR, PAUSE_DR, EXIT2_DR, UPDATE_DR,
       SEL_IR, CAP_IR, SHIFT_IR, EXIT1_IR, PAUSE_IR, EXIT2_IR, UPDATE_IR };

// IEEE 1149.1 state graph: next state for TMS 0 and TMS 1.
constexpr int kNext[16][2] = {
    {IDLE, RESET},         {IDLE, SEL_DR},       {CAP_DR, SEL_IR},      {SHIFT_DR, EXIT1_DR},
    {SHIFT_DR, EXIT1_DR},  {PAUSE_DR, UPDATE_DR}, {PAUSE_DR, EXIT2_DR}, {SHIFT_DR, UPDATE_DR},
    {IDLE, SEL_DR},        {CAP_IR, RESET},      {SHIFT_IR, EXIT1_IR},  {SHIFT_IR, EXIT1_IR},
    {PAUSE_IR, UPDATE_IR}, {PAUSE_IR, EXIT2_IR}, {SHIFT_IR, UPDATE_IR}, {IDLE, SEL_DR},
};
constexpr int kStatusBits = 32;
constexpr int kIdcodeBits = 32;
}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out is 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void JtagTap::reset() { *this = JtagTap{}; }

void JtagTap::setTck(int level) {
  // Only a change from low to high clocks the controller; setting a high line high again does
  // nothing.
  const bool rising = level && !tck_;
  tck_ = level != 0;
  if (rising) risingEdge();
}

int JtagTap::nextState() const { return kNext[state_][tms_ ? 1 : 0]; }

void JtagTap::risingEdge() {
  ++clocks_;
  // Shifting tests the state before the move. The edge that leaves a shift state with TMS high
  // therefore still takes its TDI bit, and the edge that enters one takes none.
  if (state_ == SHIFT_DR || state_ == SHIFT_IR) shiftBit();
  const int next = nextState();
  state_ = next;
  if (state_ == RESET) ir_ = kIrIdcode;
  if (state_ == CAP_DR || state_ == CAP_IR) capture();
  if (state_ == UPDATE_DR || state_ == UPDATE_IR) update();
}

void JtagTap::capture() {
  if (state_ == CAP_IR) {
    irShift_ = kIrCapture;
    return;
  }
  cfgBits_.clear();
  switch (ir_) {
    // drBits_ is the register's length, and 0 is the mark for CFG_IN: shiftBit then collects bits
    // without a fixed length.
    case kIrIdcode: drShift_ = kFpgaIdcode, drBits_ = kIdcodeBits; break;
    case kIrStatus: drShift_ = (done_ ? 1u : 0u) | (crcError_ ? 2u : 0u), drBits_ = kStatusBits; break;
    case kIrCfgIn: drShift_ = 0, drBits_ = 0; break;
    default: drShift_ = 0, drBits_ = 1;  // bypass
  }
}

int JtagTap::tdo() const {
  if (state_ == SHIFT_IR) return int(irShift_ & 1);
  if (state_ == SHIFT_DR) return drBits_ ? int(drShift_ & 1) : 0;
  return 1;
}

void JtagTap::shiftBit() {
  if (state_ == SHIFT_IR) {
    // Bits enter at the top and move down, so after six clocks the first one shifted in sits at
    // bit 0.
    irShift_ = (irShift_ >> 1) | (std::uint64_t(tdi_) << (kIrBits - 1));
    return;
  }
  if (drBits_ == 0) {
    if (cfgBits_.size() < kMaxCfgBytes * 8) cfgBits_.push_back(tdi_);
    else cfgBroken_ = true;
    return;
  }
  drShift_ = (drShift_ >> 1) | (std::uint64_t(tdi_) << (drBits_ - 1));
}

void JtagTap::update() {
  if (state_ == UPDATE_IR) {
    ir_ = std::uint8_t(irShift_ & ((1u << kIrBits) - 1));
    if (ir_ == kIrJprogram) {
      cfg_.clear();
      cfgBroken_ = done_ = crcError_ = false;
      design_.clear();
    } else if (ir_ == kIrJstart) {
      startDesign();
    }
    return;
  }
  if (ir_ != kIrCfgIn || cfgBits_.empty()) return;
  // The register's value: the first bit shifted in ends at the least
  // significant end; whole bytes only, most significant first.
  const std::size_t n = cfgBits_.size();
  // A refused register marks the whole stream broken, and only JPROGRAM or reset() clears that
  // mark.
  if (n % 8 != 0 || cfg_.size() + n / 8 > kMaxCfgBytes) {
    cfgBroken_ = true;
    return;
  }
  std::vector<std::uint8_t> bytes(n / 8, 0);
  // With 16 bits, bit 0 lands in bit 0 of bytes[1] and bit 15 in bit 7 of bytes[0].
  for (std::size_t i = 0; i < n; ++i)
    if (cfgBits_[i]) bytes[bytes.size() - 1 - i / 8] |= std::uint8_t(1u << (i % 8));
  cfg_.insert(cfg_.end(), bytes.begin(), bytes.end());
}

void JtagTap::startDesign() {
  const std::size_t magic = std::strlen(kCfgMagic);
  const std::size_t crcBytes = 4;
  // The minimum length is tested first so that the name length byte can be read. The total must
  // then match exactly: a three-letter name needs 4 + 1 + 3 + 4 = 12 bytes, and one byte more
  // fails.
  bool whole = !cfgBroken_ && cfg_.size() >= magic + 1 + crcBytes &&
               std::memcmp(cfg_.data(), kCfgMagic, magic) == 0;
  const std::size_t nameLen = whole ? cfg_[magic] : 0;
  const std::size_t body = magic + 1 + nameLen;
  whole = whole && cfg_.size() == body + crcBytes;
  if (whole) {
    const std::uint32_t stored = std::uint32_t(cfg_[body]) << 24 | std::uint32_t(cfg_[body + 1]) << 16 |
                                 std::uint32_t(cfg_[body + 2]) << 8 | cfg_[body + 3];
    whole = stored == crc32(cfg_.data(), body);
  }
  done_ = whole;
  crcError_ = !whole;
  design_ = whole ? std::string(cfg_.begin() + long(magic) + 1, cfg_.begin() + long(body)) : "";
}

}  // namespace sim
