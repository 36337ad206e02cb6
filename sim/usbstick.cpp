/*
 * Plays a USB stick by changing files under the instrument root and keeps no state in memory. The
 * partition's device file alone decides whether the stick counts as inserted, so insertion and
 * pulling test it first and do nothing when the root is already in the wanted state. Between the
 * two, the stick's files move as one folder to the mount point and back, while the kernel's text
 * lists gain or lose its lines. The capacity is a separate number in a file of its own.
 */
#include "usbstick.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace sim {
namespace {

const char* const kPartitionLines[] = {"   8        0    7831552 sda", "   8        1    7830528 sda1"};
const char* const kDeviceFiles[] = {"/dev/sda", "/dev/sda1"};
constexpr const char* kPartitions = "/proc/partitions";
constexpr const char* kMounts = "/proc/mounts";
constexpr const char* kMountPoint = "/mnt/usb";
constexpr const char* kCapacityFile = "/sim/usb-capacity";

// A missing file reads as empty text, so rewriteLines() then starts a new one.
std::string readAll(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Rewrites a text file without the lines `drop` rejects, then with `add` appended.
template <typename Drop>
bool rewriteLines(const fs::path& file, Drop drop, const std::string& add, std::string& error) {
  std::istringstream in(readAll(file));
  std::string kept, line;
  while (std::getline(in, line))
    if (!drop(line)) kept += line + "\n";
  // Written beside the target and renamed over it, so a reader meets the old list or the complete
  // new one. The inner block closes the stream before the rename.
  const fs::path temporary = file.string() + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << kept << add;
    if (!out.flush()) {
      error = "cannot write " + temporary.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temporary, file, ec);
  if (ec) error = "cannot replace " + file.string() + ": " + ec.message();
  return !ec;
}

// Compares the whole last word: "8 1 7830528 sda1" matches, a line ending in "sda2" does not.
bool isStickLine(const std::string& line) {
  const std::size_t at = line.rfind(' ');
  const std::string name = at == std::string::npos ? line : line.substr(at + 1);
  return name == "sda" || name == "sda1";
}

}  // namespace

bool usbInserted(const std::string& root) { return fs::exists(root + kDeviceFiles[1]); }

bool usbInsert(const std::string& root, std::string& error) {
  if (usbInserted(root)) return true;
  std::error_code ec;
  const fs::path mountPoint = root + kMountPoint, waiting = root + kUsbStickFolder;
  if (fs::is_directory(waiting)) {
    // An error here is overwritten by the rename's, which fails itself if the folder still holds
    // files.
    fs::remove(mountPoint, ec);  // the empty mount point makes way for the stick's files
    fs::rename(waiting, mountPoint, ec);
  } else {
    fs::create_directories(mountPoint, ec);
  }
  if (ec) {
    error = "cannot put the stick's files at " + mountPoint.string() + ": " + ec.message();
    return false;
  }
  // Opening for output creates the files. A failure above returns before this, so the stick then
  // still counts as not inserted.
  for (const char* device : kDeviceFiles) std::ofstream(root + device).flush();
  std::string lines;
  for (const char* line : kPartitionLines) lines += std::string(line) + "\n";
  // Old stick lines are dropped before the new ones are added, so they cannot appear twice.
  return rewriteLines(root + kPartitions, isStickLine, lines, error);
}

bool usbPull(const std::string& root, std::string& error) {
  if (!usbInserted(root)) return true;
  const std::string mountPoint = root + kMountPoint;
  // The lists are cleaned while the device files still exist: after a failure here the stick
  // counts as inserted and the pull can be repeated. The spaces around the mount point keep
  // "/mnt/usb2" from matching.
  if (!rewriteLines(root + kPartitions, isStickLine, "", error) ||
      !rewriteLines(
          root + kMounts, [&](const std::string& line) { return line.find(" " + mountPoint + " ") != std::string::npos; },
          "", error))
    return false;
  std::error_code ec;
  for (const char* device : kDeviceFiles) fs::remove(root + device, ec);
  fs::create_directories(root + "/sim", ec);
  fs::remove_all(root + kUsbStickFolder, ec);
  fs::rename(mountPoint, root + kUsbStickFolder, ec);
  // The rename took the mount point away, so an empty one is made again.
  fs::create_directories(mountPoint, ec);
  if (ec) error = "cannot keep the stick's files: " + ec.message();
  return !ec;
}

bool usbSetCapacity(const std::string& root, double bytes, std::string& error) {
  std::error_code ec;
  fs::create_directories(root + "/sim", ec);
  std::ofstream out(root + kCapacityFile, std::ios::trunc);
  // Written as an integer because a double of 8e9 would print as "8e+09", which usbCapacity()
  // would read back as 8. Fractions of a byte are dropped.
  out << static_cast<long long>(bytes) << "\n";
  if (!out) error = "cannot write " + root + kCapacityFile;
  return bool(out);
}

double usbCapacity(const std::string& root) {
  std::ifstream in(root + kCapacityFile);
  long long bytes = 0;
  return (in >> bytes) && bytes > 0 ? double(bytes) : 0;
}

}  // namespace sim
