// The simulated RF board: its state, the model behind each command (captures,
// bias tee, housekeeping ADC, clock) and the control face. The byte
// vocabulary is in boarddriver.cpp.
#include "board.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>

#include "bytes.h"

namespace sim {
namespace {

// Synthesizer and DDS words as the analyzer's device module computes them.
constexpr double kSynthStepHz = 20e6;
// The fraction field counts 200ths of a 20 MHz step, so one count moves the synthesizer by 100
// kHz.
constexpr double kSynthFracSteps = 200.0;
constexpr double kSynthMirrorHz = 4e9;
constexpr double kClockUnitHz = 50e3;
constexpr double kDdsScale = 4294967296.0;  // 2^32
// Masking keeps the low 21 bits of a two's complement sample, so -1 goes out as 0x1FFFFF and the
// reader has to extend the sign itself.
constexpr int kSampleMask = 0x1FFFFF;      // 21-bit samples
constexpr std::uint64_t kDefaultSeed = 1;
constexpr double kPowerOnCelsius = 31.5;  // the board sensor's reading until a test sets another
constexpr double kTwoPi = 2.0 * M_PI;
// Bias tee: supply behind a small source resistance, folding back at its limit.
constexpr double kBiasSourceOhms = 1.5;
constexpr double kBiasLimitAmps = 0.8;
// Lies below the supply's limit, so a load drawing between 0.5 and 0.8 A raises the alarm while
// still getting its full current.
constexpr double kBiasAlarmAmps = 0.5;
// Bias-tee sense ADC scales, the inverse of the analyzer's conversion
// (moonfish/device/rfpath.cpp).
constexpr double kAdcVoltsPerCode = 3.3 * 7.813186813186813 / 4096.0;
constexpr double kAdcAmpsPerCode = 3.35 / 2.8 / 4096.0;
// Alarm channels (command 0x02) and housekeeping ADC channels (0x0D) as the
// analyzer reads them.
constexpr int kAlarmOverload = 3;
constexpr int kAlarmOverCurrent = 4;
constexpr int kAdcBiasVolts = 4;
constexpr int kAdcBiasAmps = 7;

}  // namespace

// The synthesizer word holds two unused low bits, then a 12-bit fraction, then the integer. Word
// 2458000 splits into integer 150 and fraction 100, so v is 150.5 * 20 MHz = 3010 MHz. A nonzero
// band gives 3010 MHz, band 0 mirrors it to 990 MHz.
TunedFrequencies decodeTuning(const TuningState& t) {
  TunedFrequencies f;
  const std::uint32_t reg = t.synthWord >> 2;
  const double integer = double(reg >> 12);
  const double frac = double(reg & 0xFFFu);
  const double v = (integer + frac / kSynthFracSteps) * kSynthStepHz;
  f.rfHz = t.synthBand ? v : kSynthMirrorHz - v;
  f.sampleClockHz = t.clockCode * kClockUnitHz;
  // Without a clock or a DDS word there is no second LO; returning here leaves its fields 0 and
  // keeps the division by dds below from dividing by zero.
  if (f.sampleClockHz <= 0 || t.lo2Word == 0) return f;
  // The DDS runs from the sample clock; below 50 MHz its output is halved
  // before the PLL that multiplies it up to the second LO.
  double dds = double(t.lo2Word) / kDdsScale * f.sampleClockHz * 100.0;
  if (t.lowBandRef) dds /= 2.0;
  // The multiplier is not programmed but inferred as the whole number that brings the LO nearest
  // to the RF. Clock code 100 (5 MHz) and lo2Word 2^30 give a dds of 125 MHz; at 990 MHz RF, 7.92
  // rounds to 8, the LO is 1000 MHz and the IF 10 MHz.
  f.pllMultiplier = int(std::lround(f.rfHz / dds));
  // An RF under half the dds frequency rounds to 0, which would put the LO at 0 Hz.
  if (f.pllMultiplier < 1) f.pllMultiplier = 1;
  f.lo2Hz = dds * f.pllMultiplier;
  f.ifHz = std::fabs(f.rfHz - f.lo2Hz);
  return f;
}

Board::Board() { reset(); }

// Locks the mutex, which is not recursive, so it must not be called from code that already holds
// it. The jitter state and the noise generator restart too, so the same commands give the same
// readings after each reset.
void Board::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  keys_.clear();
  keyPacing_ = false;
  keyGap_ = false;
  tuning_ = TuningState{};
  registers_.clear();
  // Has to follow the clear above; otherwise the sense board would read 0, as if it were not
  // fitted.
  registers_[kRegBiasSenseId] = kBiasSenseIdWord;
  switches_.clear();
  setup_.clear();
  adc_.clear();
  lcdMode_ = 0;
  auxControl_ = 0;
  temperature_ = kPowerOnCelsius;
  triggers_ = 0;
  adcJitterState_ = 1;
  device_ = defaultDevice();
  controlFile_.rewind();
  noise_ = Noise(kDefaultSeed);
  faults_ = BoardFaults{};
  capture_ = Capture{};
  jtag_.reset();
}

// True means the line belongs to the JTAG inputs, even when the level is dropped because the line
// is not set as an output. TDO gives false, since it is only read.
bool Board::driveJtagLine(std::uint8_t line, int level) {
  if (line != kJtagTck && line != kJtagTdi && line != kJtagTms) return false;
  const auto dir = setup_.find(line);
  if (dir == setup_.end() || dir->second != kLineOutput) return true;
  if (line == kJtagTck) jtag_.setTck(level);
  else if (line == kJtagTdi) jtag_.setTdi(level);
  else jtag_.setTms(level);
  return true;
}

bool Board::fpgaConfigured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jtag_.configured();
}

std::string Board::fpgaDesign() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jtag_.design();
}

int Board::jtagState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jtag_.state();
}

unsigned long Board::jtagClocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jtag_.clocks();
}

// Like the other private helpers, this takes no lock and relies on the caller holding the mutex.
void Board::writeRegister(std::uint32_t address, std::uint32_t value) {
  const std::uint32_t previous = registers_[address];
  registers_[address] = value;
  // A capture starts only on a change to 1. A register never written counts as 0, so the first 1
  // triggers, but a second 1 does nothing until another value has been written in between.
  if (address == kRegTrigger && value == 1 && previous != 1) trigger();
}

Path Board::pathLocked() const {
  auto rf = registers_.find(kRegRfControl);
  const std::uint32_t bits = rf == registers_.end() ? 0u : rf->second;
  auto sw = switches_.find(0x6F);
  return Path{(bits & kRfAtt1) != 0, (bits & kRfAtt2) != 0, sw != switches_.end() && sw->second == 1};
}

// The receiver takes its samples now; the blocks are read out afterwards.
void Board::trigger() {
  ++triggers_;
  controlFile_.poll(device_);
  const TunedFrequencies t = decodeTuning(tuning_);
  const Receiver rx{t.rfHz, t.lo2Hz, t.sampleClockHz};
  // Both draws advance the same generator, so swapping them or adding one changes every later
  // capture for a given seed.
  const std::uint64_t seed = noise_.next();
  const double phase = kTwoPi * noise_.uniform();  // the LO's phase is new at every capture
  capture_ = makeCapture(device_, rx, pathLocked(), tuning_.sourceDac, faults_.noiseCounts, seed, phase);
  // Cleared after the capture is made, so a dead source uses up the same noise draws as a live
  // one.
  if (faults_.deadSource) capture_.reference = capture_.test = 0.0;
}

bool Board::alarmActive(int channel) const {
  if (channel == kAlarmOverload) return faults_.overloadAlarm || capture_.overload;
  if (channel != kAlarmOverCurrent) return false;
  double v, a;
  bool over = false;
  biasTee(v, a, over);
  return faults_.overCurrentAlarm || over;
}

// Returns the byte count, or -1 when refused. A capture block is recognised only by its exact
// start address; any other address is read from the register map, one little-endian word per four
// bytes.
int Board::readRegisterBlock(std::uint32_t address, std::uint32_t length, std::uint8_t* out,
                             std::size_t capacity) {
  if (length > capacity || length % 4 != 0) return -1;
  static const std::uint32_t blocks[4] = {kRegCaptureRefI, kRegCaptureRefQ, kRegCaptureTestI,
                                          kRegCaptureTestQ};
  for (int b = 0; b < 4; ++b) {
    if (address != blocks[b]) continue;
    const std::size_t n = length / 4;
    // Bounds the stack array below; 1024 samples are 4096 bytes.
    if (n > kMaxCaptureSamples) return -1;
    std::int32_t samples[kMaxCaptureSamples];
    captureSamples(capture_, b, samples, n);
    for (std::size_t i = 0; i < n; ++i) putLe32(out + 4 * i, std::uint32_t(samples[i]) & kSampleMask);
    return int(length);
  }
  for (std::uint32_t i = 0; i < length / 4; ++i) putLe32(out + 4 * i, registerLocked(address + 4 * i));
  return int(length);
}

std::uint32_t Board::registerLocked(std::uint32_t address) const {
  // The stored word stays in place, so clearing the fault brings the identification back without a
  // reset.
  if (address == kRegBiasSenseId && faults_.biasSenseMissing) return 0;
  auto it = registers_.find(address);
  return it == registers_.end() ? 0u : it->second;
}

// Worked out afresh from the registers and the connected device at each call. Code -4 gives 24 V:
// a 50 ohm load draws 24 / 51.5 = 0.47 A without alarm, while 10 ohms would ask for 2.09 A, so the
// alarm is set, the current held at 0.8 A and the port drops to 8 V.
void Board::biasTee(double& volts, double& amps, bool& overCurrent) const {
  // Callers pass uninitialised variables, so the outputs need values before the early returns.
  volts = amps = 0;
  overCurrent = false;
  auto rf = registers_.find(kRegRfControl);
  if (rf == registers_.end() || !(rf->second & kRfBiasTee)) return;
  auto code = registers_.find(kRegBiasVoltage);
  // The register is read as signed: 0xFFFFFFF8 is code -8, or 12 V.
  const int c = code == registers_.end() ? 0 : std::int32_t(code->second);
  // Codes -8 .. -4 give 12 .. 24 V; anything else leaves the supply off.
  if (c < -8 || c > -4) return;
  const double supply = 12.0 + 3.0 * (c + 8);
  const double load = device_.dcResistance();
  const double demand = std::isinf(load) ? 0.0 : supply / (load + kBiasSourceOhms);
  overCurrent = demand > kBiasAlarmAmps;
  amps = std::min(demand, kBiasLimitAmps);
  // An open port has infinite resistance, and 0 A times infinity would be NaN, so it shows the
  // supply voltage instead.
  volts = std::isinf(load) ? supply : amps * load;
}

int Board::housekeepingAdc(int channel) {
  // Small deterministic jitter, as a real converter shows.
  adcJitterState_ = adcJitterState_ * 1103515245u + 12345u;
  // The remainder 0 to 6 is shifted to -3 to +3. From the power-on state of 1, the first reading
  // gets a jitter of 0.
  const int jitter = int((adcJitterState_ >> 16) % 7) - 3;
  auto it = adc_.find(channel);
  // A code held by setAdc wins over the bias-tee model, even on the two bias channels.
  if (it != adc_.end()) return std::max(0, it->second + jitter);
  double volts, amps;
  bool over;
  biasTee(volts, amps, over);
  // Small offsets keep an idle channel off zero: 0 A reads 20 give or take 3. An open port at 24 V
  // reads about 3815.
  if (channel == kAdcBiasVolts) return std::max(0, int(std::lround(volts / kAdcVoltsPerCode)) + 2 + jitter);
  if (channel == kAdcBiasAmps) return std::max(0, int(std::lround(amps / kAdcAmpsPerCode)) + 20 + jitter);
  return 1000 + jitter;
}

// Fills eight plain binary bytes in UTC: month from 1, weekday from 0 for Sunday, year counted
// from 2000, so 2024 is stored as 24.
void Board::readRtc(std::uint8_t* record) const {
  const std::time_t now = std::time(nullptr) + std::time_t(rtcOffset_);
  std::tm tm{};
  gmtime_r(&now, &tm);
  record[0] = std::uint8_t(tm.tm_sec);
  record[1] = std::uint8_t(tm.tm_min);
  record[2] = std::uint8_t(tm.tm_hour);
  record[3] = std::uint8_t(tm.tm_mday);
  record[4] = std::uint8_t(tm.tm_mon + 1);
  record[5] = std::uint8_t(tm.tm_wday);
  record[6] = std::uint8_t(tm.tm_year + 1900 - 2000);
  record[7] = 0;
}

// The host clock is left alone; only the difference to it is kept, so a time one hour ahead gives
// 3600. The weekday byte is ignored, since readRtc derives it from the date.
void Board::writeRtc(const std::uint8_t* record) {
  std::tm tm{};
  tm.tm_sec = record[0];
  tm.tm_min = record[1];
  tm.tm_hour = record[2];
  tm.tm_mday = record[3];
  tm.tm_mon = record[4] - 1;
  tm.tm_year = record[6] + 2000 - 1900;
  rtcOffset_ = static_cast<long long>(timegm(&tm) - std::time(nullptr));
  if (!rtcStateFile_.empty()) std::ofstream(rtcStateFile_, std::ios::trunc) << rtcOffset_ << "\n";
}

void Board::logCommand(bool write, const std::uint8_t* bytes, std::size_t n, int result) {
  CommandRecord r;
  r.write = write;
  r.bytes.assign(bytes, bytes + n);
  r.result = result;
  // Dropping the oldest record before adding keeps the log within its limit.
  if (log_.size() >= kCommandLogLimit) log_.pop_front();
  log_.push_back(std::move(r));
}

// Hands out a copy, so the caller can walk through it while new commands arrive.
std::vector<CommandRecord> Board::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::vector<CommandRecord>(log_.begin(), log_.end());
}

void Board::clearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

void Board::pushKeyRecord(const std::array<std::uint8_t, 16>& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  keys_.push_back(record);
}

void Board::setKeyPacing(bool paced) {
  std::lock_guard<std::mutex> lock(mutex_);
  keyPacing_ = paced;
  keyGap_ = false;
}

void Board::pushKey(std::uint8_t scancode) {
  std::array<std::uint8_t, 16> r{};
  r[0] = 0;
  r[1] = scancode;
  pushKeyRecord(r);
}

// Byte 0 is 1 for dial records and 0 for keys; byte 4 tells up, down and press apart.
void Board::pushDial(bool up) {
  std::array<std::uint8_t, 16> r{};
  r[0] = 1;
  r[4] = up ? 0x0B : 0x0A;
  r[5] = 1;
  pushKeyRecord(r);
}

void Board::pushDialPress() {
  std::array<std::uint8_t, 16> r{};
  r[0] = 1;
  r[4] = 0x0D;
  r[5] = 1;
  pushKeyRecord(r);
}

std::size_t Board::pendingKeys() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keys_.size();
}

void Board::setTemperature(double celsius) {
  std::lock_guard<std::mutex> lock(mutex_);
  temperature_ = celsius;
}

void Board::setAdc(int channel, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  adc_[channel] = code;
}

// The capture already taken keeps the old device's values; the new one shows from the next
// trigger.
void Board::setDevice(const Device& device) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = device;
}

bool Board::setDevice(const std::string& description, std::string* error) {
  Device d;
  std::string message;
  // Parsing into a local leaves the connected device untouched when the description is bad.
  if (!parseDevice(description, d, message)) {
    if (error) *error = message;
    return false;
  }
  setDevice(d);
  return true;
}

double Board::levelAtPort2(double* rfMHz) {
  std::lock_guard<std::mutex> lock(mutex_);
  controlFile_.poll(device_);
  const TunedFrequencies t = decodeTuning(tuning_);
  // Written before the early returns, so the frequency is reported even when no signal arrives.
  if (rfMHz) *rfMHz = t.rfHz / 1e6;
  if (faults_.deadSource || !device_.endsAtPort2()) return kNoSignalDbm;
  const double port1 = sourceLevelDbm(t.rfHz, tuning_.sourceDac, pathLocked());
  const double gain = std::abs(device_.chainAt(t.rfHz, port1).s21);
  // The logarithm of 0 has no finite value. Otherwise the gain adds in dB: 6 dBm through a gain of
  // 0.1 gives -14 dBm.
  if (gain <= 0) return kNoSignalDbm;
  return std::max(kNoSignalDbm, port1 + 20.0 * std::log10(gain));
}

Device Board::device() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return device_;
}

void Board::setControlFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  controlFile_.setPath(path);
}

void Board::setNoiseSeed(std::uint64_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  noise_ = Noise(seed);
}

// Alarm and sense-board knobs act on the next read, while noise and dead source show only from the
// next trigger.
void Board::setFaults(const BoardFaults& faults) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = faults;
  faults_.noiseCounts = std::max(0.0, faults.noiseCounts);
}

BoardFaults Board::faults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

void Board::setReadFault(std::uint8_t cmd, bool failing) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failing) faults_.failingReads.insert(cmd);
  else faults_.failingReads.erase(cmd);
}

Path Board::path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pathLocked();
}

bool Board::overloaded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capture_.overload;
}

double Board::biasTeeAmps() const {
  std::lock_guard<std::mutex> lock(mutex_);
  double v, a;
  bool over;
  biasTee(v, a, over);
  return a;
}

double Board::biasTeeVolts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  double v, a;
  bool over;
  biasTee(v, a, over);
  return v;
}

void Board::setRtcStateFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  rtcStateFile_ = path;
  std::ifstream in(path);
  long long offset = 0;
  // A missing or unreadable file keeps the present offset.
  if (in >> offset) rtcOffset_ = offset;
}

void Board::setRtcOffset(long long seconds) {
  std::lock_guard<std::mutex> lock(mutex_);
  rtcOffset_ = seconds;
}

TuningState Board::tuning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tuning_;
}

// Takes no lock of its own, because tuning() locks and returns a copy to decode.
TunedFrequencies Board::tuned() const { return decodeTuning(tuning()); }

std::uint32_t Board::registerValue(std::uint32_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return registerLocked(address);
}

int Board::switchValue(std::uint8_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = switches_.find(reg);
  return it == switches_.end() ? -1 : it->second;
}

int Board::setupRegister(std::uint8_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = setup_.find(reg);
  return it == setup_.end() ? -1 : it->second;
}

int Board::lcdMode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return lcdMode_;
}

std::uint32_t Board::triggerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return triggers_;
}

// A switch never written reads -1, so the board counts as awake from power-on until 0 is written.
bool Board::awake() const { return switchValue(0x1B) != 0; }

}  // namespace sim
