// sim-stick: plugs and pulls the simulated USB sticks that the recovery
// program sees through hot-plug messages, and lists the plugged ones.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sim/control.h"
#include "sim/volumes.h"

namespace fs = std::filesystem;

namespace {

const char* kUsage =
    "usage: sim-stick [--root DIR] plug [DEVICE] [label=L] [disk] [fat16] [from=FOLDER]\n"
    "       sim-stick [--root DIR] pull [DEVICE]\n"
    "       sim-stick [--root DIR] list\n"
    "\n"
    "DIR defaults to $MOONFISH_ROOT, else the build's run root.\n"
    "DEVICE: the disk's kernel name, 2 to 4 letters a-z (default sdb).\n"
    "label=L  the FAT volume label, up to 11 characters (default FIELDKIT)\n"
    "disk     no partition table: the whole disk is the volume (default: one partition)\n"
    "fat16    a FAT16 file system (default FAT32)\n"
    "from=FOLDER  copies FOLDER's files onto the stick first\n"
    "The stick's files stay in DIR/sim/volumes/VOLUME between plugs.\n"
    "examples:\n"
    "  sim-stick plug label=SITE12 from=pkg\n"
    "  sim-stick pull\n";

constexpr int kUsageError = 2;

// Status 1 means that a well-formed command could not be carried out; usage() returns 2 for a bad
// command line and prints the help as well.
int fail(const std::string& error) {
  std::fprintf(stderr, "sim-stick: %s\n", error.c_str());
  return 1;
}

int usage(const std::string& error) {
  std::fprintf(stderr, "sim-stick: %s\n%s", error.c_str(), kUsage);
  return kUsageError;
}

bool startsWith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }

// Words may come in any order and a repeated one overrides the earlier. Nothing is created until
// all of them have been accepted.
int plug(const std::string& root, const std::vector<std::string>& words) {
  sim::StickSetup setup;
  std::string from;
  for (const std::string& w : words) {
    if (w == "disk") {
      setup.partitioned = false;
    } else if (w == "fat16") {
      setup.fat32 = false;
    } else if (startsWith(w, "label=")) {
      setup.label = w.substr(std::strlen("label="));
    } else if (startsWith(w, "from=")) {
      // An empty "from=" leaves the string empty and so copies nothing, as if the word were
      // absent.
      from = w.substr(std::strlen("from="));
    } else if (sim::stickDeviceNameValid(w)) {
      setup.device = w;
    } else {
      return usage("bad word \"" + w + "\"");
    }
  }
  std::error_code ec;
  if (!from.empty()) {
    if (!fs::is_directory(from)) return fail(from + " is not a folder");
    // Needs the finished setup, as the folder is worked out from it.
    const fs::path files = sim::stickFiles(root, setup);
    fs::create_directories(files, ec);
    // Files of the same name are replaced and others from earlier plugs stay. The copy precedes
    // stickPlug so that the files are in place when the stick appears.
    fs::copy(from, files, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("cannot copy " + from + ": " + ec.message());
  }
  std::string error;
  if (!sim::stickPlug(root, setup, error)) return fail(error);
  // Prints the stick's folder so that a caller can find its files.
  std::printf("%s\n", sim::stickFiles(root, setup).c_str());
  return 0;
}

// Prints one tab-separated line per stick: device, volume, FAT type, label and folder. With no
// stick plugged it prints nothing and still succeeds.
int list(const std::string& root) {
  for (const sim::StickSetup& s : sim::sticksPlugged(root))
    std::printf("%s\t%s\t%s\t%s\t%s\n", s.device.c_str(), sim::stickVolumeName(s).c_str(), s.fat32 ? "FAT32" : "FAT16",
                s.label.c_str(), sim::stickFiles(root, s).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int argi = 1;
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string root = sim::controlRoot(argi, argc, argv, MOONFISH_DEFAULT_ROOT);
  if (argi >= argc) return usage("missing command");
  const std::string command = argv[argi];
  // Empty when the command is the last argument; the check above guarantees that the range is
  // valid.
  const std::vector<std::string> words(argv + argi + 1, argv + argc);
  if (command == "plug") return plug(root, words);
  // Surplus words make the condition false, so "list sdb" ends in the "bad command" message, as
  // does a pull with two devices.
  if (command == "list" && words.empty()) return list(root);
  if (command == "pull" && words.size() <= 1) {
    std::string error;
    // Takes the default from StickSetup, the same one plug() starts with, so a bare "pull" matches
    // a bare "plug".
    const std::string device = words.empty() ? sim::StickSetup().device : words[0];
    return sim::stickPull(root, device, error) ? 0 : fail(error);
  }
  return usage("bad command");
}
