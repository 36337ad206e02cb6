// The run-length code of the instrument's files (traces, setups, the power
// sensor's calibration): a marker byte, then literal bytes and marked runs.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `in` into at most `capacity` bytes of `out`: decoding stops once
// `capacity` bytes are out (what follows, such as the padding of the last
// packet of a transfer, is ignored). Returns the decoded length, or -1 when
// the code ends inside a run before `capacity` was reached.
long runLengthDecode(const std::uint8_t* in, std::size_t size, std::uint8_t* out, std::size_t capacity);
