// Simulated RF power sensors, plugged into the sensor serial port (the far
// end of the analyzer's "/dev/ttyS1" pseudo-terminal) or into the USB host
// port (a pseudo-terminal published as "/dev/KV42XUH1", announced in the
// root's "/proc/bus/usb/devices").
//
// Two kinds answer the sensor byte protocol:
//  - reporting: identifies itself with a model and serial number and reports
//    power in dBm x 100 for each measurement request;
//  - legacy: a terminating sensor with an old-style serial that reports a raw
//    detector value and hands out its calibration tables (run-length coded,
//    in 64-byte packets) when asked for their size.
// Both measure what reaches them: the board's source through the device
// connected between the ports (levelAtPort2), or a set external power.
//
// Try it: `build/sim/sim-sensor reporting usb` with the analyzer running,
// then PM / SG, Power Meter; or `ctest -R PowerMeter` in the build.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

// Under the instrument root.
constexpr const char* kSensorFile = "/sim/sensor.txt";
constexpr const char* kSensorSerialPort = "/dev/ttyS1";
constexpr const char* kSensorUsbNode = "/dev/KV42XUH1";
constexpr const char* kUsbDevicesFile = "/proc/bus/usb/devices";

struct SensorConfig {
  enum class Kind { None, Reporting, Legacy };
  enum class Link { Serial, Usb };
  // How the legacy sensor's calibration download is damaged: a length beyond
  // the instrument's buffer, or a stream that breaks off halfway.
  enum class CalFault { None, Oversized, Garbled };

  Kind kind = Kind::None;
  Link link = Link::Serial;
  // NaN: measures the source through the device; else this power in dBm (at 1000 MHz).
  double externalDbm = NAN;
  int model = 11;        // reporting sensor's model number
  int serial = 1234;     // serial number
  bool peakDetector = false;  // legacy: peak detector ('P') instead of average ('A')
  int zeroRaw = 0;       // legacy: zero offset in dB x 100, sent in its 'Z' reply
  CalFault calFault = CalFault::None;
};

// Reads a description such as "legacy usb peak zero=150" or
// "reporting serial model=4 external=-12.5" or "none".
// Returns false with a message; `out` is left unchanged then.
bool parseSensor(const std::string& text, SensorConfig& out, std::string& error);

// The detector law of the simulated legacy sensor and its tables, shared by
// the sensor and the tests that check the conversion against it.
namespace legacy {
constexpr int kResponseEntries = 800;   // 5 MHz grid from 20 MHz
constexpr int kDetectorEntries = 1360;  // bands x rows
constexpr int kPacketBytes = 64;
// Detector value for a power at a frequency (rounded to a u16 count).
std::uint16_t detector(bool peak, double dbm, double mhz);
// The decoded calibration image: responses then detector rows, u16 little-endian.
std::vector<std::uint8_t> calibrationImage(bool peak);
// The run-length code of the analyzer's files (marker byte, runs).
std::vector<std::uint8_t> runLengthEncode(const std::vector<std::uint8_t>& image);
}  // namespace legacy

class PowerSensor {
 public:
  PowerSensor();
  ~PowerSensor();
  PowerSensor(const PowerSensor&) = delete;
  PowerSensor& operator=(const PowerSensor&) = delete;

  // Binds to a root: unplugged, control file at root + kSensorFile.
  void attach(const std::string& root);
  // Plugs a sensor in (kind None unplugs), replacing what was plugged.
  void plug(const SensorConfig& config);
  void unplug() { plug(SensorConfig{}); }
  SensorConfig config() const;
  // Measurement requests answered since plugged (tests wait on it).
  unsigned answered() const { return answered_.load(); }

 private:
  void run();
  void step();
  void pollControlFile();
  void applyLocked(const SensorConfig& config);
  void closeLinkLocked();
  bool openLinkLocked();
  void publishUsbLocked(bool present);
  void handleFrames();
  void handle(const std::vector<std::uint8_t>& frame);
  void reply(const std::vector<std::uint8_t>& bytes);
  double measuredDbm();
  void sendCalPacket();

  mutable std::mutex mutex_;
  std::string root_;
  SensorConfig config_;
  int fd_ = -1;          // what the sensor reads and writes
  int heldSlave_ = -1;   // USB: the published end, held so the link stays up
  std::string serialTarget_;  // the pseudo-terminal the serial link opened
  std::vector<std::uint8_t> input_;
  std::vector<std::uint8_t> calStream_;
  std::size_t calOffset_ = 0;
  bool calDone_ = false;
  long long controlStamp_ = -1;
  std::atomic<unsigned> answered_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

PowerSensor& powerSensor();

}  // namespace sim
