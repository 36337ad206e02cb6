// The legacy trace list and record.
//
// Record header (324 bytes, big-endian; see README "Legacy trace record"):
//   0  4 "KVTR"          4  2 header bytes (324)   6  2 layout version (1)
//   8  1 trace type      9  1 scale code          10  2 zero
//  12  4 entries        16  4 sweep points        20  4 start Hz
//  24  4 stop Hz        28  4 Hz between entries  32  4 scale top (float32)
//  36  4 scale bottom   40  4 mean x 100 (int32)  44 20 serial number
//  64 20 model          84 20 "YYYY/MM/DD hh:mm:ss" 104 80 label
// 184 140 zero
// Entry: real part, imaginary part of the reflection (float32 each).
#include "remote/legacy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "core/global.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "remote/dispatch.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "storage/file.h"

namespace {

constexpr std::uint32_t kLayoutVersion = 1;
constexpr int kMissingStickText = 20;
constexpr int kMissingStickColour = 4;
constexpr int kMountSettleMs = 1000;
// Each width must match the list entry's layout: the date at offset 3, the time at 13 and the name
// at 25, where 25 + 16 ends the 41-byte entry.
constexpr std::size_t kNameField = 16, kDateField = 10, kTimeField = 8;
constexpr std::size_t kLongName = 15, kLongKeep = 8;
constexpr double kComplexScale = 1e6;

// Works by shifts, so the host's byte order does not matter. Only the low `bytes` bytes are kept:
// 324 in two bytes becomes 01 44.
void putBE(std::uint8_t* p, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = std::uint8_t(v >> (8 * (bytes - 1 - i)));
}

void putFloatBE(std::uint8_t* p, float f) {
  std::uint32_t u;
  // Copies the bit pattern, since a cast would convert the number instead.
  std::memcpy(&u, &f, sizeof u);
  putBE(p, u, 4);
}

// Longer text is cut and no terminator is written, so callers rely on a zeroed buffer and pass one
// byte less than the field where a closing zero is needed.
void putText(std::uint8_t* p, std::size_t field, const std::string& text) {
  std::memcpy(p, text.data(), std::min(text.size(), field));
}

// The list's file name: ".dat" for ".tra", "_" for blanks, long names numbered.
std::string legacyName(std::string name, int& longNames) {
  const std::size_t dot = name.rfind(".tra");
  if (dot != std::string::npos) name.replace(dot, 4, ".dat");
  std::replace(name.begin(), name.end(), ' ', '_');
  if (name.size() <= kLongName) return name;
  char numbered[kNameField + 1];
  // Eight characters, three digits and ".dat" make exactly 15: the first long name,
  // "antenna_north_7.tra", becomes "antenna_000.dat". The modulo holds the number to three digits.
  std::snprintf(numbered, sizeof numbered, "%.8s%03d.dat", name.c_str(), longNames++ % 1000);
  return numbered;
}

}  // namespace

std::uint8_t legacyTraceType(const stTRACEFILE& record) {
  const bool vswr = record.scaleCode == traceScaleCode(VIEW_VSWR);
  switch (traceObjectOfCode(record.modeCode)) {
    case OBJECT_VSWR: return vswr ? 0x01 : 0x00;
    case OBJECT_DTF: return vswr ? 0x11 : 0x10;
    case OBJECT_CABLE: return 0x02;
    case OBJECT_ILOSS: return 0x21;
    case OBJECT_IGAIN: return 0x22;
    default: return 0x00;
  }
}

std::vector<std::uint8_t> legacyTraceList(std::vector<std::string>* paths) {
  const bool usb = systemGet()->traceStorageUsb == 1;
  if (usb && fileUsbPresence() == 0) {
    // The empty result differs from that of an empty folder, which still yields a two-byte zero
    // count.
    mqueueAdd(errscGetText(kMissingStickText), 0, 0, uiGetColor(kMissingStickColour));
    return {};
  }
  if (usb) {
    fileUsbMount();
    std::this_thread::sleep_for(std::chrono::milliseconds(kMountSettleMs));
  }
  const std::string folder = usb ? TRACE_FOLDER_USB : TRACE_FOLDER;
  const std::vector<FileEntry> entries = remoteListNewest(folder, ".tra");
  std::vector<std::uint8_t> out(2 + LEGACY_ENTRY * entries.size(), 0);
  putBE(out.data(), std::uint32_t(entries.size()), 2);
  int longNames = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    std::uint8_t* e = out.data() + 2 + LEGACY_ENTRY * k;
    const std::string path = folder + entries[k].name;
    // Added before the file is opened, so damaged files keep their place and entry n matches the
    // nth path added.
    if (paths) paths->push_back(path);
    putBE(e, std::uint32_t(k + 1), 2);
    stTRACEFILE record{};
    const bool intact = traceFileOpen(path, record) == TRACE_FILE_OK;
    e[2] = intact ? legacyTraceType(record) : 0;
    const std::string& when = entries[k].modified;
    putText(e + 3, kDateField, intact ? when.substr(0, kDateField) : "Corrupted");
    // The time starts after the date and one separator, at index 11. The size check keeps substr
    // from throwing on a shorter string.
    putText(e + 13, kTimeField, intact && when.size() > kDateField ? when.substr(kDateField + 1, kTimeField) : "99:99:99");
    putText(e + 25, kNameField - 1, legacyName(entries[k].name, longNames));
  }
  // Comes after the loop because each trace file is opened from the stick there.
  if (usb) fileUsbUnmount();
  return out;
}

std::vector<std::uint8_t> legacyTraceRecord(const TraceImage& image, const char* label) {
  stTRACEFILE r{};
  traceFileDecode(image, r);
  const int points = int(std::min<std::uint32_t>(r.points, TRACE_MAX_POINTS));
  // Above 501 points every second one is sent: 1001 points give 501 entries, ending on index 1000.
  // An even count such as 502 gives 251 entries and leaves out the last point.
  const int stride = points > LEGACY_MAX_ENTRIES ? 2 : 1;
  const int entries = (points + stride - 1) / stride;
  std::vector<std::uint8_t> out(LEGACY_HEADER + 8 * std::size_t(entries), 0);
  std::uint8_t* h = out.data();
  std::memcpy(h, "KVTR", 4);
  putBE(h + 4, LEGACY_HEADER, 2);
  putBE(h + 6, kLayoutVersion, 2);
  h[8] = legacyTraceType(r);
  h[9] = r.scaleCode;
  putBE(h + 12, std::uint32_t(entries), 4);
  putBE(h + 16, std::uint32_t(points), 4);
  putBE(h + 20, r.startHz, 4);
  putBE(h + 24, r.stopHz, 4);
  // The spacing covers the stride: 1001 points over 1,000,000 Hz give 2 x 1,000,000 / 1000 = 2000
  // Hz. Fractions are dropped, and a single point gives 0 rather than a division by zero.
  putBE(h + 28, points > 1 ? std::uint32_t(stride * double(r.stopHz - r.startHz) / (points - 1)) : 0, 4);
  putFloatBE(h + 32, float(r.scaleTop) / 100.0f);
  putFloatBE(h + 36, float(r.scaleBottom) / 100.0f);
  // The cast keeps the bits of a negative mean, so the PC can read it back as int32.
  putBE(h + 40, std::uint32_t(r.mean), 4);
  putText(h + 44, 19, std::string(r.serial));
  putText(h + 64, 19, std::string(r.model));
  char when[24];
  // Slices undelimited digits by position: "20240315" and "142530" become "2024/03/15 14:25:30",
  // 19 characters.
  std::snprintf(when, sizeof when, "%.4s/%.2s/%.2s %.2s:%.2s:%.2s", r.date, r.date + 4, r.date + 6, r.time,
                r.time + 2, r.time + 4);
  putText(h + 84, 19, when);
  putText(h + 104, 79, label ? std::string(label) : std::string());
  for (int k = 0; k < entries; ++k) {
    const int i = k * stride;
    // Stored parts are in millionths, so 500000 is sent as 0.5.
    putFloatBE(h + LEGACY_HEADER + 8 * k, float(r.re[i] / kComplexScale));
    putFloatBE(h + LEGACY_HEADER + 8 * k + 4, float(r.im[i] / kComplexScale));
  }
  return out;
}
