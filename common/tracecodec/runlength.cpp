// Run-length code of the file images.
#include "tracecodec/runlength.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::size_t kShortRun = 3;          // runs up to this length may be written as bytes
constexpr unsigned kOneByteCountLimit = 128;  // counts from here on take two bytes
constexpr std::uint8_t kTwoByteFlag = 0x80;
constexpr std::size_t kMaxRun = 0x8000;       // the largest two-byte count + 1

std::uint8_t leastFrequentByte(const std::uint8_t* image, std::size_t size) {
  std::array<std::size_t, 256> counts{};
  for (std::size_t i = 0; i < size; ++i) ++counts[image[i]];
  std::size_t best = 0;
  for (std::size_t v = 1; v < counts.size(); ++v)
    if (counts[v] < counts[best]) best = v;
  return std::uint8_t(best);
}

void putRun(std::vector<std::uint8_t>& out, std::uint8_t marker, std::uint8_t value, std::size_t length) {
  if (length <= kShortRun && value != marker) {
    out.insert(out.end(), length, value);
    return;
  }
  out.push_back(marker);
  const std::size_t count = length - 1;
  if (length <= kShortRun) {  // a short run of the marker itself
    out.push_back(std::uint8_t(count));
    return;
  }
  if (count < kOneByteCountLimit) {
    out.push_back(std::uint8_t(count));
  } else {
    out.push_back(std::uint8_t((count >> 8) | kTwoByteFlag));
    out.push_back(std::uint8_t(count));
  }
  out.push_back(value);
}

}  // namespace

std::vector<std::uint8_t> fileCompress(const std::uint8_t* image, std::size_t size) {
  std::vector<std::uint8_t> out;
  const std::uint8_t marker = leastFrequentByte(image, size);
  out.push_back(marker);
  for (std::size_t i = 0; i < size;) {
    std::size_t length = 1;
    while (i + length < size && image[i + length] == image[i] && length < kMaxRun) ++length;
    putRun(out, marker, image[i], length);
    i += length;
  }
  return out;
}

namespace {

// The one decoder. Strict: every byte of the code is decoded and nothing
// goes past `limit`. Otherwise decoding ends once `limit` bytes are out and
// what follows is ignored. False for a code that ends inside a run.
bool decode(const std::uint8_t* code, std::size_t size, std::size_t limit, bool strict, std::vector<std::uint8_t>& out) {
  out.clear();
  if (size == 0) return false;
  const std::uint8_t marker = code[0];
  std::size_t i = 1;
  auto emit = [&](std::uint8_t value, std::size_t n) {
    if (n > limit - out.size()) {
      if (strict) return false;
      n = limit - out.size();
    }
    out.insert(out.end(), n, value);
    return true;
  };
  while (i < size && (strict || out.size() < limit)) {
    const std::uint8_t b = code[i++];
    if (b != marker) {
      if (!emit(b, 1)) return false;
      continue;
    }
    if (i >= size) return false;
    std::size_t count = code[i++];
    if (count < kShortRun) {
      if (!emit(marker, count + 1)) return false;
      continue;
    }
    if (count & kTwoByteFlag) {
      if (i >= size) return false;
      count = (count & ~std::size_t(kTwoByteFlag)) << 8 | code[i++];
    }
    if (i >= size) return false;
    if (!emit(code[i++], count + 1)) return false;
  }
  return true;
}

}  // namespace

bool fileDecompress(const std::uint8_t* code, std::size_t size, std::size_t limit, std::vector<std::uint8_t>& out) {
  return decode(code, size, limit, true, out);
}

bool fileDecompressPrefix(const std::uint8_t* code, std::size_t size, std::size_t limit,
                          std::vector<std::uint8_t>& out) {
  return decode(code, size, limit, false, out);
}
