// The byte vocabulary of /dev/kdevice: the driver face of the simulated
// board, with the byte counts the analyzer hands to read()/write() and the
// driver's result conventions. The board's state lives in board.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "board.h"
#include "bytes.h"

namespace sim {
namespace {

// Temperature word (command 0x00): sixteenths of a degree in bits 15..3, as
// the analyzer decodes it (moonfish/device/device.cpp).
constexpr double kCelsiusPerLsb = 0.0625;
// Readings this model holds still: the aux ADC (command 0x09) at mid-scale,
// the power-sensor ADC (command 0x0A) at a fixed code on every channel but
// the battery's, which gives the charge in percent.
constexpr int kAuxAdcCode = 2048;
constexpr int kPowerSensorAdcCode = 1024;
constexpr int kBatteryChannel = 13;
constexpr int kBatteryPercent = 87;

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

int BoardDriver::read(std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  std::lock_guard<std::mutex> lock(board_.mutex_);
  return readLocked(buf, count, capacity);
}

int BoardDriver::write(const std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  std::lock_guard<std::mutex> lock(board_.mutex_);
  return writeLocked(buf, count, capacity);
}

int BoardDriver::readLocked(std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  Board& b = board_;
  if (!buf || capacity < 1) return -1;
  const std::uint8_t cmd = buf[0];
  const int expected = readCount(cmd);
  if (expected < 0 || count != std::size_t(expected) || capacity < count || b.faults_.failingReads.count(cmd)) {
    b.logCommand(false, buf, std::min<std::size_t>(count, capacity), -1);
    return -1;
  }
  // TDO: read once per shifted bit, so kept out of the log.
  if (cmd == 0x02 && buf[1] == kJtagTdo) return b.jtag_.tdo();
  std::uint8_t request[9] = {};
  std::memcpy(request, buf, std::min<std::size_t>(sizeof request, count));
  int result = 0;
  switch (cmd) {
    case 0x00: {
      const auto raw = std::int16_t(std::lround(b.temperature_ / kCelsiusPerLsb) * 8);
      result = std::uint16_t(raw);
      break;
    }
    case 0x01:
      if (capacity < 9) { result = -1; break; }
      b.readRtc(buf + 1);
      result = 8;
      break;
    case 0x02: result = b.alarmActive(buf[1]) ? 1 : 0; break;
    case 0x03:
      if (capacity < 17) { result = -1; break; }
      // Paced keys come one per drain: a record, then "no more".
      if (b.keys_.empty() || b.keyGap_) {
        b.keyGap_ = false;
        result = 0;
        break;
      }
      std::memcpy(buf + 1, b.keys_.front().data(), 16);
      b.keys_.pop_front();
      b.keyGap_ = b.keyPacing_;
      result = 16;
      break;
    case 0x07: result = b.auxControl_; break;
    case 0x09: result = kAuxAdcCode; break;
    case 0x0A: result = buf[1] == kBatteryChannel ? kBatteryPercent : kPowerSensorAdcCode; break;
    case 0x0C: result = b.readRegisterBlock(le32(buf + 1), le32(buf + 5), buf, capacity); break;
    case 0x0D: result = b.housekeepingAdc(buf[1]); break;
    default: result = -1;
  }
  b.logCommand(false, request, std::min(count, sizeof request), result);
  return result;
}

int BoardDriver::writeLocked(const std::uint8_t* buf, std::size_t count, std::size_t capacity) {
  Board& b = board_;
  if (!buf || capacity < 1) return 0;
  const std::uint8_t cmd = buf[0];
  const WriteShape shape = writeShape(cmd);
  if (shape.count < 0 || count != std::size_t(shape.count) || capacity < std::size_t(shape.bytes)) {
    b.logCommand(true, buf, std::min<std::size_t>(count, capacity), 0);
    return 0;
  }
  // JTAG levels: several per clock, so kept out of the log.
  if (cmd == 0x03 && b.driveJtagLine(buf[1], buf[2])) {
    b.switches_[buf[1]] = buf[2];
    return int(count);
  }
  switch (cmd) {
    case 0x00: b.writeRtc(buf + 1); break;
    case 0x03: b.switches_[buf[1]] = buf[2]; break;
    case 0x04: b.setup_[buf[1]] = buf[2]; break;
    case 0x05: b.tuning_.synthWord = le32(buf + 1); break;
    case 0x06: b.tuning_.lo2Word = le32(buf + 1); break;
    case 0x07: b.auxControl_ = buf[1]; break;
    case 0x08: break;
    case 0x0A: b.tuning_.synthBand = buf[1] ? 1 : 0; break;
    case 0x0B: b.tuning_.clockCode = buf[1]; break;
    case 0x0D: b.lcdMode_ = buf[1]; break;
    case 0x0E: b.writeRegister(le32(buf + 1), le32(buf + 5)); break;
    case 0x0F: b.tuning_.sourceDac = std::uint16_t(buf[1] | buf[2] << 8); break;
  }
  if (cmd == 0x03 && buf[1] == 0x31) b.tuning_.lowBandRef = buf[2] ? 1 : 0;
  b.logCommand(true, buf, std::size_t(shape.bytes), int(count));
  return int(count);
}

}  // namespace sim
