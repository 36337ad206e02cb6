// Files that a power cut never leaves half written: the new content goes to
// a copy beside the file, is synced, and is renamed over the old one, so the
// file holds the old or the new content whenever power fails. Each write,
// sync, rename and removal is a counted step (powercut.h).
//
// Threads: any thread, one writer per file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace platform {

// The copy beside a file being replaced: "<file>.new". A cut can leave it
// behind; the next replace of the file overwrites it.
constexpr const char* kReplaceSuffix = ".new";

enum class Replaced { kWritten, kWriteFailed, kCheckFailed };

// Replaces the file at this machine path (already mapped) with the bytes.
// `check`, when set, sees the synced copy before the rename; refusing it
// keeps the old file. The copy is removed on any failure.
Replaced replaceFile(const std::string& file, const void* data, std::size_t size,
                     const std::function<bool(const std::string& copy)>& check = {});

// Removes the file at this machine path and syncs its folder; true when it is
// gone (or never existed).
bool removeFile(const std::string& file);

}  // namespace platform
