/*
 * Works on big-endian byte strings in a fixed buffer: conversion to and from a number, masked
 * comparison, bit access, addition and filling from the port. Bit indexes and the lengths of
 * second operands are taken on the caller's word.
 */
#include "xsvf/lenval.h"

#include "xsvf/port.h"

std::uint32_t value(const lenVal& v) {
  std::uint32_t n = 0;
  const int first = v.len > 4 ? v.len - 4 : 0;
  for (int i = first; i < v.len; ++i) n = (n << 8) | v.val[std::size_t(i)];
  return n;
}

void initLenVal(lenVal& v, std::uint32_t number) {
  v.len = 4;
  for (int i = 3; i >= 0; --i, number >>= 8) v.val[std::size_t(i)] = static_cast<unsigned char>(number & 0xFF);
}

bool EqualLenVal(const lenVal& a, const lenVal& b, const lenVal& mask) {
  for (int i = 0; i < a.len; ++i) {
    const auto k = std::size_t(i);
    if ((a.val[k] ^ b.val[k]) & mask.val[k]) return false;
  }
  return true;
}

int RetBit(const lenVal& v, int bit) {
  const auto byte = std::size_t(bit / 8);
  return (v.val[byte] >> (7 - bit % 8)) & 1;
}

void SetBit(lenVal& v, int bit, int level) {
  const auto byte = std::size_t(bit / 8);
  const auto m = static_cast<unsigned char>(1u << (7 - bit % 8));
  v.val[byte] = static_cast<unsigned char>(level ? v.val[byte] | m : v.val[byte] & ~m);
}

// result may be the same object as a, since both are used at the same index and the read comes
// first. 01 FF + 00 01 gives 02 00; a carry out of the first byte is dropped.
void addVal(lenVal& result, const lenVal& a, const lenVal& b) {
  unsigned carry = 0;
  for (int i = a.len - 1; i >= 0; --i) {
    const auto k = std::size_t(i);
    const unsigned sum = unsigned(a.val[k]) + unsigned(b.val[k]) + carry;
    result.val[k] = static_cast<unsigned char>(sum & 0xFF);
    carry = sum >> 8;
  }
  result.len = a.len;
}

// A refused size leaves v untouched; a file that ends early leaves the new length with just the
// leading bytes replaced.
bool readVal(xsvf::Port& port, lenVal& v, std::int64_t bytes) {
  if (bytes < 0 || bytes > LENVAL_MAX_BYTES) return false;
  v.len = static_cast<short>(bytes);
  for (std::int64_t i = 0; i < bytes; ++i)
    if (!port.readByte(&v.val[std::size_t(i)])) return false;
  return true;
}
