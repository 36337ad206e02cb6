// An error script: the numbered message texts read and every one looked up.
#include <cstdint>
#include <cstring>

#include "fuzzinput.h"
#include "services/errorscript.h"

namespace {
constexpr const char* kScriptFile = "/korvale/fuzz_error.scr";
constexpr int kLanguages = 8;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzRoot();
  if (size == 0) return 0;
  fuzzWriteFile(kScriptFile, data + 1, size - 1);
  errscInit(kScriptFile, data[0] % kLanguages);
  // Every text is read to its end, as drawing it would.
  static volatile std::size_t sink;
  for (int i = -1; i <= ERRSC_TEXTS; ++i) sink = sink + std::strlen(errscGetText(i));
  errscClear();
  return 0;
}
