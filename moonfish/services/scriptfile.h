// The script files of the instrument (menu and error scripts): UTF-16 records
// ending in CR LF, read with a bound and converted to the language's encoding.
#pragma once

#include <cstddef>
#include <functional>

// Longest record the reader accepts, in file bytes; longer ones are dropped.
constexpr std::size_t MENUSC_MAX_RECORD = 4096;

// Reads a script file record by record: each record longer than two
// characters and without "//", converted to the language's encoding (still
// ending in CR LF), goes to onRecord. false when the file cannot be opened.
bool menuscReadScript(const char* instrumentPath, int language, const std::function<void(const char*)>& onRecord);
