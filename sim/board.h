// Simulated RF board behind /dev/kdevice.
//
// Try it: `bash scripts/run.sh`, then `build/sim/sim-dut load vswr=2` and
// watch the trace; or `ctest -R 'Device|FrontEnd|Captures|BoardFaults'` in the build.
//
// Every simulated part shows two faces, and new parts follow the same pattern:
//  - the driver face (BoardDriver, from driver()): read/write of the byte
//    vocabulary, with the driver's byte counts and result conventions. Only
//    the host device seam speaks it; it logs every command.
//  - the control face (the part's own calls, Board here): what tests, tools
//    and the device control file set and inspect. Fault knobs are one struct
//    (BoardFaults), set and read whole.
// All calls of both faces may come from any thread; one mutex guards the part.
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
#include "jtag.h"

namespace sim {

// Commands kept by the board's log (several minutes of sweeping).
constexpr std::size_t kCommandLogLimit = 250000;

// One command as the driver received it (the meaningful bytes, command first).
struct CommandRecord {
  bool write = false;
  std::vector<std::uint8_t> bytes;
  int result = 0;
};

// Board registers (commands 0x0C/0x0E), at the addresses the analyzer uses
// (moonfish/device/device.h).
constexpr std::uint32_t kRegTrigger = 0xF1600000u;
constexpr std::uint32_t kRegBacklight = 0xF1600008u;
constexpr std::uint32_t kRegRfControl = 0xF1600010u;
constexpr std::uint32_t kRegBiasVoltage = 0xF1600014u;
constexpr std::uint32_t kRegBiasSenseId = 0xF1600018u;
constexpr std::uint32_t kRegCaptureRefI = 0xF1600800u;
constexpr std::uint32_t kRegCaptureRefQ = 0xF1601000u;
constexpr std::uint32_t kRegCaptureTestI = 0xF1601800u;
constexpr std::uint32_t kRegCaptureTestQ = 0xF1602000u;
// The FPGA's JTAG lines: levels with switch command 0x03 [line, level],
// directions with set-up command 0x04 [line, 0x80 out / 0 in], TDO read with
// command 0x02 [line]. A line drives the TAP only while set as an output.
constexpr std::uint8_t kJtagTck = 0x58;
constexpr std::uint8_t kJtagTdi = 0x59;
constexpr std::uint8_t kJtagTms = 0x5A;
constexpr std::uint8_t kJtagTdo = 0x5B;
constexpr std::uint8_t kLineOutput = 0x80;
// What the bias-tee sense board answers at kRegBiasSenseId when fitted.
constexpr std::uint32_t kBiasSenseIdWord = 0x725ACD11u;
// Most samples one capture block read returns (a bound of this model).
constexpr std::size_t kMaxCaptureSamples = 1024;
// Receiver noise of a healthy board: about 70 dB below the reference channel
// at the +6 dBm the sweeps use (frontend.cpp: 60000 counts at 0 dBm).
constexpr double kDefaultNoiseCounts = 40.0;
// What a power sensor reads with nothing reaching it.
constexpr double kNoSignalDbm = -100.0;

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

// The RF board's fault knobs. A default-constructed value is a healthy board,
// which reset() returns to.
struct BoardFaults {
  // Receiver noise: standard deviation per sample, in ADC counts (21-bit
  // samples); 0 is noiseless. Negative values count as 0.
  double noiseCounts = kDefaultNoiseCounts;
  // Dead source: both receiver channels see noise only, so the analyzer
  // finds no reference. false: the source follows its DAC.
  bool deadSource = false;
  // The driver is absent: the host device seam fails to open /dev/kdevice,
  // as when dev/kdevice is missing from the root. false: it opens.
  bool deviceMissing = false;
  // Alarm channel 3 (RF overload) reads active. false: it follows the last
  // capture (the receiver clipped).
  bool overloadAlarm = false;
  // Alarm channel 4 (bias-tee over-current) reads active. false: it follows
  // the current the port's DC load draws.
  bool overCurrentAlarm = false;
  // The bias-tee sense board is not fitted: kRegBiasSenseId reads 0.
  // false: it reads kBiasSenseIdWord.
  bool biasSenseMissing = false;
  // Reads of these commands fail as a driver error (-1): 0x0C a register
  // read, 0x01 the battery-backed clock, ... Empty: every read answers.
  std::set<std::uint8_t> failingReads;
};

class Board;

// Driver face: what /dev/kdevice hands the programs.
class BoardDriver {
 public:
  BoardDriver(const BoardDriver&) = delete;
  BoardDriver& operator=(const BoardDriver&) = delete;

  // A read-direction command: buf[0] the command, parameters after it;
  // `count` as the program passes it, `capacity` the size of buf.
  // Returns the command's result (a value, or the bytes placed after the
  // command); -1 for an unknown command, a wrong count or a short buffer.
  int read(std::uint8_t* buf, std::size_t count, std::size_t capacity);
  // A write-direction command, laid out as for read().
  // Returns `count` when taken; 0 when refused (unknown command, wrong count,
  // short buffer).
  int write(const std::uint8_t* buf, std::size_t count, std::size_t capacity);

 private:
  friend class Board;
  explicit BoardDriver(Board& board) : board_(board) {}
  int readLocked(std::uint8_t* buf, std::size_t count, std::size_t capacity);
  int writeLocked(const std::uint8_t* buf, std::size_t count, std::size_t capacity);

  Board& board_;
};

// The board itself; its public calls are the control face.
class Board {
 public:
  Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // The face the host device seam hands the programs' bytes to.
  BoardDriver& driver() { return driver_; }

  // Back to power-on: the default device, a healthy board (BoardFaults{}),
  // noise from the default seed, no keys. Keeps the RTC offset, the control
  // file and the command log.
  void reset();

  // ---- What is connected ----

  // Connects a device to the ports.
  void setDevice(const Device& device);
  // Connects a device from a description (see sim-dut).
  // Returns false, with the message in `error`, when it does not parse.
  bool setDevice(const std::string& description, std::string* error = nullptr);
  Device device() const;
  // The device control file of the root, polled at every capture trigger.
  void setControlFile(const std::string& path);

  // ---- Keys and dial ----

  // Queues a 16-byte key record (command 0x03 hands them over in order).
  void pushKeyRecord(const std::array<std::uint8_t, 16>& record);
  // Queues the record of a key press (scancode as the keypad sends it).
  void pushKey(std::uint8_t scancode);
  // Queues one dial step, up or down.
  void pushDial(bool up);
  void pushDialPress();
  std::size_t pendingKeys() const;
  // Paced: each drain of the key records hands over one record, as keys
  // pressed one after another by a person (modal dialogs read them singly).
  void setKeyPacing(bool paced);

  // ---- Housekeeping ----

  // The board sensor's temperature (command 0x00), in degrees Celsius.
  void setTemperature(double celsius);
  // Holds a housekeeping ADC channel (command 0x0D) at a code; the reading
  // still jitters by a few codes.
  void setAdc(int channel, int code);
  // Battery-backed clock: seconds added to the host clock. The state file
  // keeps it across runs: read now, written whenever the clock is set.
  void setRtcStateFile(const std::string& path);
  void setRtcOffset(long long seconds);

  // ---- Faults and noise ----

  // Replaces every fault knob at once (read, change, set back).
  void setFaults(const BoardFaults& faults);
  BoardFaults faults() const;
  // One entry of failingReads: reads of `cmd` fail (true) or answer again.
  void setReadFault(std::uint8_t cmd, bool failing);
  // Captures are a function of the command sequence and this seed.
  void setNoiseSeed(std::uint64_t seed);

  // ---- What the analyzer has programmed ----

  // Every command the driver face received since clearLog(), or the newest
  // kCommandLogLimit of them.
  std::vector<CommandRecord> log() const;
  void clearLog();
  TuningState tuning() const;
  TunedFrequencies tuned() const;
  // Register contents; 0 for one never written.
  std::uint32_t registerValue(std::uint32_t address) const;
  // Switch (command 0x03) and setup (0x04) registers; -1 for one never written.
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
  // Out of standby (switch 0x1B on).
  bool awake() const;
  // What a power sensor at port 2 receives of the source now: its level in
  // dBm (kNoSignalDbm when the device does not reach port 2 or the source is
  // dead) and its frequency. Looks at the control file first, as a trigger does.
  double levelAtPort2(double* rfMHz = nullptr);

  // ---- The FPGA behind the JTAG lines ----

  // Whether a configuration was started, and the design it holds ("" none).
  bool fpgaConfigured() const;
  std::string fpgaDesign() const;
  // TAP state (XSVF numbering) and rising TCK edges since power-on.
  int jtagState() const;
  unsigned long jtagClocks() const;

 private:
  friend class BoardDriver;

  int housekeepingAdc(int channel);
  bool alarmActive(int channel) const;
  void trigger();
  Path pathLocked() const;
  void biasTee(double& volts, double& amps, bool& overCurrent) const;
  std::uint32_t registerLocked(std::uint32_t address) const;
  void writeRegister(std::uint32_t address, std::uint32_t value);
  int readRegisterBlock(std::uint32_t address, std::uint32_t length, std::uint8_t* out,
                        std::size_t capacity);
  void readRtc(std::uint8_t* record) const;
  void writeRtc(const std::uint8_t* record);
  void logCommand(bool write, const std::uint8_t* bytes, std::size_t n, int result);
  // A level on a JTAG line; false when the line is not one.
  bool driveJtagLine(std::uint8_t line, int level);

  mutable std::mutex mutex_;
  BoardDriver driver_{*this};
  // The newest commands only: a program that runs for hours must not grow.
  std::deque<CommandRecord> log_;
  std::deque<std::array<std::uint8_t, 16>> keys_;
  bool keyPacing_ = false;
  bool keyGap_ = false;
  TuningState tuning_;
  std::map<std::uint32_t, std::uint32_t> registers_;
  std::map<std::uint8_t, int> switches_;
  std::map<std::uint8_t, int> setup_;
  std::map<int, int> adc_;
  int lcdMode_ = 0;
  int auxControl_ = 0;
  double temperature_ = 0;
  long long rtcOffset_ = 0;
  std::string rtcStateFile_;
  std::uint32_t triggers_ = 0;
  std::uint32_t adcJitterState_ = 1;
  Device device_;
  ControlFile controlFile_;
  Noise noise_;
  BoardFaults faults_;
  Capture capture_;
  JtagTap jtag_;
};

}  // namespace sim
