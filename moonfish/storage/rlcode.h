// The verified compressed file writer and reader of the file images; the code
// itself is tracecodec/runlength.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tracecodec/runlength.h"

// The read-back of a compressed file did not give the image back: the file is gone.
constexpr int FILE_VERIFY_FAILED = 20;

// Compresses and writes the image crash-safely (flash write of file.h). With
// `verify` the written copy is read back and decoded before it replaces the
// old file; a mismatch removes the copy and gives FILE_VERIFY_FAILED, leaving
// any older file in place. 1 on success, -1 when the file could not be written.
int fileWriteCompressed(const std::string& instrumentPath, const std::uint8_t* image, std::size_t size, bool verify);
// Reads a compressed file of at most `maxFileBytes` and decodes at most
// `limit` bytes; false when missing, too large or damaged.
bool fileReadCompressed(const std::string& instrumentPath, std::size_t maxFileBytes, std::size_t limit,
                        std::vector<std::uint8_t>& image);
