/*
 * Opens the kernel device and the keypad, then turns small command buffers into hardware
 * operations. The handles and the open status are file-wide, so all KDeviceHal objects share one
 * device, and transfers return 0 until init_kdevice has succeeded. EEPROM reads, fan control and
 * the JTAG port go through ReadDevice and WriteDevice, which hold deviceMutex for one transfer at
 * a time. That mutex is not recursive, so code holding it must not call either of them. FpgaUpdate
 * feeds an XSVF file to the player, whose line changes come back as separate writes.
 */
#include "hal_kdevice.h"

#include <QDebug>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>
#include <vector>

#include "pause.h"
#include "platform/fs.h"
#include "platform/kdevice.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "xsvf/xsvf.h"

namespace {

constexpr std::uint8_t kCmdEeprom = 6;
constexpr std::uint8_t kCmdFan = 7;
constexpr std::uint8_t kCmdTdi = 10;
constexpr std::uint8_t kCmdTck = 11;
constexpr std::uint8_t kCmdTms = 12;
constexpr std::uint8_t kCmdTdo = 13;
constexpr unsigned char kEepromShort = 100;
// Transfer lengths travel as one unsigned char, so a block size must stay at or below 255.
constexpr unsigned char kEepromLong = 200;
constexpr int kSerialAt = 0, kModelAt = 20, kBoardAt = 30, kBootAt = 40;
constexpr int kStatusOpen = 2, kStatusFailed = 1;
constexpr unsigned kScancodes = 64;
constexpr unsigned kFpgaSettleMs = 3000;
const char* const kDevicePath = "/dev/kdevice";
const char* const kKeypadPath = "/dev/input/event1";
const int kKnownModels[] = {100, 101, 102, 103, 104, 106, 201, 202};

// Default key table: scancode -> Linux key code (30..60 map to themselves).
const unsigned kDefaultKeys[kScancodes] = {
    71, 76, 89, 28, 15, 79, 72, 2,  5,  8,  127, 78, 73, 3,  6,  9,  82, 77, 74, 4,  7,  10,
    81, 23, 75, 11, 52, 90, 80, 28, 30, 31,  32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53,  54, 55, 56, 57, 58, 59, 60, 28, 105, 106};

std::mutex deviceMutex;  // every kdevice transfer, and the open status
int deviceHandle = -1;
int deviceStatus = 0;
int keypadHandle = -1;

// A NUL-terminated text of the EEPROM block, bounded by the block.
QString eepromText(const unsigned char* block, int size, int at) {
  // The limit is the end of the block, not the next field: in a 100-byte block the text at 30 can
  // run for at most 70 bytes if no NUL comes first.
  const char* text = reinterpret_cast<const char*>(block + at);
  return QString::fromLatin1(text, int(qstrnlen(text, uint(size - at))));
}

// The JTAG lines through the kdevice commands: one 2-byte write per change.
class KdeviceJtagPort : public xsvf::Port {
 public:
  KdeviceJtagPort(KDeviceHal& hal, std::FILE* file) : hal_(hal), file_(file) {}
  void setTCK(int bit) override { line(kCmdTck, bit); }
  void setTMS(int bit) override { line(kCmdTms, bit); }
  void setTDI(int bit) override { line(kCmdTdi, bit); }
  int readTDOBit() override {
    unsigned char buf[2] = {kCmdTdo, 0};
    return hal_.ReadDevice(buf, sizeof buf) & 0xFF;
  }
  // One TCK pulse stands for a microsecond.
  void waitTime(std::int64_t microseconds) override {
    // A wait of 5 gives five pulses; zero or a negative count gives none.
    for (std::int64_t i = 0; i < microseconds; ++i) pulseClock();
  }
  bool readByte(unsigned char* byte) override {
    // The int keeps a data byte of 0xFF apart from EOF. A null file counts as ended, and at the
    // end or on a read error *byte is left untouched.
    const int c = file_ ? std::fgetc(file_) : EOF;
    if (c == EOF) return false;
    *byte = static_cast<unsigned char>(c);
    return true;
  }

 private:
  void line(std::uint8_t cmd, int bit) {
    // Any nonzero bit is sent as 1.
    unsigned char buf[2] = {cmd, static_cast<unsigned char>(bit ? 1 : 0)};
    hal_.WriteDevice(buf, sizeof buf);
  }
  KDeviceHal& hal_;
  std::FILE* file_;
};

}  // namespace

bool init_kdevice() {
  for (const char* program : {"check_olm.sh", "run_do.sh", "olm", "olm"})
    platform::run({"killall", "-9", program});
  // Whichever copy of the drivers is present loads; the others fail quietly.
  platform::run({"insmod", platform::path("/mnt/tmpfs/kdevice.ko")});
  platform::run({"insmod", platform::path("/mnt/tmpfs/s3c-keypad.ko")});
  platform::run({"insmod", platform::path("/korvale/kdevice.ko")});
  // The lock is taken only now, after the external programs have run, so a slow insmod does not
  // hold up other users of the mutex.
  std::lock_guard<std::mutex> lock(deviceMutex);
  deviceHandle = platform::kdeviceOpen(kDevicePath);
  if (deviceHandle < 0) {
    qDebug("Cannot open %s (%s)", kDevicePath, std::strerror(errno));
    deviceStatus = kStatusFailed;
    // Any negative result becomes -1. The failed status makes later transfers return 0, just as
    // before the first open.
    deviceHandle = -1;
    return false;
  }
  qDebug(" Success Open Kdevice!!");
  deviceStatus = kStatusOpen;
  return true;
}

int keypad_map_init() {
  keypadHandle = platform::keypadOpen(kKeypadPath);
  if (keypadHandle < 0) {
    qDebug("Error keypad_dev_open:%s ", std::strerror(errno));
    return 1;
  }
  return 0;
}

void close_kdevice() {
  std::lock_guard<std::mutex> lock(deviceMutex);
  // Handles are tested and then set to -1, so a second call closes nothing. Clearing the status
  // under the same lock keeps a later transfer from using a closed handle.
  if (deviceHandle >= 0) platform::kdeviceClose(deviceHandle);
  if (keypadHandle >= 0) platform::keypadClose(keypadHandle);
  deviceHandle = keypadHandle = -1;
  deviceStatus = 0;
}

int KDeviceHal::ReadDevice(unsigned char* buf, unsigned char len) {
  std::lock_guard<std::mutex> lock(deviceMutex);
  // The status is checked under the lock, so close_kdevice cannot close the handle between this
  // test and the transfer.
  if (deviceStatus != kStatusOpen) return 0;
  return platform::kdeviceRead(deviceHandle, buf, len);
}

int KDeviceHal::WriteDevice(unsigned char* buf, unsigned char len) {
  std::lock_guard<std::mutex> lock(deviceMutex);
  if (deviceStatus != kStatusOpen) return 0;
  return platform::kdeviceWrite(deviceHandle, buf, len);
}

bool KDeviceHal::GetEEPromData(SysInfoEEPROM* info) {
  // One buffer carries the request out and the answer back: its first two bytes are the command
  // and the length wanted, the rest start as zero.
  unsigned char block[kEepromShort] = {kCmdEeprom, kEepromShort};
  const bool read = ReadDevice(block, kEepromShort) > 0;
  // An unanswered read leaves the request bytes, which are no text.
  if (!read) std::memset(block, 0, sizeof block);
  // The line feed is added even to an empty text, so after a failed read each field is "\n" and
  // callers must trim before parsing.
  info->bootVersion = eepromText(block, kEepromShort, kBootAt) + "\n";
  info->model = eepromText(block, kEepromShort, kModelAt) + "\n";
  info->mainBoard = eepromText(block, kEepromShort, kBoardAt) + "\n";
  info->serial = eepromText(block, kEepromShort, kSerialAt) + "\n";
  return read;
}

int KDeviceHal::GetEEPromStoredModelData() {
  unsigned char block[kEepromLong] = {kCmdEeprom, kEepromLong};
  if (ReadDevice(block, kEepromLong) <= 0) return 0;
  bool ok = false;
  // The whole text must be a decimal number: " 104 " gives 104, while "10 4" or "104A" gives 0.
  const int model = eepromText(block, kEepromLong, kModelAt).simplified().toInt(&ok, 10);
  return ok ? model : 0;
}

void KDeviceHal::SystemGetModel() {
  SysInfoEEPROM info;
  GetEEPromData(&info);
  bool ok = false;
  // A failed read needs no branch of its own: its "\n" trims to an empty text, which is no number
  // and so stores 105. A readable but unlisted code such as 107 also ends as 105, while 106 is
  // stored as it is.
  const int model = info.model.trimmed().toInt(&ok, 10);
  const bool known = ok && std::find(std::begin(kKnownModels), std::end(kKnownModels), model) !=
                               std::end(kKnownModels);
  kv_.SetSysInfoSystemModel(known ? model : kUnknownModel);
}

void KDeviceHal::SetFanCtrl(unsigned char state) {
  unsigned char buf[2] = {kCmdFan, state};
  WriteDevice(buf, 1);
}

void KDeviceHal::SetDefaultKeyMapMatrix() {
  std::lock_guard<std::mutex> lock(keymapMutex_);
  auto set = [](unsigned scancode, unsigned keycode) {
    if (platform::keypadSetKeycode(keypadHandle, scancode, keycode)) return true;
    qDebug("Error EVIOCSKEYCODE:%s ", std::strerror(errno));
    return false;
  };
  // All scancodes are cleared before any is assigned. The first failure ends the call, so a
  // failure in the second pass leaves that scancode and the later ones at 0.
  for (unsigned s = 0; s < kScancodes; ++s)
    if (!set(s, 0)) return;
  for (unsigned s = 0; s < kScancodes; ++s)
    if (!set(s, kDefaultKeys[s])) return;
}

long long KDeviceHal::CommHalDevGetDiskTotalSize(const QString& path) {
  // The division rounds down: 1536 bytes count as 1 KiB.
  return static_cast<long long>(platform::fsCapacityBytes(path.toStdString()) / 1024);
}

int KDeviceHal::FpgaUpdate(const char* path) {
  {
    // The inner block releases the mutex before playing starts; held any longer, the port's first
    // write would lock it again and hang.
    std::lock_guard<std::mutex> lock(deviceMutex);
    if (deviceHandle < 0) return -1;
  }
  std::FILE* file = std::fopen(platform::path(path).c_str(), "rb");
  if (!file) {
    std::printf("ERROR:  Cannot open file %s\r\n", path);
    return -1;
  }
  KdeviceJtagPort port(*this, file);
  platform::run({"date"});
  std::printf("File Name %s\r\n", path);
  port.setTCK(1);
  // The player pulls its bytes through readByte and drives the lines through the port, so this
  // call lasts for the whole file.
  const int result = xsvfExecute(port);
  std::printf("Error : %d\n", result);
  // The port still holds this pointer, so readByte must not be called through it from here on.
  std::fclose(file);
  platform::run({"date"});
  recoveryPause(kFpgaSettleMs);
  // The settling pauses and both resets also follow a failed play; the player's code is kept and
  // returned at the end.
  FpgaReset(port);
  FpgaReset(port);
  std::printf("Reset\r");
  std::fflush(stdout);
  recoveryPause(kFpgaSettleMs);
  return result;
}
