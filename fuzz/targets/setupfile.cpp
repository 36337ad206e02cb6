// Setup files (".sta" from the flash or a stick) and the last-state file:
// decoded and applied to the running analyzer, which then sweeps and draws
// with what they hold. The first byte chooses which of the two the rest is.
#include <cstdint>
#include <vector>

#include "analysis/state.h"
#include "analysis/state_layout.h"
#include "fuzzinput.h"
#include "storage/file.h"
#include "support/scenario.h"

namespace {
const std::string kSetupFile = std::string(STATE_FOLDER) + "fuzz.sta";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Scenario& analyzer = fuzzAnalyzer();
  // Every input starts from the setup the analyzer booted with, so that a
  // finding does not depend on the inputs before it.
  static const std::vector<std::uint8_t> booted = stateEncode();
  stateApplyImage(booted.data(), booted.size(), false);
  if (size == 0) return 0;
  const bool last = data[0] & 1;
  const std::string file = last ? STATE_LAST_FILE : kSetupFile;
  fuzzWriteFile(file, data + 1, size - 1);
  int loaded = 0;
  if (last) {
    stateResetStartup();
    loaded = stateLoadLast();
  } else {
    loaded = stateLoad(file, stateimg::IMAGE_SIZE);
  }
  // A refused file changed nothing: only an applied one needs the sweep and the screen.
  if (loaded == 1) analyzer.passes(2);
  fuzzRemove(file);
  return 0;
}
