#include "board.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fstream>

namespace sim {
namespace {

constexpr double kSynthStepHz = 20e6;
constexpr double kSynthFracSteps = 200.0;
constexpr double kSynthMirrorHz = 4e9;
constexpr double kClockUnitHz = 50e3;
constexpr double kDdsScale = 4294967296.0;  // 2^32
constexpr int kSampleMask = 0x1FFFFF;      // 21-bit samples
constexpr std::uint64_t kDefaultSeed = 1;
constexpr double kDefaultNoiseCounts = 40.0;
constexpr double kTwoPi = 2.0 * M_PI;
// Bias tee: supply behind a small source resistance, folding back at its limit.
constexpr double kBiasSourceOhms = 1.5;
constexpr double kBiasLimitAmps = 0.8;
constexpr double kBiasAlarmAmps = 0.5;
constexpr double kAdcVoltsPerCode = 3.3 * 7.813186813186813 / 4096.0;
constexpr double kAdcAmpsPerCode = 3.35 / 2.8 / 4096.0;
constexpr int kAlarmOverload = 3;
constexpr int kAlarmOverCurrent = 4;
constexpr int kAdcBiasVolts = 4;
constexpr int kAdcBiasAmps = 7;

std::uint32_t le32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
}

// Byte count the analyzer hands to read() for each read-direction command.
int readCount(std::uint8_t cmd) {
  switch (cmd) {
    case 0x00: case 0x02: case 0x07: case 0x09: case 0x0A: case 0x0D: return 2;
    case 0x01: return 1;
    case 0x03: return 16;
    case 0x0C: return 9;
    default: return -1;
  }
}

// Byte count handed to write() per command, and the bytes the driver really takes.
struct WriteShape { int count; int bytes; };
WriteShape writeShape(std::uint8_t cmd) {
  switch (cmd) {
    case 0x00: return {9, 9};
    case 0x03: case 0x04: return {2, 3};  // command, register, value
    case 0x05: case 0x06: return {5, 5};
    case 0x07: case 0x08: case 0x0A: case 0x0B: case 0x0D: return {2, 2};
    case 0x0E: return {9, 9};
    case 0x0F: return {3, 3};
    default: return {-1, -1};
  }
}

}  // namespace

TunedFrequencies decodeTuning(const TuningState& t) {
  TunedFrequencies f;
  const std::uint32_t reg = t.synthWord >> 2;
  const double integer = double(reg >> 12);
  const double frac = double(reg & 0xFFFu);
  const double v = (integer + frac / kSynthFracSteps) * kSynthStepHz;
  f.rfHz = t.synthBand ? v : kSynthMirrorHz - v;
  f.sampleClockHz = t.clockCode * kClockUnitHz;
  if (f.sampleClockHz <= 0 || t.lo2Word == 0) return f;
  // The DDS runs from the sample clock; below 50 MHz its output is halved
  // before the PLL that multiplies it up to the second LO.
  double dds = double(t.lo2Word) / kDdsScale * f.sampleClockHz * 100.0;
  if (t.lowBandRef) dds /= 2.0;
  f.pllMultiplier = int(std::lround(f.rfHz / dds));
  if (f.pllMultiplier < 1) f.pllMultiplier = 1;
  f.lo2Hz = dds * f.pllMultiplier;
  f.ifHz = std::fabs(f.rfHz - f.lo2Hz);
  return f;
}

Board::Board() { reset(); }

void Board::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  keys_.clear();
  keyPacing_ = false;
  keyGap_ = false;
  tuning_ = TuningState{};
  registers_.clear();
  registers_[kRegBiasSenseId] = kBiasSenseIdWord;
  switches_.clear();
  setup_.clear();
  adc_.clear();
  alarms_.clear();
  lcdMode_ = 0;
  auxControl_ = 0;
  temperature_ = 31.5;
  triggers_ = 0;
  adcJitterState_ = 1;
  device_ = defaultDevice();
  controlFile_.rewind();
  noise_ = Noise(kDefaultSeed);
  noiseCounts_ = kDefaultNoiseCounts;
  sourceFault_ = false;
  readFaults_.clear();
  capture_ = Capture{};
}

int Board::read(std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  return readLocked(buf, count, capacity);
}

int Board::write(const std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeLocked(buf, count, capacity);
}

int Board::readLocked(std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  if (!buf || capacity < 1) return -1;
  const std::uint8_t cmd = buf[0];
  const int expected = readCount(cmd);
  if (expected < 0 || count != std::size_t(expected) || capacity < count || readFaults_.count(cmd)) {
    logCommand(false, buf, std::min<std::size_t>(count, capacity), -1);
    return -1;
  }
  std::uint8_t request[9] = {};
  std::memcpy(request, buf, std::min<std::size_t>(sizeof request, count));
  int result = 0;
  switch (cmd) {
    case 0x00: {
      const auto raw = std::int16_t(std::lround(temperature_ / 0.0625) * 8);
      result = std::uint16_t(raw);
      break;
    }
    case 0x01:
      if (capacity < 9) { result = -1; break; }
      readRtc(buf + 1);
      result = 8;
      break;
    case 0x02: {
      bool active = alarms_[buf[1]];
      if (buf[1] == kAlarmOverload) active = active || capture_.overload;
      if (buf[1] == kAlarmOverCurrent) {
        double v, a;
        bool over = false;
        biasTee(v, a, over);
        active = active || over;
      }
      result = active ? 1 : 0;
      break;
    }
    case 0x03:
      if (capacity < 17) { result = -1; break; }
      // Paced keys come one per drain: a record, then "no more".
      if (keys_.empty() || keyGap_) {
        keyGap_ = false;
        result = 0;
        break;
      }
      std::memcpy(buf + 1, keys_.front().data(), 16);
      keys_.pop_front();
      keyGap_ = keyPacing_;
      result = 16;
      break;
    case 0x07: result = auxControl_; break;
    case 0x09: result = 2048; break;
    case 0x0A: result = buf[1] == 13 ? 87 : 1024; break;  // channel 13: battery charge in %
    case 0x0C: result = readRegisterBlock(le32(buf + 1), le32(buf + 5), buf, capacity); break;
    case 0x0D: result = housekeepingAdc(buf[1]); break;
    default: result = -1;
  }
  logCommand(false, request, std::min(count, sizeof request), result);
  return result;
}

int Board::writeLocked(const std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  if (!buf || capacity < 1) return 0;
  const std::uint8_t cmd = buf[0];
  const WriteShape shape = writeShape(cmd);
  if (shape.count < 0 || count != std::size_t(shape.count) || capacity < std::size_t(shape.bytes)) {
    logCommand(true, buf, std::min<std::size_t>(count, capacity), 0);
    return 0;
  }
  switch (cmd) {
    case 0x00: writeRtc(buf + 1); break;
    case 0x03: switches_[buf[1]] = buf[2]; break;
    case 0x04: setup_[buf[1]] = buf[2]; break;
    case 0x05: tuning_.synthWord = le32(buf + 1); break;
    case 0x06: tuning_.lo2Word = le32(buf + 1); break;
    case 0x07: auxControl_ = buf[1]; break;
    case 0x08: break;
    case 0x0A: tuning_.synthBand = buf[1] ? 1 : 0; break;
    case 0x0B: tuning_.clockCode = buf[1]; break;
    case 0x0D: lcdMode_ = buf[1]; break;
    case 0x0E: writeRegister(le32(buf + 1), le32(buf + 5)); break;
    case 0x0F: tuning_.sourceDac = std::uint16_t(buf[1] | buf[2] << 8); break;
  }
  if (cmd == 0x03 && buf[1] == 0x31) tuning_.lowBandRef = buf[2] ? 1 : 0;
  logCommand(true, buf, std::size_t(shape.bytes), int(count));
  return int(count);
}

void Board::writeRegister(std::uint32_t address, std::uint32_t value) {
  const std::uint32_t previous = registers_[address];
  registers_[address] = value;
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
  const std::uint64_t seed = noise_.next();
  const double phase = kTwoPi * noise_.uniform();  // the LO's phase is new at every capture
  capture_ = makeCapture(device_, rx, pathLocked(), tuning_.sourceDac, noiseCounts_, seed, phase);
  if (sourceFault_) capture_.reference = capture_.test = 0.0;
}

void Board::setSourceFault(bool dead) {
  std::lock_guard<std::mutex> lock(mutex_);
  sourceFault_ = dead;
}

void Board::setReadFault(std::uint8_t cmd, bool failing) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failing) readFaults_.insert(cmd);
  else readFaults_.erase(cmd);
}

int Board::readRegisterBlock(std::uint32_t address, std::uint32_t length, std::uint8_t* out,
                             std::size_t capacity) {
  if (length > capacity || length % 4 != 0) return -1;
  static const std::uint32_t blocks[4] = {kRegCaptureRefI, kRegCaptureRefQ, kRegCaptureTestI,
                                          kRegCaptureTestQ};
  for (int b = 0; b < 4; ++b) {
    if (address != blocks[b]) continue;
    const std::size_t n = length / 4;
    if (n > kMaxCaptureSamples) return -1;
    std::int32_t samples[kMaxCaptureSamples];
    captureSamples(capture_, b, samples, n);
    for (std::size_t i = 0; i < n; ++i) putLe32(out + 4 * i, std::uint32_t(samples[i]) & kSampleMask);
    return int(length);
  }
  for (std::uint32_t i = 0; i < length / 4; ++i) {
    auto it = registers_.find(address + 4 * i);
    putLe32(out + 4 * i, it == registers_.end() ? 0u : it->second);
  }
  return int(length);
}

void Board::biasTee(double& volts, double& amps, bool& overCurrent) const {
  volts = amps = 0;
  overCurrent = false;
  auto rf = registers_.find(kRegRfControl);
  if (rf == registers_.end() || !(rf->second & kRfBiasTee)) return;
  auto code = registers_.find(kRegBiasVoltage);
  const int c = code == registers_.end() ? 0 : std::int32_t(code->second);
  // Codes -8 .. -4 give 12 .. 24 V; anything else leaves the supply off.
  if (c < -8 || c > -4) return;
  const double supply = 12.0 + 3.0 * (c + 8);
  const double load = device_.dcResistance();
  const double demand = std::isinf(load) ? 0.0 : supply / (load + kBiasSourceOhms);
  overCurrent = demand > kBiasAlarmAmps;
  amps = std::min(demand, kBiasLimitAmps);
  volts = std::isinf(load) ? supply : amps * load;
}

int Board::housekeepingAdc(int channel) {
  // Small deterministic jitter, as a real converter shows.
  adcJitterState_ = adcJitterState_ * 1103515245u + 12345u;
  const int jitter = int((adcJitterState_ >> 16) % 7) - 3;
  auto it = adc_.find(channel);
  if (it != adc_.end()) return std::max(0, it->second + jitter);
  double volts, amps;
  bool over;
  biasTee(volts, amps, over);
  if (channel == kAdcBiasVolts) return std::max(0, int(std::lround(volts / kAdcVoltsPerCode)) + 2 + jitter);
  if (channel == kAdcBiasAmps) return std::max(0, int(std::lround(amps / kAdcAmpsPerCode)) + 20 + jitter);
  return 1000 + jitter;
}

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
  log_.push_back(std::move(r));
}

std::vector<CommandRecord> Board::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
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

void Board::setAlarm(int channel, bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  alarms_[channel] = active;
}

void Board::setAdc(int channel, int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  adc_[channel] = code;
}

void Board::setBiasSensePresent(bool present) {
  std::lock_guard<std::mutex> lock(mutex_);
  registers_[kRegBiasSenseId] = present ? kBiasSenseIdWord : 0u;
}

void Board::setDevice(const Device& device) {
  std::lock_guard<std::mutex> lock(mutex_);
  device_ = device;
}

bool Board::setDevice(const std::string& description, std::string* error) {
  Device d;
  std::string message;
  if (!parseDevice(description, d, message)) {
    if (error) *error = message;
    return false;
  }
  setDevice(d);
  return true;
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

void Board::setNoiseCounts(double counts) {
  std::lock_guard<std::mutex> lock(mutex_);
  noiseCounts_ = std::max(0.0, counts);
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

TunedFrequencies Board::tuned() const { return decodeTuning(tuning()); }

std::uint32_t Board::registerValue(std::uint32_t address) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = registers_.find(address);
  return it == registers_.end() ? 0u : it->second;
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

bool Board::awake() const { return switchValue(0x1B) != 0; }

}  // namespace sim
