// The run-length code of the instrument's file images (traces, setups, last
// state, sensor calibration). Shared by the analyzer and the PC companion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The code: a marker byte (the least frequent value), then plain bytes, and
// runs introduced by the marker.
std::vector<std::uint8_t> fileCompress(const std::uint8_t* image, std::size_t size);
// Decodes at most `limit` bytes; false for a code that ends inside a run or
// claims more than `limit` bytes (out then holds what was decoded so far).
bool fileDecompress(const std::uint8_t* code, std::size_t size, std::size_t limit, std::vector<std::uint8_t>& out);
// Decodes until `limit` bytes are out and ignores what follows (such as the
// padding of a transfer's last packet); false for a code that ends inside a
// run first (out then holds what was decoded).
bool fileDecompressPrefix(const std::uint8_t* code, std::size_t size, std::size_t limit,
                          std::vector<std::uint8_t>& out);
