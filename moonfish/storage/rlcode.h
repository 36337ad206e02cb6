// The run-length code of the instrument's file images (traces, setups, last
// state, sensor calibration) and the verified compressed file writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The read-back of a compressed file did not give the image back: the file is gone.
constexpr int FILE_VERIFY_FAILED = 20;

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

// Compresses and writes the image crash-safely (flash write of file.h). With
// `verify` the written copy is read back and decoded before it replaces the
// old file; a mismatch removes the copy and gives FILE_VERIFY_FAILED, leaving
// any older file in place. 1 on success, -1 when the file could not be written.
int fileWriteCompressed(const std::string& instrumentPath, const std::uint8_t* image, std::size_t size, bool verify);
// Reads a compressed file of at most `maxFileBytes` and decodes at most
// `limit` bytes; false when missing, too large or damaged.
bool fileReadCompressed(const std::string& instrumentPath, std::size_t maxFileBytes, std::size_t limit,
                        std::vector<std::uint8_t>& image);
