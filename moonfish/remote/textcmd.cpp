// Text command lines of production and service on the PC serial port.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/marker.h"
#include "core/global.h"
#include "device/device.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "remote/link.h"
#include "remote/services.h"
#include "platform/paths.h"
#include "services/rtc.h"
#include "storage/file.h"

namespace {

// The service waits until more than this many bytes are held. VEE,TEMP with its CR is 9 bytes and
// just qualifies; a shorter line stays in the ring until more bytes arrive.
constexpr std::size_t kMinHeld = 8;
constexpr std::size_t kReadCount = 2;
constexpr int kAdcReadsMax = 99;
constexpr int kAmplTrim = 3;  // readings dropped at each end
constexpr int kAmplReadsMax = 1000;
constexpr std::uint32_t kFieldMask = 0x3FFF;
constexpr int kFieldBits = 14;
constexpr double kHzPerMHz = 1e6;
// The CFREQ argument counts steps of this size, so 9000 tunes to 900 MHz and the highest accepted
// count is 40000.
constexpr double kCfreqStepHz = 100e3;
constexpr double kTopMHz = 4000;  // the top of the analyzer's band
const int kSweepPoints[] = {61, 126, 251, 501, 1001};
constexpr const char* kUsbCsv = "/mnt/usb/invalid_freq.csv";
// The points enclose one interval fewer than their number, so the last point lies exactly at the
// stop distance.
constexpr double kDtfDisplaySpan = DTF_DISPLAY_POINTS - 1;

// The stick's CSV of "OPENUSB", open until "CLOSEUSB".
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
// Null means no stick is open. OPENUSB, SAVEUSB and CLOSEUSB share this handle, and the file has
// to be closed before the stick is unmounted.
std::unique_ptr<std::FILE, FileCloser> _usbCsv;

void reply(const std::string& text, bool lineFeed = true) {
  const std::string out = lineFeed ? text + "\n" : text;
  remoteReply(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
}

std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// A whole decimal integer; false for anything else.
bool parseInt(const std::string& text, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol reports overflow only through errno and does not reset it, so an earlier error would
  // otherwise reject a good number. Leading blanks and a sign are accepted; "12x" is not, as the
  // end pointer stops at the x.
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return errno == 0 && *end == '\0';
}

// A reading whose result is the read's return value.
int readResult(std::uint8_t cmd) { return devhalReadDevice(cmd, nullptr, 0, kReadCount, nullptr, 0); }

// Position of the end of the first complete line ("VEE" then CR or LF), or -1.
long lineEnd(const std::vector<std::uint8_t>& held) {
  // Bytes ahead of VEE are passed over, and a CR or LF among them does not end the line. For
  // xxVEE,TEMP and a CR the match is at 2 and the result is 10.
  for (std::size_t p = 0; p + 3 <= held.size(); ++p) {
    if (std::memcmp(&held[p], "VEE", 3) != 0) continue;
    for (std::size_t e = p + 3; e < held.size(); ++e)
      if (held[e] == '\r' || held[e] == '\n') return long(e);
  }
  return -1;
}

// Empty fields are kept: "VEE,DAC," gives three fields, the last one empty, which the number
// parsers then refuse. The result has at least one field, even for an empty line.
std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> fields(1);
  for (char c : line) {
    if (c == ',') fields.emplace_back();
    else fields.back() += c;
  }
  return fields;
}

// Trimmed mean of one 14-bit field over the readings.
double trimmedMean(std::vector<std::uint32_t> values) {
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (std::size_t i = kAmplTrim; i + kAmplTrim < values.size(); ++i) sum += values[i];
  return sum / double(values.size() - 2 * kAmplTrim);
}

void pushKey(std::uint8_t scancode) {
  // Until the push succeeds the unique_ptr owns the record, so a refused event frees it here.
  auto key = std::make_unique<stKEY>();
  key->kind = 0;
  key->scancode = scancode;
  SDL_Event event{};
  event.type = SDL_USEREVENT;
  event.user.code = KEY_EVENT_CODE;
  event.user.data1 = key.get();
  // The event queue owns the record from here; the event pump frees it.
  if (SDL_PushEvent(&event) == 0) key.release();
}

// The character's byte is the scancode, with the swaps of the PC tool.
std::uint8_t scancodeOf(std::uint8_t c) {
  switch (c) {
    case 0x99: return 0x00;
    // These four values form a cycle, 0x14 to 0x24 to 0x20 to 0x34 and back to 0x14, so no two of
    // them end on the same scancode. Changing one entry alone would break that.
    case 0x14: return 0x24;
    case 0x20: return 0x34;
    case 0x24: return 0x20;
    case 0x34: return 0x14;
    default: return c;
  }
}

void dataReply(const char* name) {
  const stVSWR* v = vswrGet();
  // The clamp keeps the loop inside the returnLoss array whatever point count the record holds.
  // The reply then reads like LOSSDATA,2,10.00,12.50.
  const int n = std::clamp<int>(v->points, 0, VSWR_MAX_POINTS);
  std::string out = std::string(name) + "," + std::to_string(n);
  for (int i = 0; i < n; ++i) out += format(",%.2f", v->returnLoss[i]);
  reply(out);
}

// A frequency in MHz within the analyzer's band; false for anything else.
bool parseMHz(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  // The range test also refuses infinity and NaN, which strtod accepts as text.
  return *end == '\0' && out > 0 && out <= kTopMHz;
}

// Step of the raw readings of "SAVEUSB" by the point count.
double saveUsbStepHz(int points) {
  switch (points) {
    case 126: return 12500;
    case 251: return 25000;
    case 501: return 50000;
    default: return 100000;
  }
}

void openUsb() {
  // An earlier file is closed first, since an open file would keep the stick busy for the unmount
  // below. If the mount or the fopen fails the handle stays null, and later SAVEUSB commands
  // answer USB_NOT_FOUND. Mode "w" empties an existing file.
  _usbCsv.reset();
  if (fileUsbPresence() == 0) {
    reply("USB_NOT_FOUND");
    return;
  }
  fileUsbUnmount();
  if (fileUsbMount() == 1) _usbCsv.reset(std::fopen(platform::path(kUsbCsv).c_str(), "w"));
  // A stick that cannot be written is not reported as open.
  reply(_usbCsv ? "USBOPENOK" : "USB_NOT_FOUND");
}

void closeUsb() {
  // Closing writes out what stdio still buffers, so it must come before the unmount. The reply is
  // the same when no file was open.
  _usbCsv.reset();
  fileUsbUnmount();
  reply("USBCLOSEOK");
}

// One line per point but the last: frequency, VSWR and return loss of the raw reading.
void saveUsb() {
  if (!_usbCsv) {
    reply("USB_NOT_FOUND");
    return;
  }
  const stVSWR* v = vswrGet();
  const int n = std::clamp<int>(v->points, 0, VSWR_MAX_POINTS);
  const double step = saveUsbStepHz(n);
  // With zero or one point nothing is written. With 501 points the step is 50 kHz, so for a start
  // of 800 MHz the line of k = 2 begins with 800.10. Repeated SAVEUSB commands add to the same
  // file until it is closed.
  for (int k = 0; k + 1 < n; ++k) {
    const cplx raw = vswrRawAt(k).raw;
    std::fprintf(_usbCsv.get(), "%.2f,%.2f,%.2f\r\n", (double(v->start) + k * step) / kHzPerMHz,
                 double(vswrVSWR(raw.real(), raw.imag())), double(vswrReturnLoss(raw.real(), raw.imag())));
  }
  reply(std::fflush(_usbCsv.get()) == 0 ? "USBSAVEOK" : "USB_NOT_FOUND");
}

// The DTF display of the moment with its first marker.
void dtfDataReply() {
  const stMARKER& m = markerTable(markerTableOf(OBJECT_DTF))[0];
  std::vector<float> data;
  float stop;
  {
    // The curve and the stop distance are copied together under the lock, so they belong to the
    // same result; the slower formatting and sending run after it is released.
    const auto lock = dtfLock();
    const stDTF* d = dtfGet();
    const float* shown = d->nDisplay == DTF_DISPLAY_VSWR ? d->vswrDisplay : d->rlDisplay;
    data.assign(shown, shown + DTF_DISPLAY_POINTS);
    stop = d->fStopDistance;
  }
  // With the marker off, both the distance and the value in the header are 0.00.
  const int point = m.on ? std::clamp<int>(m.point, 0, DTF_DISPLAY_POINTS - 1) : 0;
  char head[96];
  std::snprintf(head, sizeof head, "DTFDATA,%d,%.2f,%.2f", DTF_DISPLAY_POINTS, stop / kDtfDisplaySpan * point,
                m.on ? double(data[std::size_t(point)]) : 0.0);
  std::string out = head;
  for (float value : data) out += format(",%.2f", value);
  reply(out);
}

bool validDate(long y, long mo, long d, long h, long mi, long s) {
  return y >= 2000 && y <= 2255 && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h >= 0 && h <= 23 && mi >= 0 &&
         mi <= 59 && s >= 0 && s <= 59;
}

// Needs at least two fields, which the caller checks. An unknown command or a refused argument
// returns without any reply, and HOLD, MAGENABLE, MAGDISABLE, KEYPAD and TIME are silent on
// success too, so the PC cannot tell these cases apart by the answer.
void execute(const std::vector<std::string>& f) {
  const std::string& cmd = f[1];
  const std::string arg = f.size() > 2 ? f[2] : std::string();
  long n = 0;
  if (cmd == "PMADC") {
    if (!parseInt(arg, n)) return;
    // A count outside 1 to 99 is replaced by 1, not cut to the limit: 150 gives a single reading.
    if (n <= 0 || n > kAdcReadsMax) n = 1;
    double sum = 0;
    {
      // One lock spans all the readings, so no other holder of it can get between them; it is
      // released before the reply.
      const auto lock = devhalLock();
      for (long i = 0; i < n; ++i) sum += readResult(DEV_CMD_AUX_ADC);
    }
    reply(format("%.2f", sum / double(n)));
  } else if (cmd == "VCO" || cmd == "PLL") {
    double mhz = 0;
    if (!parseMHz(arg, mhz)) return;
    if (cmd == "VCO") devhalTuneSynthAlone(mhz * kHzPerMHz);
    else devhalTuneLo2Alone(mhz * kHzPerMHz);
    reply(format("%.2f", mhz));
  } else if (cmd == "OPENUSB") {
    openUsb();
  } else if (cmd == "CLOSEUSB") {
    closeUsb();
  } else if (cmd == "SAVEUSB") {
    saveUsb();
  } else if (cmd == "DTFDATA") {
    dtfDataReply();
  } else if (cmd == "AMPL") {
    // Seven readings are the least that leave one after the trimming at both ends.
    if (!parseInt(arg, n) || n < 2 * kAmplTrim + 1 || n > kAmplReadsMax) return;
    std::vector<std::uint32_t> low, high;
    const auto lock = devhalLock();
    for (long i = 0; i < n; ++i) {
      // One word carries two readings, bits 0 to 13 and bits 14 to 27: 0x8005 splits into low 5
      // and high 2.
      const std::uint32_t w = std::uint32_t(readResult(DEV_CMD_AUX));
      low.push_back(w & kFieldMask);
      high.push_back((w >> kFieldBits) & kFieldMask);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f,%.3f", trimmedMean(low), trimmedMean(high));
    reply(buf);
  } else if (cmd == "HOLD") {
    vswrSetHold(true);
  } else if (cmd == "MAGENABLE" || cmd == "MAGDISABLE") {
    const std::uint8_t on = cmd == "MAGENABLE" ? 1 : 0;
    devhalWriteDevice(DEV_CMD_AUX8, &on, 1);
  } else if (cmd == "SAVERAW") {
    vswrSetRawDump(true);
    reply("SAVERAW_OK");
  } else if (cmd == "SLEEP") {
    if (!parseInt(arg, n)) return;
    systemSetSleepMinutes(int(n));
    reply("SLEEP_OK");
  } else if (cmd == "TPOINT") {
    if (!parseInt(arg, n) || std::find(std::begin(kSweepPoints), std::end(kSweepPoints), n) == std::end(kSweepPoints))
      return;
    vswrSetSurveyPoint(int(n));
    reply("TPOINT_OK");
  } else if (cmd == "TEMP") {
    reply(format("%.1f", devhalReadTemperature()));
  } else if (cmd == "STARTFREQ" || cmd == "STOPFREQ") {
    if (!parseInt(arg, n)) return;
    if (cmd == "STARTFREQ") vswrSetStartFREQ(double(n));
    else vswrSetStopFREQ(double(n));
    reply(cmd + "_OK");
  } else if (cmd == "VSWRDATA" || cmd == "GAINDATA" || cmd == "LOSSDATA") {
    dataReply(cmd.c_str());
  } else if (cmd == "SYSSN") {
    const stSYSTEM* s = systemGet();
    // strnlen bounds the copy in case the serial number fills its array without a terminator.
    reply(std::string(s->serialNumber, strnlen(s->serialNumber, sizeof s->serialNumber)));
  } else if (cmd == "SYSVER") {
    reply(format("%.3f", REMOTE_APP_VERSION));
  } else if (cmd == "KEYPAD") {
    if (arg.size() != 1) return;
    pushKey(scancodeOf(std::uint8_t(arg[0])));
  } else if (cmd == "TIME") {
    long t[6];
    // The size test comes first so that a short line is never indexed past its end. One missing or
    // bad field drops the whole command before the clock is touched.
    for (int i = 0; i < 6; ++i)
      if (f.size() <= std::size_t(2 + i) || !parseInt(f[2 + i], t[i])) return;
    if (!validDate(t[0], t[1], t[2], t[3], t[4], t[5])) return;
    rtcSet(int(t[0]), int(t[1]), int(t[2]), int(t[3]), int(t[4]), int(t[5]));
  } else if (cmd == "SCALE") {
    if (!parseInt(arg, n)) return;
    // The same number selects a different scale depending on the current object, so each branch
    // checks its own range.
    if (uiGetObject() == OBJECT_DTF) {
      if (n < DTF_DISPLAY_VSWR || n > DTF_DISPLAY_RL) return;
      dtfSetDisplay(int(n));
    } else {
      if (n < VIEW_VSWR || n > VIEW_LOSS) return;
      vswrSetScaleType(int(n));
    }
    reply("SCALE_OK");
  } else if (cmd == "DAC") {
    if (!parseInt(arg, n) || n < 0 || n > 0xFFFF) return;
    std::printf("DAC Value = %d\n\r", int(n));
    // The echo goes out before the DAC is written and brings its own CR LF, hence no added line
    // feed. It confirms the accepted value, not the finished write.
    reply(std::to_string(n) + "\r\n", false);
    devhalSetDac(std::uint16_t(n));
  } else if (cmd == "CFREQ") {
    if (!parseInt(arg, n) || n <= 0 || n > long(kTopMHz * kHzPerMHz / kCfreqStepHz)) return;
    std::printf("org nFREQ = %d\n\r", int(n));
    reply(std::to_string(n) + "\r\n", false);
    vswrTune(double(n) * kCfreqStepHz);
  }
}

}  // namespace

int textCommandService() {
  stRING& ring = linkRing();
  if (ring.count() <= kMinHeld) return 0;
  const std::vector<std::uint8_t> held = ring.snapshot();
  const long e = lineEnd(held);
  if (e < 0) {
    // A full ring without a complete line has no room for the missing CR or LF, so it is emptied
    // to let the service recover.
    if (held.size() >= ring.size()) ring.clear();
    return 0;
  }
  std::printf("ok n \r");
  const std::string line(held.begin(), held.begin() + std::min<long>(e, REMOTE_LINE_MAX));
  std::printf("1 buffer length %d\r\n", int(held.size()));
  // The ring is emptied before the command runs, and as a whole: bytes held behind the line's end
  // go with it.
  ring.clear();
  const std::vector<std::string> fields = split(line);
  // A line without a comma has no command field; it is consumed and still counts as executed in
  // the return value.
  if (fields.size() >= 2) execute(fields);
  return 1;
}
