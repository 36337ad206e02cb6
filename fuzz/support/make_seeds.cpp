// Writes the seed corpora of the targets whose inputs the instrument itself
// produces: each made by the analyzer's own writers in a test root, or taken
// from the built instrument image. Run by hand when a format changes:
//   build/fuzz/fuzz_make_seeds fuzz/corpus
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/msl.h"
#include "analysis/state.h"
#include "core/bytes.h"
#include "core/global.h"
#include "dtf/band.h"
#include "dtf/cable.h"
#include "fuzzinput.h"
#include "menu/msgbox.h"
#include "platform/paths.h"
#include "storage/file.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened reads as empty, without an error.
Bytes readInstrumentFile(const std::string& instrumentPath) {
  std::ifstream in(platform::path(instrumentPath), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& corpus, const std::string& target, const std::string& name, const Bytes& bytes) {
  fs::create_directories(corpus / target);
  std::ofstream out(corpus / target / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

// The vector is filled with the lead byte and then overwritten from index 1, so {5, 6} with lead
// byte 3 becomes {3, 5, 6}.
Bytes prefixed(std::uint8_t first, const Bytes& rest) {
  Bytes out(rest.size() + 1, first);
  std::copy(rest.begin(), rest.end(), out.begin() + 1);
  return out;
}

// The byte put before an error script is the language number: the errorscript target takes it off,
// reduces it modulo 8 and gives the rest to the parser as the file.
void imageFiles(const fs::path& corpus) {
  put(corpus, "font", "latin1-16.fnt", readInstrumentFile("/korvale/i8859_1_Tahoma16B.fnt"));
  put(corpus, "font", "greek-18.fnt", readInstrumentFile("/korvale/i8859_7_Tahoma18B.fnt"));
  put(corpus, "menuscript", "english.scr", prefixed(0, readInstrumentFile("/korvale/menu_unicode.scr")));
  put(corpus, "errorscript", "english.scr", prefixed(0, readInstrumentFile("/korvale/error_unicode.scr")));
  put(corpus, "errorscript", "japanese.scr", prefixed(3, readInstrumentFile("/korvale/error_unicode_jp.scr")));
  put(corpus, "windowtable", "window_table_file.csv", readInstrumentFile("/korvale/window_table_file.csv"));
}

void settingsFiles(const fs::path& corpus) {
  if (systemSave() != 1) return;
  const Bytes settings = readInstrumentFile("/korvale/system_opt.dat");
  // Both cuts below copy from the start of this file, so it must hold at least the longer one's
  // 1516 bytes.
  if (settings.size() < 1516) return;
  put(corpus, "settings", "current.dat", settings);
  // The older layouts are recognised by their sizes.
  put(corpus, "settings", "old-1516.dat", Bytes(settings.begin(), settings.begin() + 1516));
  put(corpus, "settings", "old-1456.dat", Bytes(settings.begin(), settings.begin() + 1456));
}

// Each seed is made by saving through the analyzer and reading the resulting file back. The setup
// files and the message box file become seeds only when their save returns 1. The two setup seeds
// differ in their lead byte, 0 for the named file and 1 for the last state.
void savedFiles(const fs::path& corpus) {
  const std::string setup = std::string(STATE_FOLDER) + "seed.sta";
  if (stateSave(setup, 0) == 1) put(corpus, "setupfile", "setup.sta", prefixed(0, readInstrumentFile(setup)));
  if (stateSave(STATE_LAST_FILE, 0) == 1)
    put(corpus, "setupfile", "last_state.dat", prefixed(1, readInstrumentFile(STATE_LAST_FILE)));

  bandFavoriteAdd("SITE A", 824.0f, 894.0f);
  bandFavoriteAdd("SITE B", 1710.0f, 1880.0f);
  put(corpus, "bandfile", "two.dat", readInstrumentFile(BAND_FAVORITE_FILE));

  dtfFavoriteAdd("FEEDER 2", "0.700", "0.0720", "0.1070");
  // The dash gives the corpus an entry whose last field is not a number.
  dtfFavoriteAdd("JUMPER", "0.880", "0.2000", "-");
  put(corpus, "cablefile", "two.dat", readInstrumentFile(DTF_FAVORITE_FILE));

  // The record is changed in place through the pointer, and lastMsgBoxSave(), which takes no
  // argument, then writes it.
  stLASTMSGBOX* last = lastMsgBoxGet();
  last->storage = 1;
  last->choice = 1;
  std::snprintf(last->name, sizeof last->name, "%s", "SITE_A_SECTOR1");
  if (lastMsgBoxSave() == 1) put(corpus, "lastmsgbox", "site.dat", readInstrumentFile("/korvale/lastmsgbox.dat"));
}

// Two segments above and one below, in 1/100 MHz and 1/100 dB.
void mslFiles(const fs::path& corpus) {
  // Zeroed first, so the records and flag bytes of unused segments stay 0.
  Bytes image(MSL_FILE_BYTES, 0);
  // Each row is start frequency, start level, end frequency, end level: the first runs flat at
  // -15.00 dB from 800 to 900 MHz, the second falls from -10.00 to -12.00 dB between 900 and 1000
  // MHz.
  const int segments[][4] = {{80000, -1500, 90000, -1500}, {90000, -1000, 100000, -1200}, {80000, -3000, 100000, -3000}};
  for (int k = 0; k < 3; ++k) {
    const std::size_t o = std::size_t(k * MSL_RECORD);
    bytes::putU32(image.data(), o, std::uint32_t(segments[k][0]));
    bytes::putI32(image.data(), o + 4, segments[k][1]);
    bytes::putU32(image.data(), o + 8, std::uint32_t(segments[k][2]));
    bytes::putI32(image.data(), o + 12, segments[k][3]);
    // The flags follow the whole table of MSL_SEGMENTS records, one byte for each segment, not the
    // records in use.
    image[std::size_t(MSL_SEGMENTS * MSL_RECORD + k)] = 1;
  }
  put(corpus, "mslfile", "three.msl", image);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
    return 2;
  }
  const fs::path corpus = argv[1];
  // Booted before any seed is made, because the paths read and written below resolve inside its
  // root.
  fuzzAnalyzer();
  imageFiles(corpus);
  settingsFiles(corpus);
  savedFiles(corpus);
  mslFiles(corpus);
  return 0;
}
