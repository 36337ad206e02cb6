// lenVal: a big-endian bit string of up to LENVAL_MAX_BYTES bytes, the
// value type of every XSVF shift.
#pragma once

#include <array>
#include <cstdint>

constexpr short LENVAL_MAX_BYTES = 7000;

struct lenVal {
  short len = 0;  // bytes in use, most significant first
  std::array<unsigned char, LENVAL_MAX_BYTES> val{};
};

namespace xsvf {
class Port;
}

// The last up to four bytes as a number.
std::uint32_t value(const lenVal& v);
void initLenVal(lenVal& v, std::uint32_t number);
// Equal under the mask, byte by byte over a's length; equal when a is empty.
bool EqualLenVal(const lenVal& a, const lenVal& b, const lenVal& mask);
// Bit `bit` counted from the most significant bit of the first byte.
int RetBit(const lenVal& v, int bit);
void SetBit(lenVal& v, int bit, int level);
// result = a + b, byte-wise with carry from the last byte toward the first;
// the length is a's.
void addVal(lenVal& result, const lenVal& a, const lenVal& b);
// Reads `bytes` bytes from the port's file; false when more than the buffer
// holds is asked for or the file ends first.
bool readVal(xsvf::Port& port, lenVal& v, std::int64_t bytes);
