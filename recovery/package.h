// The upgrade package: a gzip-compressed tar whose first 10 bytes (the fixed
// gzip header) were moved to the end and replaced by a marker starting with
// "BLANK". Recognition, header restore, the flag file, and the check that an
// archive only makes plain files, folders and links inside its own tree.
#pragma once

#include <QString>
#include <QTextStream>

#include <string>

constexpr int kPackageMarkerBytes = 5;
constexpr int kPackageHeaderBytes = 10;

// Whether the file starts with the package marker.
bool packageIsPackage(const QString& file);
// Puts the gzip header back at the start of the (copied) package and zeroes
// the last 10 bytes; the length is unchanged. False when the file cannot be
// opened, is too short to hold a header and a marker, or a read or write
// falls short.
bool packageRestoreHeader(const QString& file);

// One flag-file lookup from the stream's position: 250 when a whole line
// equals the key, else 251.
int packageFlagLookup(const QString& key, QTextStream& in);

// Why an archive is refused; empty when every member is safe to unpack.
// Safe members: files, folders, and links whose path and target stay inside
// the tree, never through another link member. Refused: absolute paths, ".."
// components, device nodes and pipes, pax extended headers, a corrupt or
// truncated stream, more than 20000 members.
std::string packageCheckArchive(const std::string& gzipTarFile);
