// Simulated RF board behind /dev/kdevice: answers the analyzer's command
// vocabulary with the driver's byte counts and result conventions, keeps the
// state the analyzer programs, and logs every command for tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "control.h"
#include "dut.h"
#include "frontend.h"

namespace sim {

// One command as the driver received it (the meaningful bytes, command first).
struct CommandRecord {
  bool write = false;
  std::vector<std::uint8_t> bytes;
  int result = 0;
};

// Board registers of the register map (commands 0x0C/0x0E).
constexpr std::uint32_t kRegTrigger = 0xF1600000u;
constexpr std::uint32_t kRegBacklight = 0xF1600008u;
constexpr std::uint32_t kRegRfControl = 0xF1600010u;
constexpr std::uint32_t kRegBiasVoltage = 0xF1600014u;
constexpr std::uint32_t kRegBiasSenseId = 0xF1600018u;
constexpr std::uint32_t kRegCaptureRefI = 0xF1600800u;
constexpr std::uint32_t kRegCaptureRefQ = 0xF1601000u;
constexpr std::uint32_t kRegCaptureTestI = 0xF1601800u;
constexpr std::uint32_t kRegCaptureTestQ = 0xF1602000u;
constexpr std::uint32_t kBiasSenseIdWord = 0x725ACD11u;
constexpr std::size_t kMaxCaptureSamples = 1024;

// What the receiver is tuned to, decoded from the words the analyzer sent.
struct TuningState {
  std::uint32_t synthWord = 0;   // command 0x05
  std::uint8_t synthBand = 0;    // command 0x0A: 0 lower (v = 4 GHz - f), 1 upper
  std::uint32_t lo2Word = 0;     // command 0x06
  std::uint8_t clockCode = 0;    // command 0x0B, units of 50 kHz
  std::uint8_t lowBandRef = 0;   // switch 0x31
  std::uint16_t sourceDac = 0;   // command 0x0F
};

// Frequencies the programmed words produce, as the hardware would make them.
struct TunedFrequencies {
  double rfHz = 0;        // main synthesizer
  double lo2Hz = 0;       // second local oscillator (DDS output times its PLL multiplier)
  double ifHz = 0;        // |rf - lo2|: the receiver's IF, 1 MHz when consistent
  double sampleClockHz = 0;
  int pllMultiplier = 0;
};

TunedFrequencies decodeTuning(const TuningState& t);

class Board {
 public:
  Board();

  // Driver entry points: buffer of `capacity` bytes, `count` as the program passes it.
  int read(std::uint8_t* buf, std::size_t count, std::size_t capacity);
  int write(const std::uint8_t* buf, std::size_t count, std::size_t capacity);

  // Back to power-on state: the default device, noise from the default seed
  // (keeps the RTC offset, the control file and the log).
  void reset();

  // Test and control API.
  std::vector<CommandRecord> log() const;
  void clearLog();
  void pushKey(std::uint8_t scancode);
  void pushDial(bool up);
  void pushDialPress();
  void pushKeyRecord(const std::array<std::uint8_t, 16>& record);
  std::size_t pendingKeys() const;
  // Paced: each drain of the key records hands over one record, as keys
  // pressed one after another by a person (modal dialogs read them singly).
  void setKeyPacing(bool paced);
  void setTemperature(double celsius);
  void setAlarm(int channel, bool active);
  void setAdc(int channel, int code);
  void setBiasSensePresent(bool present);
  // What is connected to the ports.
  void setDevice(const Device& device);
  // Sets the device from a description; false with a message when it does not parse.
  bool setDevice(const std::string& description, std::string* error = nullptr);
  Device device() const;
  // The device control file of the root (re-read whenever it changes).
  void setControlFile(const std::string& path);
  // Captures are a function of the command sequence and this seed.
  void setNoiseSeed(std::uint64_t seed);
  // Standard deviation of the receiver noise per sample, in ADC counts.
  void setNoiseCounts(double counts);
  // A dead source: the receiver sees noise only (no reference).
  void setSourceFault(bool dead);
  // Reads of one command fail as a driver error (-1) until cleared or reset:
  // 0x0C a register read, 0x01 the battery-backed clock.
  void setReadFault(std::uint8_t cmd, bool failing);
  // Battery-backed clock: seconds added to the host clock; kept in this file when set.
  void setRtcStateFile(const std::string& path);
  void setRtcOffset(long long seconds);

  TuningState tuning() const;
  TunedFrequencies tuned() const;
  std::uint32_t registerValue(std::uint32_t address) const;
  int switchValue(std::uint8_t reg) const;
  int setupRegister(std::uint8_t reg) const;
  int lcdMode() const;
  std::uint32_t triggerCount() const;
  // The switches and attenuators as the board has them now.
  Path path() const;
  // The receiver clipped on the last capture (reads as the RF overload alarm).
  bool overloaded() const;
  // Current the bias tee delivers, in amperes, and the voltage at the port.
  double biasTeeAmps() const;
  double biasTeeVolts() const;
  bool awake() const;

 private:
  int readLocked(std::uint8_t* buf, std::size_t count, std::size_t capacity);
  int writeLocked(const std::uint8_t* buf, std::size_t count, std::size_t capacity);
  int housekeepingAdc(int channel);
  void trigger();
  Path pathLocked() const;
  void biasTee(double& volts, double& amps, bool& overCurrent) const;
  void writeRegister(std::uint32_t address, std::uint32_t value);
  int readRegisterBlock(std::uint32_t address, std::uint32_t length, std::uint8_t* out,
                        std::size_t capacity);
  void readRtc(std::uint8_t* record) const;
  void writeRtc(const std::uint8_t* record);
  void logCommand(bool write, const std::uint8_t* bytes, std::size_t n, int result);

  mutable std::mutex mutex_;
  std::vector<CommandRecord> log_;
  std::deque<std::array<std::uint8_t, 16>> keys_;
  bool keyPacing_ = false;
  bool keyGap_ = false;
  TuningState tuning_;
  std::map<std::uint32_t, std::uint32_t> registers_;
  std::map<std::uint8_t, int> switches_;
  std::map<std::uint8_t, int> setup_;
  std::map<int, int> adc_;
  std::map<int, bool> alarms_;
  int lcdMode_ = 0;
  int auxControl_ = 0;
  double temperature_ = 31.5;
  long long rtcOffset_ = 0;
  std::string rtcStateFile_;
  std::uint32_t triggers_ = 0;
  std::uint32_t adcJitterState_ = 1;
  Device device_;
  ControlFile controlFile_;
  Noise noise_;
  double noiseCounts_ = 0;
  bool sourceFault_ = false;
  std::set<std::uint8_t> readFaults_;
  Capture capture_;
};

}  // namespace sim
