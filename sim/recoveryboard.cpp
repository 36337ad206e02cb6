/*
 * Keeps the simulated board's state in memory and the recovery root's files on disk. The driver's
 * read and write decode a command byte and act on the same model text, fan, TAP and log that the
 * control calls set or inspect. Each public call takes the board's mutex once and getters hand out
 * copies, so nothing here may call another public method while holding the lock.
 * installRecoveryFlash joins the two sides: it writes the partition and /proc files, and names the
 * model on the shared board.
 */
#include "recoveryboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace sim {

namespace {

constexpr std::uint8_t kCmdEeprom = 6;
constexpr std::uint8_t kCmdFan = 7;
constexpr std::uint8_t kCmdTdi = 10;
constexpr std::uint8_t kCmdTck = 11;
constexpr std::uint8_t kCmdTms = 12;
constexpr std::uint8_t kCmdTdo = 13;
constexpr std::size_t kEepromShort = 100;
constexpr std::size_t kEepromLong = 200;
constexpr std::size_t kJtagCount = 2;
// EEPROM layout: texts at these offsets, each at most 10 bytes with its NUL.
constexpr std::size_t kSerialAt = 0, kModelAt = 20, kBoardAt = 30, kBootAt = 40, kTextMax = 9;
const char* const kDefaultModel = "102";
const char* const kSerial = "SIM0001";
const char* const kBoardVersion = "MB1.2";
const char* const kBootVersion = "BL2.0";

// Copies at most 9 bytes and writes no NUL, so the caller must have zeroed the block first; the
// tenth byte of the field then ends the text.
void putText(std::uint8_t* buf, std::size_t at, const std::string& text) {
  std::memcpy(buf + at, text.data(), std::min(text.size(), kTextMax));
}

bool writeText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

// A partition file of `size` bytes reading `fill` (sparse when zero).
bool makePartition(const std::string& file, std::uint64_t size, bool erased) {
  // Opening with "wb" empties an existing file, so laying out a root again discards what its
  // partitions held.
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  bool ok = true;
  if (erased) {
    std::vector<char> block(64 * 1024, char(0xFF));
    for (std::uint64_t left = size; left > 0 && ok;) {
      // The last write may be shorter than the 64 KiB block; 0x480000 bytes take exactly 72 full
      // ones.
      const std::size_t n = std::size_t(std::min<std::uint64_t>(left, block.size()));
      ok = std::fwrite(block.data(), 1, n, f) == n;
      left -= n;
    }
  } else {
    // Growing an empty file by truncation makes it read as zeros without writing the data, which
    // keeps the large partitions cheap.
    ok = ::ftruncate(::fileno(f), off_t(size)) == 0;
  }
  // fclose comes first in the condition so that the file is closed even after a failed write, and
  // a failed final flush also counts as an error.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int RecoveryBoardDriver::read(std::uint8_t* buf, std::size_t count) {
  std::lock_guard<std::mutex> lock(board_.mutex_);
  RecoveryBoard& b = board_;
  if (!buf || count == 0) return -1;
  // Logged before the checks, so refused reads appear too, and before the EEPROM branch overwrites
  // the command byte in the same buffer. At most two bytes are kept, since the rest is only room
  // for the answer.
  b.log_.emplace_back(buf, buf + std::min<std::size_t>(count, 2));
  if (buf[0] == kCmdEeprom && (count == kEepromShort || count == kEepromLong)) {
    std::memset(buf, 0, count);
    putText(buf, kSerialAt, kSerial);
    putText(buf, kModelAt, b.model_);
    putText(buf, kBoardAt, kBoardVersion);
    putText(buf, kBootAt, kBootVersion);
    return int(count);
  }
  // The level travels as the return value; the buffer stays as the caller filled it.
  if (buf[0] == kCmdTdo && count == kJtagCount) return b.tap_.tdo();
  return -1;
}

int RecoveryBoardDriver::write(const std::uint8_t* buf, std::size_t count) {
  std::lock_guard<std::mutex> lock(board_.mutex_);
  RecoveryBoard& b = board_;
  if (!buf || count == 0) return -1;
  const std::uint8_t cmd = buf[0];
  // JTAG edges are many; only the other commands are worth a log line.
  if (cmd < kCmdTdi || cmd > kCmdTms) b.log_.emplace_back(buf, buf + count);
  if (cmd == kCmdFan && count == 1) {
    // The driver takes the state byte after the command even with count 1.
    b.fan_ = 1;
    return int(count);
  }
  // Guards the buf[1] accesses below. A one-byte TCK write, for example, returns -1 and leaves no
  // log line.
  if (count != kJtagCount) return -1;
  switch (cmd) {
    case kCmdTdi: b.tap_.setTdi(buf[1]); return int(count);
    case kCmdTck: b.tap_.setTck(buf[1]); return int(count);
    case kCmdTms: b.tap_.setTms(buf[1]); return int(count);
    default: return -1;
  }
}

// Shares reset() so that a new board and a reset one start alike; the mutex and the TAP are
// already constructed when the body runs.
RecoveryBoard::RecoveryBoard() { reset(); }

void RecoveryBoard::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  model_ = kDefaultModel;
  faults_ = {};
  fan_ = 0;
  keymap_.fill(0);
  tap_.reset();
  log_.clear();
}

// The text is kept whole here and cut only when the EEPROM is read: "1234567890" comes back entire
// from modelText() but as "123456789" from the driver.
void RecoveryBoard::setModelText(const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  model_ = text;
}

std::string RecoveryBoard::modelText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return model_;
}

// Only stores the knobs. The driver's read and write do not look at them, so code that opens the
// devices has to ask faults().
void RecoveryBoard::setFaults(const RecoveryBoardFaults& f) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_ = f;
}

RecoveryBoardFaults RecoveryBoard::faults() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return faults_;
}

int RecoveryBoard::fanState() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fan_;
}

bool RecoveryBoard::setKeycode(unsigned scancode, unsigned keycode) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Scancodes 0 to 63 pass and 64 is refused with the map unchanged; the key code itself is not
  // checked.
  if (scancode >= unsigned(kKeymapScancodes)) return false;
  keymap_[scancode] = keycode;
  return true;
}

std::array<unsigned, kKeymapScancodes> RecoveryBoard::keymap() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return keymap_;
}

std::string RecoveryBoard::fpgaDesign() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tap_.design();
}

unsigned long RecoveryBoard::jtagClocks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tap_.clocks();
}

// Returns a snapshot that later commands do not alter. The log grows until clearLog() or reset().
std::vector<std::vector<std::uint8_t>> RecoveryBoard::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void RecoveryBoard::clearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

RecoveryBoard& recoveryBoard() {
  static RecoveryBoard b;
  return b;
}

// Returns one size per partition in mtd order, and must keep kMtdPartitions entries because
// installRecoveryFlash indexes that many. The 201 and 202 layout adds up to 0x40000000 (1 GiB)
// whatever the NAND id.
std::vector<std::uint64_t> recoveryPartitionSizes(int model, unsigned nandId) {
  if (model == 201 || model == 202)
    return {0x80000, 0xA00000, 0x280000, 0x3200000, 0x3200000, 0x17200000, 0x21D00000};
  // Only the last partition absorbs the chip size: the first six take 0x7D80000, so 0x8280000
  // fills 256 MiB and 0x38280000 fills 1 GiB.
  const std::uint64_t last = nandId == kNand1GByte ? 0x38280000 : 0x8280000;
  return {0x80000, 0x480000, 0x280000, 0x300000, 0xF00000, 0x6400000, last};
}

bool installRecoveryFlash(const std::string& root, int model, unsigned nandId,
                          const std::string& kernelRelease) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* d : {"/proc/nand", "/proc/sys/kernel", "/dev/input", "/korvale", "/system",
                        "/mnt/tmpfs", "/tmp", "/data"})
    fs::create_directories(root + d, ec);
  if (ec) return false;
  const std::vector<std::uint64_t> sizes = recoveryPartitionSizes(model, nandId);
  std::string mtd = "dev:    size   erasesize  name\n";
  char line[96];
  for (int i = 0; i < kMtdPartitions; ++i) {
    // Sizes are hexadecimal without a prefix; model 102 gives mtd1 as 00480000 with an erase size
    // of 00020000 (128 KiB), which divides every partition size used here.
    std::snprintf(line, sizeof line, "mtd%d: %08llx 00020000 \"part%d\"\n", i,
                  static_cast<unsigned long long>(sizes[std::size_t(i)]), i);
    mtd += line;
    const bool kernel = i == 1;
    if (!makePartition(root + "/dev/mtd" + std::to_string(i), sizes[std::size_t(i)], kernel))
      return false;
  }
  // Reuses the line buffer, which must then stay untouched until the return statement writes it;
  // 0xDA becomes "da".
  std::snprintf(line, sizeof line, "%x\n", nandId);
  // The model lives in this process's board, not in the root, and stays set even if a write below
  // fails.
  recoveryBoard().setModelText(std::to_string(model));
  return writeText(root + "/proc/mtd", mtd) && writeText(root + "/proc/nand/nand_chip_id", line) &&
         writeText(root + "/proc/sys/kernel/osrelease", kernelRelease + "\n") &&
         writeText(root + "/dev/kdevice", "") && writeText(root + "/dev/input/event1", "") &&
         writeText(root + "/proc/mounts", "tmpfs " + root + "/mnt/tmpfs tmpfs rw 0 0\n");
}

}  // namespace sim
