// Update packages from a stick (the analyzer's "ak*.gen"): the listing check
// the update runs before tar, then tar itself into the work folder when the
// check passes, as the update unpacks. Each input is tried as the package
// file and, gzip-compressed, as the tar stream inside one.
#include <cstdint>
#include <string>

#include "fuzzinput.h"
#include "maintenance/package.h"
#include "maintenance/update.h"
#include "platform/paths.h"
#include "unpack.h"

namespace {

void checkAndUnpack(const std::string& package) {
  std::string reason;
  if (!packageListingSafe(package, reason)) return;
  // A passed package may only make the korvale/ tree inside the work folder.
  fuzzUnpackConfined(package, platform::path(UPDATE_WORK_FOLDER), PACKAGE_TOP);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzRoot();
  const std::string file = "/mnt/usb/akfuzz.gen";
  fuzzWriteFile(file, data, size);
  checkAndUnpack(platform::path(file));
  const std::string wrapped = platform::path("/mnt/usb/akwrapped.gen");
  fuzzWriteGzip(wrapped, data, size);
  checkAndUnpack(wrapped);
  return 0;
}
