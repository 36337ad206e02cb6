/*
 * Moves the four JTAG lines through the device channel, one command for each level change or
 * reading, while the player takes its input byte by byte from a file. devhalJtagBegin() has to set
 * the line directions before the port is used, and devhalJtagEnd() follows the run. The port
 * neither opens nor closes the file, so its owner must keep it open until playing ends.
 */
#include "device/jtag.h"

#include "device/device.h"

namespace {

// Lines share the commands of the board switches: level [line, level],
// direction [line, direction] and read [line].
constexpr std::uint8_t kLineCommandLevel = DEV_CMD_SWITCH;
constexpr std::uint8_t kLineCommandDirection = DEV_CMD_SETUP;
constexpr std::uint8_t kLineCommandRead = DEV_CMD_ALARM;
constexpr std::uint8_t kDirectionOut = 0x80;
constexpr std::uint8_t kDirectionIn = 0x00;
constexpr std::size_t kLineReadCount = 2;
constexpr long kWaitFactor = 1;

void lineCommand(std::uint8_t cmd, std::uint8_t line, int value) {
  const std::uint8_t param[2] = {line, std::uint8_t(value)};
  devhalWriteDevice(cmd, param, sizeof param);
}

}  // namespace

void DeviceJtagPort::setTCK(int bit) { lineCommand(kLineCommandLevel, JTAG_LINE_TCK, bit ? 1 : 0); }
void DeviceJtagPort::setTMS(int bit) { lineCommand(kLineCommandLevel, JTAG_LINE_TMS, bit ? 1 : 0); }
void DeviceJtagPort::setTDI(int bit) { lineCommand(kLineCommandLevel, JTAG_LINE_TDI, bit ? 1 : 0); }

int DeviceJtagPort::readTDOBit() {
  const std::uint8_t line = JTAG_LINE_TDO;
  // The level is the read's return value; only an exact 1 is high, so a failed read counts as low.
  return devhalReadDevice(kLineCommandRead, &line, 1, kLineReadCount, nullptr, 0) == 1 ? 1 : 0;
}

void DeviceJtagPort::waitTime(std::int64_t microseconds) {
  // Time passes as clock pulses, not sleep: 1000 microseconds make 1000 pulses, and zero or less
  // makes none.
  for (std::int64_t i = 0; i < microseconds * kWaitFactor; ++i) pulseClock();
}

bool DeviceJtagPort::readByte(unsigned char* byte) {
  // Kept as an int so that a data byte of 0xFF is not mistaken for EOF.
  const int c = std::fgetc(file_);
  if (c == EOF) return false;
  *byte = static_cast<unsigned char>(c);
  return true;
}

void devhalJtagBegin() {
  lineCommand(kLineCommandDirection, JTAG_LINE_TDI, kDirectionOut);
  lineCommand(kLineCommandDirection, JTAG_LINE_TCK, kDirectionOut);
  lineCommand(kLineCommandDirection, JTAG_LINE_TMS, kDirectionOut);
  lineCommand(kLineCommandDirection, JTAG_LINE_TDO, kDirectionIn);
  lineCommand(kLineCommandLevel, JTAG_LINE_TMS, 1);
}

void devhalJtagEnd() { lineCommand(kLineCommandDirection, JTAG_LINE_TDI, kDirectionIn); }
