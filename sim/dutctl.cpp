// sim-dut: says what is connected to the simulated instrument of a root by
// writing its control file; a running analyzer picks the change up at its
// next measurement.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/control.h"
#include "sim/dut.h"
#include "sim/usbstick.h"

namespace {

const char* kUsage =
    "usage: sim-dut [--root DIR] DESCRIPTION...   connect a device\n"
    "       sim-dut [--root DIR] --show           print the connected device\n"
    "       sim-dut [--root DIR] --default        back to the default device\n"
    "       sim-dut [--root DIR] --usb-insert     insert the USB stick\n"
    "       sim-dut [--root DIR] --usb-pull       pull the USB stick (its files are kept)\n"
    "       sim-dut [--root DIR] --usb-capacity BYTES   the stick's size as the analyzer sees it (0: the host's)\n"
    "\n"
    "DIR defaults to $MOONFISH_ROOT, else the build's run root.\n"
    "A description is a chain of parts from port 1 outwards:\n"
    "  cable LENGTH_M [vf=0.88] [loss=DB_PER_M_AT_1GHZ] [fault=DIST_M:RHO|DIST_M:RLdB]...\n"
    "  attenuator DB | filter CENTRE_MHZ [bw=MHZ] [order=N] [loss=DB]\n"
    "  amplifier GAIN_DB [psat=DBM] [isolation=DB] | thru\n"
    "ending in one of\n"
    "  open [c=FF] [delay=PS] | short [l=PH] [delay=PS] | load [OHMS] [x=OHMS] [vswr=V]\n"
    "  antenna CENTRE_MHZ [rl=DB] [bw=MHZ] | port2\n"
    "(any end takes dc=OHMS, the DC load the bias tee sees).\n"
    "examples:\n"
    "  sim-dut cable 50 vf=0.88 loss=0.1 open\n"
    "  sim-dut load vswr=2\n"
    "  sim-dut filter 900 bw=50 order=5\n";

bool isFolder(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A description that cannot be read counts as the default device, so this prints "default device"
// and still exits with 0.
int show(const std::string& file) {
  std::string text;
  if (!sim::readDescription(file, text)) {
    std::printf("default device\n");
    return 0;
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}

// The parse is only a check: the Device it fills is dropped and the text itself goes into the
// control file, so a bad description never replaces a good one. The result becomes the exit
// status: 2 for a description that does not parse, 1 when the folder cannot be made, otherwise
// whatever writeControlFile returns.
int connect(const std::string& root, const std::string& file, const std::string& description) {
  sim::Device d;
  std::string error;
  if (!sim::parseDevice(description, d, error)) {
    std::fprintf(stderr, "sim-dut: %s\n", error.c_str());
    return 2;
  }
  const std::string folder = root + "/sim";
  // One mkdir level is enough because main has already checked that the root exists.
  if (!isFolder(folder) && ::mkdir(folder.c_str(), 0755) != 0) {
    std::fprintf(stderr, "sim-dut: cannot create %s: %s\n", folder.c_str(), std::strerror(errno));
    return 1;
  }
  return sim::writeControlFile(file, description, "sim-dut");
}

}  // namespace

int main(int argc, char** argv) {
  int argi = 1;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string root = sim::controlRoot(argi, argc, argv, MOONFISH_DEFAULT_ROOT);
  if (!isFolder(root)) {
    std::fprintf(stderr, "sim-dut: no instrument root at %s\n", root.c_str());
    return 1;
  }
  const std::string file = root + sim::kDutFile;
  // With argc at least 2 and argi starting at 1, this holds only once controlRoot has moved argi
  // past the root option, as in "--root DIR" with nothing after it.
  if (argi >= argc) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (std::strcmp(argv[argi], "--show") == 0) return show(file);
  const bool insert = std::strcmp(argv[argi], "--usb-insert") == 0;
  if (insert || std::strcmp(argv[argi], "--usb-pull") == 0) {
    std::string error;
    if (insert ? sim::usbInsert(root, error) : sim::usbPull(root, error)) return 0;
    std::fprintf(stderr, "sim-dut: %s\n", error.c_str());
    return 1;
  }
  if (std::strcmp(argv[argi], "--usb-capacity") == 0) {
    char* end = nullptr;
    // A missing argument becomes -1 and fails the range test below. The end pointer then catches
    // text that is not wholly a number: "12x" stops at the x, and an empty argument leaves it at
    // the start.
    const double bytes = argi + 1 < argc ? std::strtod(argv[argi + 1], &end) : -1;
    if (bytes < 0 || !end || *end != '\0' || end == argv[argi + 1]) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    std::string error;
    if (sim::usbSetCapacity(root, bytes, error)) return 0;
    std::fprintf(stderr, "sim-dut: %s\n", error.c_str());
    return 1;
  }
  if (std::strcmp(argv[argi], "--default") == 0) {
    // ENOENT counts as success, since without a control file the default device is already in
    // place.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
      std::fprintf(stderr, "sim-dut: cannot remove %s: %s\n", file.c_str(), std::strerror(errno));
      return 1;
    }
    return 0;
  }
  std::string description;
  // The words are joined with single spaces, so "cable 30 open" gives the same text quoted or as
  // three arguments. An option not matched above also lands here and is left to parseDevice to
  // judge.
  for (; argi < argc; ++argi) description += (description.empty() ? "" : " ") + std::string(argv[argi]);
  return connect(root, file, description);
}
