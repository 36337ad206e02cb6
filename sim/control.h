// The device control file of an instrument root: a person running the
// program says there what is connected (see sim-dut); the board re-reads it
// whenever it changes.
//
// Try it: `build/sim/sim-dut load vswr=2`, then
// `build/sim/sim-dut --show`; or `ctest -R '^Control\.'` in the build.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>

#include "dut.h"

namespace sim {

// Under the instrument root.
constexpr const char* kDutFile = "/sim/dut.txt";

class ControlFile {
 public:
  void setPath(const std::string& path);
  // Look again at the next poll, as after power-on.
  void rewind() { seen_ = false; }
  // True when the file changed since the last look; `device` is then what it
  // says (the default device when the file went away). A file that does not
  // parse is reported on stderr once and changes nothing.
  bool poll(Device& device);

 private:
  std::string path_;
  bool seen_ = false;
  bool existed_ = false;
  timespec mtime_{};
  off_t size_ = 0;
  ino_t inode_ = 0;
};

// The instrument root a control command works on: "--root DIR" at argv[argi]
// (argi then moves past it), else MOONFISH_ROOT, else `fallback`.
std::string controlRoot(int& argi, int argc, char** argv, const char* fallback);

// Writes a control file's one line beside it and renames it over the file,
// so a reader never sees half a file; `tool` names the command in errors on
// stderr. 0, or 1 when it could not be written.
int writeControlFile(const std::string& file, const std::string& line, const char* tool);

// Reads a whole description file (bounded); false when it cannot be read.
bool readDescription(const std::string& path, std::string& text);

}  // namespace sim
