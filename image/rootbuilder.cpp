/*
 * Builds a directory tree on the desktop that stands in for the instrument's file system.
 * buildRoot makes the folders first, because writeText opens files but creates no missing parents.
 * It then writes the restart script and the generated proc and dev files, and copies the image
 * over the result last. The first reported failure ends the run and leaves in place whatever was
 * already written.
 */
#include "rootbuilder.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace image {
namespace {

const char* const kFolders[] = {
    "korvale", "korvale/save", "korvale/save/trace", "korvale/save/state", "korvale/save/screen",
    "korvale/save/msl", "korvale/img", "proc", "proc/pxafb_lcd", "proc/bus", "proc/bus/usb", "dev",
    "mnt", "mnt/usb", "tmp", "data", "system", "sim",
};

bool writeText(const fs::path& file, const std::string& text, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    if (error) *error = "cannot write " + file.string();
    return false;
  }
  return true;
}

// With an empty restartProgram the script only appends a line to the log. Otherwise exec replaces
// the shell with the program, so nothing placed after that line would run.
std::string restartScript(const RootOptions& o) {
  std::string s = "#!/bin/sh\n# The analyzer starts a new copy of itself through this file.\n";
  s += "echo restart >> \"$MOONFISH_ROOT/sim/restarts.log\"\n";
  if (!o.restartProgram.empty()) s += "exec \"" + o.restartProgram + "\"\n";
  return s;
}

}  // namespace

std::string builtImageFolder() { return MOONFISH_IMAGE_DIR; }

bool buildRoot(const RootOptions& o, std::string* error) {
  std::error_code ec;
  const fs::path root(o.folder);
  for (const char* f : kFolders) {
    // An existing folder is no error here, so buildRoot can run again on the same root.
    fs::create_directories(root / f, ec);
    if (ec) {
      if (error) *error = "cannot create " + (root / f).string() + ": " + ec.message();
      return false;
    }
  }
  const fs::path restart = root / "korvale/moonfish";
  if (!writeText(restart, restartScript(o), error)) return false;
  fs::permissions(restart, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec, ec);

  // The && chain stops at the first failing file, so error names that one.
  const bool ok =
      writeText(root / "proc/version", o.kernelVersion + "\n", error) &&
      writeText(root / "proc/partitions",
                "major minor  #blocks  name\n\n  31     0       2048 mtdblock0\n"
                "  31     1      16384 mtdblock1\n  31     2     110592 mtdblock2\n",
                error) &&
      writeText(root / "proc/mounts",
                "rootfs / rootfs rw 0 0\n/dev/mtdblock2 /korvale yaffs2 rw 0 0\n"
                "tmpfs /tmp tmpfs rw 0 0\n",
                error) &&
      writeText(root / "proc/pxafb_lcd/LcdInfo", o.lcdInfo, error) &&
      writeText(root / "proc/bus/usb/devices", "", error) &&
      writeText(root / "dev/kdevice", "", error) && writeText(root / "dev/ts", "", error);
  if (!ok) return false;

  // Coming last, the image wins over a generated file of the same path.
  if (!o.imageFolder.empty() && fs::is_directory(o.imageFolder)) {
    fs::copy(o.imageFolder, root,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) {
      if (error) *error = "cannot copy the instrument image: " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace image
