// Device command channel: the command vocabulary of /dev/kdevice, the board's
// start-up sequence, receiver tuning and the register map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// Commands (first byte of every buffer).
enum : std::uint8_t {
  DEV_CMD_TEMPERATURE = 0x00,  // R: temperature; W: real-time clock
  DEV_CMD_RTC = 0x01,
  DEV_CMD_ALARM = 0x02,
  DEV_CMD_SWITCH = 0x03,  // W: board switch; R: key record
  DEV_CMD_SETUP = 0x04,
  DEV_CMD_SYNTH = 0x05,
  DEV_CMD_LO2 = 0x06,
  DEV_CMD_AUX = 0x07,
  DEV_CMD_AUX8 = 0x08,
  DEV_CMD_AUX_ADC = 0x09,
  DEV_CMD_SYNTH_BAND = 0x0A,  // W: band; R: power-sensor ADC
  DEV_CMD_CLOCK = 0x0B,
  DEV_CMD_REG_READ = 0x0C,
  DEV_CMD_LCD = 0x0D,  // W: LCD mode; R: housekeeping ADC
  DEV_CMD_REG_WRITE = 0x0E,
  DEV_CMD_DAC = 0x0F,
};

// Switch registers of command 0x03.
enum : std::uint8_t {
  DEV_SW_AWAKE = 0x1B,
  DEV_SW_RX_RESET = 0x51,
  DEV_SW_TWO_PORT = 0x6F,
  DEV_SW_LOW_REF = 0x31,
};

// Register map.
constexpr std::uint32_t DEV_REG_TRIGGER = 0xF1600000u;
constexpr std::uint32_t DEV_REG_BACKLIGHT = 0xF1600008u;
constexpr std::uint32_t DEV_REG_RF_CONTROL = 0xF1600010u;
constexpr std::uint32_t DEV_REG_BIAS_VOLTAGE = 0xF1600014u;
constexpr std::uint32_t DEV_REG_BIAS_SENSE_ID = 0xF1600018u;
constexpr std::uint32_t BIAS_SENSE_ID_WORD = 0x725ACD11u;
constexpr std::uint32_t DEV_REG_CAPTURE[4] = {0xF1600800u, 0xF1601000u, 0xF1601800u, 0xF1602000u};

// Panel types.
// The main synthesizer switches to its upper band from here.
constexpr double DEV_SYNTH_BAND_EDGE_HZ = 2000e6;

constexpr int LCD_OLD = 200;
constexpr int LCD_CLAA070 = 201;
constexpr int LCD_NONE_INFO = 202;

// Key or dial record as the driver delivers it; reaches the main loop as an
// SDL user event with code KEY_EVENT_CODE.
struct stKEY {
  std::uint8_t kind;          // 0 key push, 1 dial step
  std::uint8_t scancode;
  std::uint8_t driver0[2];
  std::uint8_t dialDirection;  // kind 1: 0x0A one step down, 0x0B one step up
  std::uint8_t driver1[11];
};
static_assert(sizeof(stKEY) == 16, "key record is 16 bytes");
constexpr int KEY_EVENT_CODE = 16;
constexpr std::uint8_t KEY_KIND_DIAL = 1;
constexpr std::uint8_t DIAL_DOWN = 0x0A;
constexpr std::uint8_t DIAL_UP = 0x0B;

// Multi-command sequences (tuning, a capture, register read-modify-write)
// hold this for their whole length so the DTF worker cannot interleave.
using DeviceLock = std::unique_lock<std::recursive_mutex>;
DeviceLock devhalLock();

// Primitives.
int commonhalWriteDevice(const std::uint8_t* buf, std::size_t count, std::size_t capacity);
int commonhalReadDevice(std::uint8_t* buf, std::size_t count, std::size_t capacity);
// Builds cmd + len parameter bytes and writes len + 1 bytes; 1, or -1 when nothing was written.
int devhalWriteDevice(std::uint8_t cmd, const void* param, std::size_t len);
// Reads with cmd (and up to 8 parameter bytes) handing `count` to the driver;
// the bytes the driver placed after the command byte are copied to `out`
// (at most `outLen`, at most the returned number). Returns the read result.
int devhalReadDevice(std::uint8_t cmd, const void* param, std::size_t paramLen,
                     std::size_t count, std::uint8_t* out, std::size_t outLen);

int devhalInit();
void devhalClose();
bool devhalIsOpen();

// Drains the board's key records into the SDL event queue; -1 when no more records.
int devhalReadKey();

int devhalWriteRegister(std::uint32_t address, std::uint32_t value);
// Reads `length` bytes from `address` into buffer; returns the read result.
int devhalReadRegister(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length);
// Board switch (command 0x03) and set-up register (command 0x04).
int devhalSetSwitch(std::uint8_t reg, std::uint8_t value);
int devhalSetSetup(std::uint8_t reg, std::uint8_t value);
int devhalSetDac(std::uint16_t value);

void devhalSetLCDNew(int mode);
int getLcdInfo();
// LCD mode around writes to flash: before opening the file, and after sync.
void devhalLcdFlashBegin();
void devhalLcdFlashEnd();

// Receiver tuning for one frequency in Hz (already clamped and rounded).
void devhalTune(double frequencyHz);
// Service tests: the main synthesizer alone, or the second local oscillator
// alone (with its sample clock), as a tuning to f in Hz would set them.
void devhalTuneSynthAlone(double frequencyHz);
void devhalTuneLo2Alone(double frequencyHz);
// Receiver band index 0-13 of the last tuning.
int devhalTuneBandIndex();
// Tuning arithmetic, exposed for the measurement and its tests.
struct TuneWords {
  int clockCode;
  int bandIndex;
  int lowBandReference;   // switch 0x31
  double referenceHz;
  std::uint32_t lo2Word;  // command 0x06
  int synthBand;          // command 0x0A
  std::uint32_t synthWord;  // command 0x05
};
TuneWords devhalTuneWords(double frequencyHz);

// 1 when the board has the bias-tee voltage and current sense.
int devhalBiasTeeSensePresent();
double devhalReadTemperature();
int devhalReadAlarm(int channel);
int devhalReadAdc(int channel);
// Power-sensor ADC channel (command 0x0A read).
int devhalReadSensorAdc(int channel);
// 8-byte clock record; 1 on success, -1 on failure.
int devhalReadClock(std::uint8_t record[8]);
int devhalWriteClock(const std::uint8_t record[8]);

// Backlight level 1-100: stores it in the settings and writes its hardware
// code to the board; the code, or -1 when refused (nothing written).
int systemSetBacklight(int level);
