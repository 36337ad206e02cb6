// What an update package may hold. The package comes from a stick and is not
// trusted: its listing is read before tar sees it.
#pragma once

#include <string>

// The top folder every entry must lie in.
constexpr const char* PACKAGE_TOP = "korvale";
// Entries a package may list before it is refused as unreasonable.
constexpr long PACKAGE_MAX_ENTRIES = 20000;

// Reads the gzip-compressed tar archive (a path on this machine) entry by
// entry. True when every entry is a folder, a regular file, or a link whose
// target stays inside PACKAGE_TOP without passing through another link
// member, and every name is a relative path under PACKAGE_TOP without "..".
// Otherwise false, with the first offending entry and why in `reason`; also
// false for an archive that is not whole, names over PATH_MAX, or too many
// links.
bool packageListingSafe(const std::string& archive, std::string& reason);
