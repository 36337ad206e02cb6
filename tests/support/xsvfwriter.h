// A small XSVF writer for tests, written from the published format: one
// command byte, then its arguments; values are big-endian byte strings of
// (bits + 7) / 8 bytes. Independent of the player it feeds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds an XSVF stream in memory by appending to one byte buffer, so the order of calls is the
// order of commands. A command method writes its command byte with op() and its arguments with u()
// and raw(), then returns the writer for chaining. Shift data and masks carry no length of their
// own: the caller sets it first with sdrSize() and passes byte strings that match. Nothing closes
// the stream by itself; complete() has to be called last.
class XsvfWriter {
 public:
  using Bytes = std::vector<std::uint8_t>;

  XsvfWriter& complete() { return op(0x00); }
  XsvfWriter& tdoMask(const Bytes& mask) { return op(0x01).raw(mask); }
  // The length field is one byte, so it holds at most 255 bits; sir2() has two bytes for it. For
  // example, sir(6, 9) appends 02 06 09.
  XsvfWriter& sir(int bits, std::uint64_t value) { return op(0x02).u(std::uint64_t(bits), 1).raw(be(value, bits)); }
  XsvfWriter& sir2(int bits, const Bytes& value) { return op(0x15).u(std::uint64_t(bits), 2).raw(value); }
  XsvfWriter& sdr(const Bytes& tdi) { return op(0x03).raw(tdi); }
  XsvfWriter& runTest(std::uint32_t us) { return op(0x04).u(us, 4); }
  XsvfWriter& repeat(int n) { return op(0x07).u(std::uint64_t(n), 1); }
  XsvfWriter& sdrSize(std::uint32_t bits) { return op(0x08).u(bits, 4); }
  XsvfWriter& sdrTdo(const Bytes& tdi, const Bytes& tdo) { return op(0x09).raw(tdi).raw(tdo); }
  XsvfWriter& setSdrMasks(const Bytes& address, const Bytes& data) { return op(0x0A).raw(address).raw(data); }
  XsvfWriter& sdrInc(const Bytes& start, const std::vector<Bytes>& data) {
    // The number of data strings goes into one byte, so no more than 255 fit.
    op(0x0B).raw(start).u(data.size(), 1);
    for (const Bytes& d : data) raw(d);
    return *this;
  }
  // 'B', 'C' or 'E': begin, continue, end of a split shift.
  XsvfWriter& sdrPart(char part, const Bytes& tdi) { return op(std::uint8_t(0x0C + partIndex(part))).raw(tdi); }
  XsvfWriter& sdrTdoPart(char part, const Bytes& tdi, const Bytes& tdo) {
    return op(std::uint8_t(0x0F + partIndex(part))).raw(tdi).raw(tdo);
  }
  XsvfWriter& state(int s) { return op(0x12).u(std::uint64_t(s), 1); }
  XsvfWriter& endIr(int pause) { return op(0x13).u(std::uint64_t(pause), 1); }
  XsvfWriter& endDr(int pause) { return op(0x14).u(std::uint64_t(pause), 1); }
  XsvfWriter& comment(const std::string& text) {
    op(0x16);
    out_.insert(out_.end(), text.begin(), text.end());
    out_.push_back(0);
    return *this;
  }
  XsvfWriter& wait(int waitState, int endState, std::uint32_t us) {
    return op(0x17).u(std::uint64_t(waitState), 1).u(std::uint64_t(endState), 1).u(us, 4);
  }
  XsvfWriter& byte(std::uint8_t b) { return op(b); }

  // A value of `bits` bits as its big-endian bytes.
  static Bytes be(std::uint64_t v, int bits) {
    // Filled from the last byte backwards: be(0x1234, 16) gives 12 34 and be(5, 12) gives 00 05.
    // Sizes over 64 bits get leading zeros. Spare bits of the first byte are not masked, so v must
    // fit in the given bits.
    Bytes b(std::size_t((bits + 7) / 8), 0);
    for (std::size_t i = b.size(); i-- > 0; v >>= 8) b[i] = std::uint8_t(v & 0xFF);
    return b;
  }
  const Bytes& bytes() const { return out_; }
  std::string str() const { return std::string(out_.begin(), out_.end()); }

 private:
  static int partIndex(char part) { return part == 'B' ? 0 : part == 'C' ? 1 : 2; }
  XsvfWriter& op(std::uint8_t b) {
    out_.push_back(b);
    return *this;
  }
  XsvfWriter& u(std::uint64_t v, int n) { return raw(be(v, n * 8)); }
  XsvfWriter& raw(const Bytes& b) {
    out_.insert(out_.end(), b.begin(), b.end());
    return *this;
  }
  Bytes out_;
};
