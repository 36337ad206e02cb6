// Writes an instrument root: the /korvale tree with the instrument image, and
// the /proc, /dev and /mnt entries the programs read on a desktop.
#pragma once

#include <string>

namespace image {

struct RootOptions {
  std::string folder;
  // What "/korvale/moonfish" (the restart at teardown) does: start this
  // program again, or only record that a restart was asked for (tests).
  std::string restartProgram;
  std::string lcdInfo = "MOONFISHLCD_CLAA070";
  std::string kernelVersion = "Linux version 2.6.32.9 (build@korvale) #1 PREEMPT";
  // Where the built instrument image lies ("" for none).
  std::string imageFolder;
};

// Creates what is missing and refreshes the image files; the settings and
// saved data already in the root stay. Returns false with a message on failure.
bool buildRoot(const RootOptions& options, std::string* error);

// The instrument image the build wrote.
std::string builtImageFolder();

}  // namespace image
