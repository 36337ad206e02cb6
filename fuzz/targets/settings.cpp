// The settings file as the analyzer takes it at start-up: the layout chosen
// by size, old layouts migrated, then the values settled for the model, the
// language and the fonts they select.
#include <cstdint>

#include "core/global.h"
#include "fuzzinput.h"

namespace {
constexpr const char* kSettingsFile = "/korvale/system_opt.dat";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzRoot();
  fuzzWriteFile(kSettingsFile, data, size);
  systemInit();
  systemApplyModelLimits();
  return 0;
}
