// sim-recovery: lays out a root as a recovery instrument (the flash
// partitions of the simulated board's model 102 and the internal volume
// /data/Internal), so that the recovery program can run on it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "sim/control.h"
#include "sim/recoveryboard.h"

namespace {
const char* kUsage =
    "usage: sim-recovery [--root DIR]   lay out DIR as a recovery instrument\n"
    "DIR defaults to $MOONFISH_ROOT, else the build's run root.\n";
constexpr int kBoardModel = 102;  // what the simulated board's EEPROM names at power-on
}  // namespace

int main(int argc, char** argv) {
  int argi = 1;
  if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string root = sim::controlRoot(argi, argc, argv, MOONFISH_DEFAULT_ROOT);
  if (argi != argc) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(root + "/data/Internal", ec);
  if (ec || !sim::installRecoveryFlash(root, kBoardModel)) {
    std::fprintf(stderr, "sim-recovery: cannot lay out %s\n", root.c_str());
    return 1;
  }
  return 0;
}
