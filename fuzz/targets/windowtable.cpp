// The DTF window coefficient file, read whole or not at all, then applied.
#include <cstdint>
#include <vector>

#include "dtf/window.h"
#include "fuzzinput.h"

namespace {
constexpr const char* kWindowFile = "/korvale/window_table_file.csv";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzRoot();
  fuzzWriteFile(kWindowFile, data, size);
  dtfLoadWindowTable();
  for (std::size_t n : {std::size_t(1), std::size_t(130), std::size_t(1001)}) {
    std::vector<float> samples(2 * n, 1.0f);  // complex: real and imaginary parts
    for (int w = 0; w < DTF_WINDOWS; ++w) dtfApplyWindow(samples.data(), n, w);
  }
  return 0;
}
