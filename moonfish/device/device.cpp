// The command channel to the RF board: framing of each command, tuning
// words, registers, the start-up sequence, clock, alarms, ADCs and keys.
#include "device.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/assertion.h"
#include "core/bytes.h"
#include "core/global.h"
#include "core/timing.h"
#include "platform/device.h"
#include "platform/paths.h"

namespace {

constexpr const char* kDevicePath = "/dev/kdevice";
constexpr const char* kLcdInfoPath = "/proc/pxafb_lcd/LcdInfo";
constexpr std::size_t kCommandBuffer = 32;
constexpr double kSynthMirrorHz = 4000000000.0;
constexpr double kSynthStepHz = 20000000.0;
constexpr double kDdsScale = 4294967296.0;
constexpr int kSettleMs = 50;
constexpr int kSlowSettleMs = 600;
constexpr int kStartupBacklight = 25;

int _hDevice = -1;
int _nLcdInfo = LCD_NONE_INFO;
// Starts at 0, which is no code in kClockBands, so the first tuning after devhalInit() sends its
// clock.
int _clockCode = 0;     // last code sent with command 0x0B
int _bandIndex = 0;     // receiver band of the last tuning
bool _upperBand = false;  // synthesizer in its upper band

// Recursive because a sequence such as devhalTune() holds the lock while each write it makes takes
// it again on the same thread.
std::recursive_mutex& channelMutex() {
  static std::recursive_mutex m;
  return m;
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
  // Lowest byte first on any host: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// Sample clock and receiver band by frequency (lower bound inclusive).
struct ClockBand {
  double fromMHz;
  int code;
  int band;
};
// Rows must stay in ascending order of frequency, because the search in devhalTuneWords() keeps
// the last row whose lower bound is reached.
constexpr ClockBand kClockBands[] = {
    {25, 50, 0},  {29, 60, 1},  {35, 70, 2},   {40, 80, 3},   {47, 80, 4},
    {50, 50, 5},  {59, 60, 6},  {73, 70, 7},   {82, 80, 8},   {101, 50, 9},
    {125, 65, 10}, {154, 80, 11}, {201, 65, 12}, {230, 80, 13},
};

// Bands whose second LO sits above the RF below 50 MHz.
bool loAboveRf(int band) { return band == 0 || band == 1 || band == 2 || band == 3 || band == 5; }

void readLcdInfo() {
  _nLcdInfo = LCD_NONE_INFO;
  std::printf("%s,LCD INFO : LCD_NONE_INFO\n", "openLcdInfo");
  std::FILE* f = std::fopen(platform::path(kLcdInfoPath).c_str(), "r");
  if (!f) {
    std::fprintf(stderr, "Error opening file...");
    return;
  }
  char text[201] = {};
  // Reading at most 200 bytes into 201 leaves room for the terminator, even when the file is
  // longer.
  const std::size_t n = std::fread(text, 1, 200, f);
  std::fclose(f);
  text[n] = '\0';
  std::printf("%s,%s\n", "openLcdInfo", text);
  // Only the leading characters are compared, so a line end or further text after the panel name
  // does no harm.
  if (std::strncmp(text, "MOONFISHLCD_CLAA070", 19) == 0) {
    _nLcdInfo = LCD_CLAA070;
    std::printf("%s,LCD INFO : MOONFISHLCD_CLAA070\n", "openLcdInfo");
  } else if (std::strncmp(text, "MOONFISHLCD_OLD", 15) == 0) {
    _nLcdInfo = LCD_OLD;
    std::printf("%s,LCD INFO : MOONFISHLCD_OLD\n", "openLcdInfo");
  }
}

void requireOpen() { MF_ASSERT(_hDevice >= 0, "hDevice", "device"); }

}  // namespace

DeviceLock devhalLock() { return DeviceLock(channelMutex()); }

int commonhalWriteDevice(const std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  requireOpen();
  MF_ASSERT(buf != nullptr, "cParam", "device");
  DeviceLock lock = devhalLock();
  return platform::deviceWrite(_hDevice, buf, count, capacity);
}

int commonhalReadDevice(std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  requireOpen();
  MF_ASSERT(buf != nullptr, "cParam", "device");
  DeviceLock lock = devhalLock();
  return platform::deviceRead(_hDevice, buf, count, capacity);
}

int devhalWriteDevice(std::uint8_t cmd, const void* param, std::size_t len) {
  requireOpen();
  MF_ASSERT(param != nullptr || len == 0, "cParam", "device");
  std::uint8_t buf[kCommandBuffer] = {};
  // The length must stay strictly below the buffer size because the command byte takes the first
  // place.
  MF_ASSERT(len < kCommandBuffer, "len", "device");
  buf[0] = cmd;
  if (len) std::memcpy(buf + 1, param, len);
  // Commands 0x03 and 0x04 hand 2 to write(); the driver takes three bytes.
  const std::size_t count = (cmd == DEV_CMD_SWITCH || cmd == DEV_CMD_SETUP) ? 2 : len + 1;
  return commonhalWriteDevice(buf, count, sizeof buf) == 0 ? -1 : 1;
}

int devhalReadDevice(std::uint8_t cmd, const void* param, std::size_t paramLen, std::size_t count,
                     std::uint8_t* out, std::size_t outLen) {
  requireOpen();
  MF_ASSERT(param != nullptr || paramLen == 0, "cParam", "device");
  std::uint8_t buf[kCommandBuffer] = {};
  MF_ASSERT(paramLen <= 8, "paramLen", "device");
  buf[0] = cmd;
  if (paramLen) std::memcpy(buf + 1, param, paramLen);
  const int result = commonhalReadDevice(buf, count, sizeof buf);
  if (out && result > 0) {
    // Three limits apply: what the driver returned, what the caller can hold, and the 31 bytes
    // that remain in buf after the command byte.
    const std::size_t n = std::min<std::size_t>({std::size_t(result), outLen, kCommandBuffer - 1});
    std::memcpy(out, buf + 1, n);
  }
  return result;
}

int devhalInit() {
  _hDevice = platform::deviceOpen(kDevicePath);
  if (_hDevice < 0) {
    std::puts("/dev/kdevice Open Error!\r");
    return -1;
  }
  // The cached tuning state starts afresh with each opening, so the next tuning sends the clock
  // even if its code equals the last one sent before.
  _clockCode = 0;
  _bandIndex = 0;
  _upperBand = false;
  // Must run before the LCD code is chosen below, which depends on the panel found here.
  readLcdInfo();
  devhalSetSwitch(DEV_SW_AWAKE, 1);
  devhalSetSwitch(DEV_SW_RX_RESET, 1);
  static const std::uint8_t kSetup[][2] = {
      {0x60, 0x80}, {0x6C, 0x80}, {0x4A, 0x80}, {0x4B, 0x00}, {0x60, 0x80},
      {0x6C, 0x80}, {0x6F, 0x80}, {0x03, 0x00}, {0x04, 0x00},
  };
  for (const auto& s : kSetup) devhalSetSetup(s[0], s[1]);
  devhalSetDac(0x0FFF);
  devhalSetSetup(0x59, 0x00);
  const std::uint8_t lcdCode = _nLcdInfo == LCD_CLAA070 ? 6 : 5;
  std::printf("==============>  %s, LCD : 0x%d\n", "devhalSetLCDNew", lcdCode);
  devhalWriteDevice(DEV_CMD_LCD, &lcdCode, 1);
  systemSetBacklight(kStartupBacklight);
  return 1;
}

void devhalClose() {
  if (_hDevice >= 0) platform::deviceClose(_hDevice);
  _hDevice = -1;
}

bool devhalIsOpen() { return _hDevice >= 0; }

int devhalReadKey() {
  for (;;) {
    // Each pass needs its own record, because the queued event carries the pointer beyond this
    // loop. The record of the final, empty read is freed on return.
    auto key = std::make_unique<stKEY>();
    const int n = devhalReadDevice(DEV_CMD_SWITCH, nullptr, 0, sizeof(stKEY),
                                   reinterpret_cast<std::uint8_t*>(key.get()), sizeof(stKEY));
    // This is the sole way out of the loop, so one call queues the pending records until a read
    // brings nothing, and the result is -1 even after keys were found.
    if (n <= 0) return -1;
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    event.user.code = KEY_EVENT_CODE;
    event.user.data1 = key.get();
    event.user.data2 = nullptr;
    // The event queue owns the record from here; the event pump frees it.
    if (SDL_PushEvent(&event) == 0) key.release();
  }
}

int devhalWriteRegister(std::uint32_t address, std::uint32_t value) {
  std::uint8_t p[8];
  putLe32(p, address);
  putLe32(p + 4, value);
  return devhalWriteDevice(DEV_CMD_REG_WRITE, p, sizeof p);
}

int devhalReadRegister(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) {
  requireOpen();
  MF_ASSERT(buffer != nullptr, "cParam", "device");
  // The driver copies the block over the command buffer: give it room for both.
  std::vector<std::uint8_t> buf(std::max<std::size_t>(length, 9));
  // The request is nine bytes: the command, then address and length as little-endian words.
  buf[0] = DEV_CMD_REG_READ;
  putLe32(&buf[1], address);
  putLe32(&buf[5], length);
  const int result = commonhalReadDevice(buf.data(), 9, buf.size());
  // The block starts at buf[0], over the command byte, so nothing is skipped here, unlike in
  // devhalReadDevice(). A result longer than asked is cut to the caller's length.
  if (result > 0) std::memcpy(buffer, buf.data(), std::min<std::size_t>(std::size_t(result), length));
  return result;
}

int devhalSetSwitch(std::uint8_t reg, std::uint8_t value) {
  const std::uint8_t p[2] = {reg, value};
  return devhalWriteDevice(DEV_CMD_SWITCH, p, 2);
}

int devhalSetSetup(std::uint8_t reg, std::uint8_t value) {
  const std::uint8_t p[2] = {reg, value};
  return devhalWriteDevice(DEV_CMD_SETUP, p, 2);
}

int devhalSetDac(std::uint16_t value) {
  // Low byte first: 0x0FFF is sent as FF 0F.
  const std::uint8_t p[2] = {std::uint8_t(value), std::uint8_t(value >> 8)};
  return devhalWriteDevice(DEV_CMD_DAC, p, 2);
}

void devhalSetLCDNew(int mode) {
  // Modes 2, 3 and 4 become codes 5, 6 and 2; other modes are sent as they are.
  int code = mode;
  if (mode == 2) code = 5;
  else if (mode == 3) code = 6;
  else if (mode == 4) code = 2;
  std::printf("==============>  %s, LCD : 0x%d\n", "devhalSetLCDNew", code);
  const std::uint8_t c = std::uint8_t(code);
  devhalWriteDevice(DEV_CMD_LCD, &c, 1);
}

int getLcdInfo() {
  std::printf("%s,nLcdInfo %d\n", "getLcdInfo", _nLcdInfo);
  return _nLcdInfo;
}

// Modes 3 and 2 translate to codes 6 and 5, the same codes devhalInit() picks for these panels.
void devhalLcdFlashBegin() { devhalSetLCDNew(_nLcdInfo == LCD_CLAA070 ? 3 : 2); }
void devhalLcdFlashEnd() { devhalSetLCDNew(4); }

// Pure arithmetic that touches neither the device nor the cached state, so it needs no lock. For
// 100 MHz it yields clock code 80, band 8, lo2Word 1063004405 and synthWord 195 << 14.
TuneWords devhalTuneWords(double f) {
  TuneWords w{};
  const double mhz = f / 1e6;
  // Frequencies below the first row keep that row, so there is a valid code for any input.
  const ClockBand* cb = &kClockBands[0];
  for (const auto& b : kClockBands)
    if (mhz >= b.fromMHz) cb = &b;
  w.clockCode = cb->code;
  w.bandIndex = cb->band;
  // Code 80 gives 4 MHz; the word for the second oscillator is scaled to a hundred times this
  // value.
  const double clockHz = cb->code * 50000.0;

  if (f >= 25e6 && f < 50e6) {
    w.lowBandReference = 1;
    w.referenceHz = 50e6;
  } else if (f >= 50e6 && f < 400e6) {
    w.referenceHz = 100e6;
  } else {
    w.referenceHz = 96e6;
  }

  double fLo;
  if (f < 50e6) fLo = loAboveRf(w.bandIndex) ? f + 1e6 : f - 1e6;
  else fLo = f - 1e6;
  // The divisor is the whole part of the ratio plus one, so it is at least 1 for a positive fLo.
  // At 250 MHz, 249 / 100 + 1 is 3.49, giving n = 3 and x = 83 MHz.
  const int n = int(float(fLo) / float(w.referenceHz) + 1.0f);
  double x = fLo / n;
  // Below 50 MHz the word is made for twice the oscillator frequency: 30 MHz has fLo 31 MHz and x
  // = 62 MHz.
  if (f < 50e6) x *= 2.0;
  // The word is x as a fraction of 2^32: at 100 MHz, 99 MHz / 4 MHz / 100 is 0.2475 of the scale.
  w.lo2Word = std::uint32_t(x / clockHz / 100.0 * kDdsScale);

  double v;
  if (f < DEV_SYNTH_BAND_EDGE_HZ) {
    w.synthBand = 0;
    // In the lower band the synthesizer value falls as the frequency rises: 100 MHz gives 3900
    // MHz, or 195 whole steps.
    v = kSynthMirrorHz - f;
  } else {
    w.synthBand = 1;
    v = f;
  }
  const double y = v / kSynthStepHz;
  const auto integer = std::uint32_t(y);
  // The remainder counts in two-hundredths of a 20 MHz step, that is 100 kHz. For 101 MHz, y is
  // 194.95, so integer is 194 and frac 190. The added 5 stops a tiny floating-point shortfall from
  // losing a count.
  const auto frac = std::uint32_t(((y * 1000.0 - double(integer) * 1000.0) * 200.0 + 5.0) / 1000.0);
  // frac is at most 200, so it fits in the 12 bits below the integer part without touching it.
  w.synthWord = ((integer << 12) | frac) << 2;
  return w;
}

namespace {
// The sample clock of a tuning, sent only when it changed; the lock is held by the caller.
void writeClock(const TuneWords& w) {
  // Remembering the last code saves a command on each tuning that stays on the same clock;
  // whatever sends a clock must therefore go through here.
  if (w.clockCode == _clockCode) return;
  const std::uint8_t code = std::uint8_t(w.clockCode);
  devhalWriteDevice(DEV_CMD_CLOCK, &code, 1);
  _clockCode = w.clockCode;
}

// The second local oscillator's word; the lock is held by the caller.
void writeLo2(const TuneWords& w) {
  std::uint8_t p[4];
  putLe32(p, w.lo2Word);
  devhalWriteDevice(DEV_CMD_LO2, p, 4);
}

// The main synthesizer's band and register; the lock is held by the caller.
void writeSynth(const TuneWords& w) {
  const std::uint8_t band = std::uint8_t(w.synthBand);
  devhalWriteDevice(DEV_CMD_SYNTH_BAND, &band, 1);
  std::uint8_t p[4];
  putLe32(p, w.synthWord);
  devhalWriteDevice(DEV_CMD_SYNTH, p, 4);
}
}  // namespace

void devhalTune(double f) {
  DeviceLock lock = devhalLock();
  const TuneWords w = devhalTuneWords(f);
  // Stored under the lock, so devhalTuneBandIndex() waits for a running tuning instead of reading
  // in the middle of it.
  _bandIndex = w.bandIndex;
  writeClock(w);
  devhalSetSwitch(DEV_SW_LOW_REF, std::uint8_t(w.lowBandReference));
  writeLo2(w);
  writeSynth(w);

  const bool upper = w.synthBand == 1;
  // Only a change of synthesizer band waits: 50 ms, or 600 ms on entering the upper band with
  // slowBandSettling set. The lock stays held meanwhile, so commands from other threads wait too.
  if (upper != _upperBand) {
    const bool slow = upper && systemGet()->slowBandSettling != 0;
    _upperBand = upper;
    sleepMs(slow ? kSlowSettleMs : kSettleMs);
  }
}

void devhalTuneSynthAlone(double f) {
  DeviceLock lock = devhalLock();
  // Leaves _bandIndex and _upperBand alone, so they still describe the last full tuning, and does
  // not wait for settling.
  writeSynth(devhalTuneWords(f));
}

void devhalTuneLo2Alone(double f) {
  DeviceLock lock = devhalLock();
  const TuneWords w = devhalTuneWords(f);
  // The clock goes along because lo2Word is computed relative to it and would give another
  // frequency on a different clock.
  writeClock(w);
  writeLo2(w);
}

int devhalTuneBandIndex() {
  DeviceLock lock = devhalLock();
  return _bandIndex;
}

double devhalReadTemperature() {
  // No output buffer is passed, because the reading is the driver's return value itself.
  const int r = devhalReadDevice(DEV_CMD_TEMPERATURE, nullptr, 0, 2, nullptr, 0);
  // The cast to 16 signed bits comes before the shift so that the sign survives: 0x0C80 gives 400
  // * 0.0625 = 25.0, and 0xF380 gives -25.0.
  return double(std::int16_t(std::uint16_t(r)) >> 3) * 0.0625;
}

int devhalReadAlarm(int channel) {
  const std::uint8_t c = std::uint8_t(channel);
  return devhalReadDevice(DEV_CMD_ALARM, &c, 1, 2, nullptr, 0);
}

int devhalReadAdc(int channel) {
  const std::uint8_t c = std::uint8_t(channel);
  return devhalReadDevice(DEV_CMD_LCD, &c, 1, 2, nullptr, 0);
}

int devhalReadSensorAdc(int channel) {
  const std::uint8_t c = std::uint8_t(channel);
  return devhalReadDevice(DEV_CMD_SYNTH_BAND, &c, 1, 2, nullptr, 0);
}

int devhalBiasTeeSensePresent() {
  std::uint8_t word[4];
  // A short or failed read counts as no sense hardware, so word is compared only when all four
  // bytes arrived.
  if (devhalReadRegister(DEV_REG_BIAS_SENSE_ID, word, sizeof word) != int(sizeof word)) return 0;
  return bytes::getU32(word, 0) == BIAS_SENSE_ID_WORD ? 1 : 0;
}

int devhalReadClock(std::uint8_t record[8]) {
  // The count handed over is 1, yet a full record returns 8, and only that exact result is
  // success.
  const int n = devhalReadDevice(DEV_CMD_RTC, nullptr, 0, 1, record, 8);
  return n == 8 ? 1 : -1;
}

int devhalWriteClock(const std::uint8_t record[8]) {
  return devhalWriteDevice(DEV_CMD_TEMPERATURE, record, 8);
}

int systemSetBacklight(int level) {
  const int code = systemBacklightCode(level);
  // Refusal comes before the setting is touched, so a bad level leaves both the stored backlight
  // and the board as they were.
  if (code < 0) return -1;
  systemGet()->backlight = std::uint8_t(level);
  devhalWriteRegister(DEV_REG_BACKLIGHT, std::uint32_t(code));
  std::printf("light = %d\n\r", code);
  std::uint8_t readBack[4];
  devhalReadRegister(DEV_REG_BACKLIGHT, readBack, sizeof readBack);
  return code;
}

