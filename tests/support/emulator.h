// Programs of this build that a test starts by itself (the analyzer, the image
// tools, sim-dut). On a cross build they cannot run directly: the emulator
// the build names goes in front of them.
#pragma once

#include <sstream>
#include <string>
#include <vector>

// The emulator's words, empty on a native build.
inline std::vector<std::string> emulatorWords() {
  std::istringstream in(MOONFISH_EMULATOR);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The start of a shell command line that runs `program` of this build.
inline std::string programCommand(const std::string& program) {
  std::string line;
  for (const std::string& w : emulatorWords()) line += w + " ";
  return line + program;
}

inline bool emulated() { return !emulatorWords().empty(); }

// How many times longer a timing bound may be under emulation.
inline double timingAllowance() { return emulated() ? 20.0 : 1.0; }
