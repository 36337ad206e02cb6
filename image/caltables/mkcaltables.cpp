// mkcaltables OUTDIR: the factory all-band tables, measured as a factory
// would: the analyzer's own all-band procedure with each standard connected
// to the simulated board in turn.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/hooks.h"
#include "core/global.h"
#include "device/device.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "platform/host/hostroot.h"
#include "rootbuilder.h"
#include "sim/instrument.h"

namespace fs = std::filesystem;

namespace {

struct Standard {
  int kind;
  int mode;
  const char* device;
  const char* file;
};

const Standard kStandards[] = {
    {ALLBAND_OPEN, OBJECT_VSWR, "open", "vswr_all_open.dat"},
    {ALLBAND_SHORT, OBJECT_VSWR, "short", "vswr_all_short.dat"},
    {ALLBAND_LOAD, OBJECT_VSWR, "load", "vswr_all_load.dat"},
    {ALLBAND_THRU, OBJECT_ILOSS, "thru", "vswr_all_thru.dat"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkcaltables OUTDIR\n");
    return 2;
  }
  char name[] = "/tmp/moonfish-factory-XXXXXX";
  if (!mkdtemp(name)) return 1;
  const std::string root = name;
  image::RootOptions o;
  o.folder = root;
  std::string error;
  if (!image::buildRoot(o, &error) || !platform::hostSetRoot(root)) {
    std::fprintf(stderr, "mkcaltables: %s\n", error.c_str());
    return 1;
  }
  // The factory measures with the instrument's own level tables.
  for (const char* table : {"dac_data.dat", "dac_origin_1dBm.dat"}) {
    std::error_code ec;
    fs::copy_file(fs::path(argv[1]) / table, root + "/korvale/" + table, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "mkcaltables: no level table %s\n", table);
      return 1;
    }
  }
  int status = 0;
  appConnectHooks();
  if (devhalInit() != 1 || systemInit() != 1 || vswrInit() != 1) status = 1;
  for (const Standard& s : kStandards) {
    if (status) break;
    if (!sim::board().setDevice(s.device, &error)) {
      std::fprintf(stderr, "mkcaltables: %s\n", error.c_str());
      status = 1;
      break;
    }
    uiSetObject(s.mode);
    vswrGet()->currentPoint = 1;  // not the first point of a sweep: no settling pause per point
    const std::string file = std::string("/korvale/") + s.file;
    if (vswrAllBandCal(s.kind, file.c_str()) != 1) {
      std::fprintf(stderr, "mkcaltables: %s failed\n", s.file);
      status = 1;
      break;
    }
    std::error_code ec;
    fs::copy_file(root + file, fs::path(argv[1]) / s.file, fs::copy_options::overwrite_existing, ec);
    if (ec) status = 1;
  }
  devhalClose();
  std::error_code ec;
  fs::remove_all(root, ec);
  return status;
}
