// Unpacking an archive a checker passed, the way the programs do (tar into
// an empty folder), and proving that nothing landed or points outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The input gzip-compressed into a file of this machine: gives the fuzzer the
// tar headers behind the compression to mutate directly.
void fuzzWriteGzip(const std::string& file, const std::uint8_t* data, std::size_t size);

// Extracts the gzip tar `archive` with tar into `folder` (emptied first) and
// aborts when anything appeared beside `folder`, or a member lies or a link
// resolves outside `folder`/`top` (`top` "" for the folder itself). Machine
// paths; `folder` is removed again afterwards.
void fuzzUnpackConfined(const std::string& archive, const std::string& folder, const std::string& top);
