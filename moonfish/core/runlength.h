// The run-length code of the instrument's files (traces, setups, the power
// sensor's calibration): a marker byte, then literal bytes and marked runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `in` into at most `capacity` bytes of `out`. Returns the decoded
// length, or -1 when the code is cut short or would decode past `capacity`
// (out then holds the first `capacity` bytes).
long runLengthDecode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity);
