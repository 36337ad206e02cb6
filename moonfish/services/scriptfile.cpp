// Bounded reading of the script files, record by record.
#include "services/scriptfile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/global.h"
#include "display/font.h"
#include "platform/paths.h"

namespace {

constexpr std::uint16_t kCR = 0x000D, kLF = 0x000A;
constexpr std::size_t kByteOrderMark = 2;
// A record this short (in bytes up to and including CR and the LF's first byte) is blank.
constexpr std::size_t kShortRecord = 8;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

enum class Read { Record, TooLong, End };

// One record in UTF-16 units, up to and including CR LF; an over-long one
// is read to its end and reported as such.
Read readRecord(std::FILE* f, std::vector<std::uint16_t>& units, bool& terminated) {
  units.clear();
  terminated = false;
  bool any = false, tooLong = false;
  std::uint16_t prev = 0;
  for (;;) {
    const int lo = std::fgetc(f);
    if (lo == EOF) break;
    const int hi = std::fgetc(f);
    if (hi == EOF) break;
    any = true;
    const auto unit = std::uint16_t(lo | hi << 8);
    if (units.size() * 2 < MENUSC_MAX_RECORD) units.push_back(unit);
    else tooLong = true;
    if (prev == kCR && unit == kLF) {
      terminated = true;
      break;
    }
    prev = unit;
  }
  if (!any) return Read::End;
  return tooLong ? Read::TooLong : Read::Record;
}

}  // namespace

bool menuscReadScript(const char* instrumentPath, int language, const std::function<void(const char*)>& onRecord) {
  if (!instrumentPath) return false;
  File f(std::fopen(platform::path(instrumentPath).c_str(), "rb"));
  if (!f) return false;
  for (std::size_t i = 0; i < kByteOrderMark; ++i) std::fgetc(f.get());
  const int encoding = textEncodingFor(language, systemGetOEM());
  std::vector<std::uint16_t> units;
  std::vector<char> converted;
  bool terminated = false;
  for (;;) {
    const Read r = readRecord(f.get(), units, terminated);
    if (r == Read::End) break;
    if (r == Read::TooLong) {
      std::printf("error! script record longer than %zu bytes\r\n", MENUSC_MAX_RECORD);
      continue;
    }
    // Bytes as read from the file: the LF's second byte is not part of it.
    const std::size_t bytes = units.size() * 2 - (terminated ? 1 : 0);
    if (bytes < kShortRecord) continue;
    units.push_back(0);
    converted.assign(units.size() * 2, '\0');
    textConvert(converted.data(), units.data(), converted.size(), encoding);
    if (std::strstr(converted.data(), "//")) continue;
    onRecord(converted.data());
  }
  return true;
}
