// Upgrade packages from a stick, as the recovery program takes them: the
// marker test, the copy into the RAM file system, the header restore, the
// archive check, then tar into the RAM file system when the check passes.
// The input is also tried gzip-compressed, as the tar stream of a restored
// package and of the link archives inside one.
#include <cstdint>
#include <filesystem>
#include <string>

#include <QString>

#include "fuzzinput.h"
#include "package.h"
#include "platform/paths.h"
#include "unpack.h"

namespace {

const char* const kStickFile = "/data/usb/OLM_FUZZ.FW";
const char* const kCopy = "/mnt/tmpfs/OLM_FUZZ.FW";
const char* const kUnpackInto = "/mnt/tmpfs/unpack/tree";

QString machine(const std::string& instrumentPath) { return QString::fromStdString(platform::path(instrumentPath)); }

void checkAndUnpack(const std::string& archive) {
  if (!packageCheckArchive(archive).empty()) return;
  fuzzUnpackConfined(archive, platform::path(kUnpackInto), "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzRoot();
  fuzzWriteFile(kStickFile, data, size);
  if (packageIsPackage(machine(kStickFile))) {
    fuzzWriteFile(kCopy, data, size);
    if (packageRestoreHeader(machine(kCopy))) checkAndUnpack(platform::path(kCopy));
  }
  const std::string wrapped = platform::path("/mnt/tmpfs/FileLink.tar.gz");
  fuzzWriteGzip(wrapped, data, size);
  checkAndUnpack(wrapped);
  return 0;
}
