// sim-sensor: plugs, unplugs and configures the simulated power sensor of a
// root by writing its control file; a running analyzer's sensor follows
// within a few tens of milliseconds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/control.h"
#include "sim/powersensor.h"

namespace {

const char* kUsage =
    "usage: sim-sensor [--root DIR] KIND [LINK] [OPTION]...   plug a sensor in\n"
    "       sim-sensor [--root DIR] none                      unplug it\n"
    "\n"
    "DIR defaults to $MOONFISH_ROOT, else the build's run root.\n"
    "KIND:   reporting (reports power) | legacy (reports a detector value)\n"
    "LINK:   serial (the sensor port, default) | usb (the USB host port)\n"
    "OPTION: external=DBM   measure this power instead of the source through the device\n"
    "        source         measure the source through the device (default)\n"
    "        model=N serial=N        identification (reporting: model, both: serial)\n"
    "        peak | average          legacy detector kind (default average)\n"
    "        zero=N                  legacy zero offset in dB x 100\n"
    "        cal=good|oversized|garbled   legacy calibration download\n"
    "examples:\n"
    "  sim-sensor reporting usb model=4\n"
    "  sim-sensor legacy serial peak zero=150\n";

}  // namespace

int main(int argc, char** argv) {
  int argi = 1;
  // The count is tested first so that argv[1] is not read without arguments. That case is an error
  // (stderr, status 2), while a request for help succeeds on stdout.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string root = sim::controlRoot(argi, argc, argv, MOONFISH_DEFAULT_ROOT);
  std::string text;
  // Rejoins the remaining words with single spaces and no leading one, giving for example "legacy
  // serial peak zero=150".
  for (; argi < argc; ++argi) text += (text.empty() ? "" : " ") + std::string(argv[argi]);
  sim::SensorConfig config;
  std::string error;
  // Parsed only to reject bad input before the control file is touched; the config is then
  // dropped, and the text itself is what gets written.
  if (!sim::parseSensor(text, config, error)) {
    std::fprintf(stderr, "sim-sensor: %s\n", error.c_str());
    return 2;
  }
  // The result of mkdir is ignored because the folder normally exists already. It creates this one
  // level only, so the root must be there.
  const std::string folder = root + "/sim";
  ::mkdir(folder.c_str(), 0755);
  const std::string file = root + sim::kSensorFile;
  // The write's result becomes the exit status.
  return sim::writeControlFile(file, text, "sim-sensor");
}
