// Host build only: choosing the instrument root of this process.
#pragma once

#include <string>

namespace platform {

// Replaces the root taken from MOONFISH_ROOT (tests use their own roots).
// Returns false when the folder name holds characters a shell would treat specially.
bool hostSetRoot(const std::string& folder);
// Whether a folder name is safe to stand inside shell commands unquoted.
bool hostRootNameSafe(const std::string& folder);

}  // namespace platform
