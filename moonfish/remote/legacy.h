// The legacy trace list and trace record of the single-byte service
// (commands 0x18, 0x11 and 0x21), for PC tools of the older instruments.
// Big-endian throughout. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/tracefile.h"

constexpr std::size_t LEGACY_ENTRY = 41;
constexpr std::size_t LEGACY_HEADER = 324;
constexpr int LEGACY_MAX_ENTRIES = 501;

// The list of stored traces (2 + 41 x count bytes); empty when the stick
// was chosen and is missing. `paths` receives the instrument path of each
// entry in list order.
std::vector<std::uint8_t> legacyTraceList(std::vector<std::string>* paths = nullptr);
// The record of a trace image: the 324-byte header, then 8 bytes per entry.
std::vector<std::uint8_t> legacyTraceRecord(const TraceImage& image, const char* label);
// The type byte of a trace image in the list and the header.
std::uint8_t legacyTraceType(const stTRACEFILE& record);
