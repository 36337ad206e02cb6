// The simulated power sensors: their link (pseudo-terminals in the root),
// the frames they understand, what they reply and what they measure.
#include "powersensor.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "instrument.h"

namespace sim {
namespace {

// The worker sleeps this long between steps, so a request can wait about 20 ms before it is
// answered.
constexpr int kPollMs = 20;
constexpr std::size_t kMaxInput = 4096;
constexpr std::size_t kMaxControlFile = 1024;
// Legacy detector law, in steps of 257 counts (a u16 whose two bytes are
// equal) so that runs of equal values pack well in the run-length code:
// peak 257 (40 - P/2), rising as the power falls; average 257 (60 + (P - 1)/2),
// falling with it; plus 257 per 100 MHz above 20 MHz.
constexpr double kStep = 257.0;
constexpr double kPeakSteps = 40.0, kAverageSteps = 60.0;
constexpr double kResponseBandMHz = 100.0;
// The analyzer takes 0.5 dB off every average-detector reading: the sensor's values carry it.
constexpr double kAverageReadingOffsetDb = 0.5;
constexpr int kPeakRows = 34, kPeakBands = 40, kPeakBandMHz = 100;
constexpr int kAverageRows = 21, kAverageBands = 60, kAverageBandMHz = 50;
constexpr double kGridStartMHz = 20.0, kGridStepMHz = 5.0;
// What a damaged download announces or carries.
constexpr std::uint16_t kOversizedLength = 0xFFF0;
// Directional readings of the reporting sensor: a fixed match, reverse 20 dB down.
constexpr std::int32_t kVswrTimes100 = 115;
constexpr double kReverseDb = 20.0;
// The frequency of a set external power (its detector response depends on it).
constexpr double kExternalMHz = 1000.0;

void putLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

std::vector<std::uint8_t> frame(char letter, char third) {
  return {std::uint8_t('['), std::uint8_t(letter), std::uint8_t(third)};
}

// One step of 257 for each full 100 MHz above 20 MHz: 119 MHz gives 0, 120 MHz gives 257, and 1000
// MHz gives 9 steps, 2313.
double hCounts(double mhz) { return kStep * std::floor((mhz - kGridStartMHz) / kResponseBandMHz); }

// Peak at 0 dBm gives 257 * 40 = 10280 and at 10 dBm 8995; average at 1 dBm gives 257 * 60 =
// 15420.
double tableCounts(bool peak, double dbm) {
  return peak ? kStep * (kPeakSteps - dbm / 2) : kStep * (kAverageSteps + (dbm - 1) / 2);
}

// Without raw mode the terminal layer would echo, translate line ends and hold input back until a
// newline, which would corrupt the binary frames.
void setRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
}

// Returns an empty string when the path is missing or is not a symbolic link.
std::string linkTarget(const std::string& path) {
  char buf[256];
  const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, std::size_t(n)) : std::string();
}

// Time, size and inode are mixed into one number that is only compared for equality; -1 stands for
// a missing file. Size and inode help to notice a rewrite that leaves the time unchanged.
long long fileStamp(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec + st.st_size * 7 + (long long)st.st_ino;
}

}  // namespace

namespace legacy {

// An average reading is raised by 0.5 dB first, so 0.5 dBm at 20 MHz gives the 15420 of a 1 dBm
// table entry. A peak reading of 0 dBm at 1000 MHz gives 10280 + 2313 = 12593. Levels outside the
// table law are clamped to the 16-bit range.
std::uint16_t detector(bool peak, double dbm, double mhz) {
  const double reading = peak ? dbm : dbm + kAverageReadingOffsetDb;
  const double counts = tableCounts(peak, reading) + hCounts(mhz);
  return std::uint16_t(std::clamp(std::lround(counts), 0L, 65535L));
}

// The image is a frequency response table followed by a detector table, all little-endian 16-bit
// values. Both come from the formulas detector() uses, so that readings and tables agree.
std::vector<std::uint8_t> calibrationImage(bool peak) {
  // Row r of a band is the level 10 - 2r (peak) or 5 - 2r (average) dBm at the band's start.
  const double refDbm = peak ? 0.0 : 1.0;
  std::vector<std::uint8_t> image;
  // Entry i belongs to 20 + 5i MHz, so the value first rises at i = 20, which is 120 MHz.
  for (int i = 0; i < kResponseEntries; ++i)
    putLe(image, std::uint32_t(std::lround(tableCounts(peak, refDbm) + hCounts(kGridStartMHz + kGridStepMHz * i))), 2);
  const int rows = peak ? kPeakRows : kAverageRows, bands = peak ? kPeakBands : kAverageBands;
  const int bandMHz = peak ? kPeakBandMHz : kAverageBandMHz;
  const double top = peak ? 10.0 : 5.0;
  int written = 0;
  // Rows are 2 dB apart, which moves the value by exactly one step of 257 and keeps both of its
  // bytes equal. Changing the top level or spacing to odd fractions would break the long runs the
  // encoder relies on.
  for (int b = 0; b < bands; ++b)
    for (int r = 0; r < rows; ++r, ++written)
      putLe(image, std::uint32_t(std::lround(tableCounts(peak, top - 2 * r) + hCounts(20.0 + bandMHz * b))), 2);
  // The peak table fills 34 * 40 = 1360 entries and the average table 21 * 60 = 1260; the rest is
  // zeros up to the fixed size.
  for (; written < kDetectorEntries; ++written) putLe(image, 0, 2);
  return image;
}

// The output starts with the marker byte. Runs of up to three ordinary bytes are copied as they
// are; up to three markers become the marker and the run less one (0 to 2), with no value byte.
// Longer runs are marker, run less one, value. A count of 3 or more thus tells a decoder that a
// value follows.
std::vector<std::uint8_t> runLengthEncode(const std::vector<std::uint8_t>& image) {
  std::array<std::size_t, 256> count{};
  for (std::uint8_t b : image) ++count[b];
  // The rarest byte value is the marker, because each literal occurrence has to be escaped; on a
  // tie the lowest value wins.
  const std::uint8_t marker = std::uint8_t(std::min_element(count.begin(), count.end()) - count.begin());
  std::vector<std::uint8_t> out{marker};
  for (std::size_t i = 0; i < image.size();) {
    std::size_t run = 1;
    while (i + run < image.size() && image[i + run] == image[i] && run < 0x7FFF + 1) ++run;
    const std::uint8_t v = image[i];
    if (run <= 3 && v != marker) {
      out.insert(out.end(), run, v);
    } else if (run <= 3) {
      out.push_back(marker);
      out.push_back(std::uint8_t(run - 1));
    } else {
      out.push_back(marker);
      const std::size_t n = run - 1;
      if (n < 128) {
        out.push_back(std::uint8_t(n));
      } else {
        // From 128 up the count takes two bytes, high part first with its top bit set: a run of
        // 300 is 299, written 0x81 0x2B. The run limit of 0x8000 keeps the count within 15 bits.
        out.push_back(std::uint8_t((n >> 8) | 0x80));
        out.push_back(std::uint8_t(n & 0xFF));
      }
      out.push_back(v);
    }
    i += run;
  }
  return out;
}

}  // namespace legacy

// Words may come in any order, and a later word overrides an earlier one. The result is built in a
// local copy, so `out` stays unchanged when false is returned.
bool parseSensor(const std::string& text, SensorConfig& out, std::string& error) {
  std::istringstream in(text);
  SensorConfig c;
  std::string word;
  bool kindSeen = false;
  while (in >> word) {
    // Without an equals sign the key is the whole word and the value is empty. That separates
    // plain "serial", which picks the link, from "serial=12", which sets the number.
    const std::size_t eq = word.find('=');
    const std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
    char* end = nullptr;
    const double number = std::strtod(value.c_str(), &end);
    const bool numeric = !value.empty() && end && *end == '\0';
    if (key == "none") { c.kind = SensorConfig::Kind::None; kindSeen = true; }
    else if (key == "reporting") { c.kind = SensorConfig::Kind::Reporting; kindSeen = true; }
    else if (key == "legacy") { c.kind = SensorConfig::Kind::Legacy; kindSeen = true; }
    else if (key == "serial" && eq == std::string::npos) c.link = SensorConfig::Link::Serial;
    else if (key == "usb") c.link = SensorConfig::Link::Usb;
    else if (key == "peak") c.peakDetector = true;
    else if (key == "average") c.peakDetector = false;
    else if (key == "external" && numeric) c.externalDbm = number;
    else if (key == "source") c.externalDbm = NAN;
    else if (key == "model" && numeric) c.model = int(number);
    else if (key == "serial" && numeric) c.serial = int(number);
    else if (key == "zero" && numeric) c.zeroRaw = int(number);
    else if (key == "cal" && value == "oversized") c.calFault = SensorConfig::CalFault::Oversized;
    else if (key == "cal" && value == "garbled") c.calFault = SensorConfig::CalFault::Garbled;
    else if (key == "cal" && value == "good") c.calFault = SensorConfig::CalFault::None;
    else {
      error = "unknown word \"" + word + "\"";
      return false;
    }
  }
  if (!kindSeen) {
    error = "say reporting, legacy or none";
    return false;
  }
  out = c;
  return true;
}

// pthread_atfork takes plain function pointers, so the handlers cannot capture this object and
// reach it through powerSensor(). The lock is taken before the fork and released on both sides
// after it.
PowerSensor::PowerSensor() : thread_([this] { run(); }) {
  // A process that forks (the power-cut tests do) must not hand its child a
  // lock that this thread held at that moment: the child would wait for ever.
  ::pthread_atfork([] { powerSensor().mutex_.lock(); }, [] { powerSensor().mutex_.unlock(); },
                   [] { powerSensor().mutex_.unlock(); });
}

PowerSensor::~PowerSensor() {
  stop_ = true;
  // The thread is joined before the mutex is taken, because step() needs that mutex and joining
  // while holding it could wait for ever.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  closeLinkLocked();
}

void PowerSensor::attach(const std::string& root) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unplugging comes before root_ changes so that the USB node and listing are cleaned up in the
  // old root. The reset stamp then makes the next poll read a control file found in the new one.
  applyLocked(SensorConfig{});
  root_ = root;
  controlStamp_ = -1;
}

void PowerSensor::plug(const SensorConfig& config) {
  std::lock_guard<std::mutex> lock(mutex_);
  applyLocked(config);
}

SensorConfig PowerSensor::config() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return config_;
}

// The caller holds mutex_. The link is closed first because closeLinkLocked() looks at the old
// config_ to know what to remove; after that the input and the download state start afresh.
void PowerSensor::applyLocked(const SensorConfig& config) {
  closeLinkLocked();
  config_ = config;
  input_.clear();
  calDone_ = false;
  calOffset_ = 0;
  answered_ = 0;
  const bool legacyKind = config.kind == SensorConfig::Kind::Legacy;
  calStream_ = legacyKind ? legacy::runLengthEncode(legacy::calibrationImage(config.peakDetector))
                          : std::vector<std::uint8_t>{};
  // Packets lost on the way: the stream breaks off halfway through the tables.
  if (legacyKind && config.calFault == SensorConfig::CalFault::Garbled) calStream_.resize(calStream_.size() / 2);
  if (config.kind != SensorConfig::Kind::None) openLinkLocked();
}

void PowerSensor::publishUsbLocked(bool present) {
  if (root_.empty()) return;
  const std::string devices = root_ + kUsbDevicesFile;
  const std::string dir = devices.substr(0, devices.rfind('/'));
  // The search starts past the root's own slash, so only folders below the root are made. Folders
  // that already exist make mkdir fail, which is harmless here.
  std::string mk = dir;
  for (std::size_t p = root_.size() + 1; (p = mk.find('/', p)) != std::string::npos; ++p)
    ::mkdir(mk.substr(0, p).c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  std::ofstream out(devices, std::ios::trunc);
  out << "T:  Bus=01 Lev=00 Prnt=00 Port=00 Cnt=00 Dev#=  1 Spd=12  MxCh= 2\n"
         "S:  Product=USB Host Controller\n";
  if (present)
    out << "T:  Bus=01 Lev=01 Prnt=01 Port=00 Cnt=01 Dev#=  2 Spd=12  MxCh= 0\n"
           "S:  Product=KV42XUH1 Power Sensor\n";
}

// Returns true at once when the link is already open. step() calls it on each poll while a sensor
// is plugged in, so an open that fails is tried again on the next one.
bool PowerSensor::openLinkLocked() {
  if (root_.empty() || fd_ >= 0) return fd_ >= 0;
  if (config_.link == SensorConfig::Link::Serial) {
    const std::string port = root_ + kSensorSerialPort;
    const std::string target = linkTarget(port);
    if (target.empty()) return false;  // the analyzer has not opened its port yet
    fd_ = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return false;
    setRaw(fd_);
    serialTarget_ = target;
    return true;
  }
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return false;
  char name[128];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    return false;
  }
  // Holding the slave side open keeps reads on the master from failing with an I/O error whenever
  // the analyzer closes the node, and keeps the raw settings in place.
  heldSlave_ = ::open(name, O_RDWR | O_NOCTTY);
  if (heldSlave_ >= 0) setRaw(heldSlave_);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  // symlink() does not replace an existing name, so a node left from an earlier run is removed
  // first.
  const std::string node = root_ + kSensorUsbNode;
  ::mkdir((root_ + "/dev").c_str(), 0755);
  ::unlink(node.c_str());
  if (::symlink(name, node.c_str()) != 0) {
    ::close(master);
    if (heldSlave_ >= 0) ::close(heldSlave_);
    heldSlave_ = -1;
    return false;
  }
  fd_ = master;
  publishUsbLocked(true);
  return true;
}

void PowerSensor::closeLinkLocked() {
  if (config_.link == SensorConfig::Link::Usb && config_.kind != SensorConfig::Kind::None && !root_.empty()) {
    publishUsbLocked(false);
    ::unlink((root_ + kSensorUsbNode).c_str());
  }
  if (fd_ >= 0) ::close(fd_);
  if (heldSlave_ >= 0) ::close(heldSlave_);
  fd_ = heldSlave_ = -1;
  serialTarget_.clear();
}

void PowerSensor::run() {
  while (!stop_) {
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

// The caller holds mutex_. A file that disappears unplugs the sensor, a valid one plugs in what it
// describes, and a faulty one leaves the present sensor alone. The stamp is stored before parsing,
// so a faulty file is reported once and not on each poll.
void PowerSensor::pollControlFile() {
  if (root_.empty()) return;
  const std::string path = root_ + kSensorFile;
  const long long stamp = fileStamp(path);
  if (stamp == controlStamp_) return;
  const bool first = controlStamp_ == -1 && stamp == -1;
  controlStamp_ = stamp;
  if (first) return;
  std::ifstream in(path);
  std::string text(kMaxControlFile, '\0');
  in.read(&text[0], std::streamsize(kMaxControlFile));
  text.resize(std::size_t(in.gcount()));
  SensorConfig c;
  std::string error;
  if (stamp == -1) {
    applyLocked(SensorConfig{});
  } else if (parseSensor(text, c, error)) {
    applyLocked(c);
  } else {
    std::fprintf(stderr, "sim: %s: %s\n", path.c_str(), error.c_str());
  }
}

void PowerSensor::step() {
  // The lock covers the whole step, including replies and the call into board(). The mutex is not
  // recursive, so code reached from here must not call attach(), plug() or config().
  std::lock_guard<std::mutex> lock(mutex_);
  pollControlFile();
  if (config_.kind == SensorConfig::Kind::None) return;
  // A restarted analyzer publishes a new pseudo-terminal for its port.
  if (config_.link == SensorConfig::Link::Serial && fd_ >= 0 &&
      linkTarget(root_ + kSensorSerialPort) != serialTarget_)
    closeLinkLocked();
  if (!openLinkLocked()) return;
  std::uint8_t buf[512];
  // The descriptor is non-blocking, so the loop ends once nothing is waiting.
  for (;;) {
    const ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n <= 0) break;
    input_.insert(input_.end(), buf, buf + n);
  }
  // Only the newest 4096 bytes are kept; a frame cut by this is dropped by the resynchronisation
  // in handleFrames().
  if (input_.size() > kMaxInput) input_.erase(input_.begin(), input_.end() - kMaxInput);
  handleFrames();
}

// Frames: [c] , [c]a (c = 'C'), [cs] , [cs vvvv] , and the acknowledge [R]0x00[E].
void PowerSensor::handleFrames() {
  for (;;) {
    while (!input_.empty() && input_[0] != '[') input_.erase(input_.begin());
    // An incomplete frame stays in input_ until a later step brings the rest.
    if (input_.size() < 3) return;
    std::size_t length = 0;
    if (input_[2] == ']') {
      // [C] carries one byte after its bracket, which makes 4; [R]0x00[E] is 3 + 1 + 3 = 7; any
      // other one-letter frame is 3.
      length = input_[1] == 'C' ? 4 : input_[1] == 'R' ? 7 : 3;
    } else {
      if (input_.size() < 4) return;
      // A bracket in fourth place closes a two-letter command. Otherwise four value bytes and the
      // bracket follow: 3 + 4 + 1 = 8.
      length = input_[3] == ']' ? 4 : 8;
    }
    if (input_.size() < length) return;
    if (length == 8 && input_[7] != ']') {
      // Dropping a single byte, not all eight, keeps a real frame that starts inside them.
      input_.erase(input_.begin());  // not a frame: resynchronise
      continue;
    }
    const std::vector<std::uint8_t> f(input_.begin(), input_.begin() + long(length));
    input_.erase(input_.begin(), input_.begin() + long(length));
    handle(f);
  }
}

double PowerSensor::measuredDbm() {
  // NaN means that no external power is set, and the level then comes from the simulated board's
  // port 2.
  if (!std::isnan(config_.externalDbm)) return config_.externalDbm;
  return board().levelAtPort2();
}

void PowerSensor::reply(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    // A full or closed link makes the write fail, and the rest of the reply is dropped rather than
    // stalling the thread with the lock held.
    if (n <= 0) return;
    done += std::size_t(n);
  }
}

void PowerSensor::sendCalPacket() {
  // Each packet has the same size, with zeros after the end of the stream. calOffset_ counts that
  // padding too, so it can end beyond the stream's size.
  std::vector<std::uint8_t> r = frame('D', ']');
  for (int i = 0; i < legacy::kPacketBytes; ++i, ++calOffset_)
    r.push_back(calOffset_ < calStream_.size() ? calStream_[calOffset_] : 0);
  r.insert(r.end(), {'[', 'E', ']'});
  reply(r);
}

void PowerSensor::handle(const std::vector<std::uint8_t>& f) {
  const char c = char(f[1]);
  const bool legacyKind = config_.kind == SensorConfig::Kind::Legacy;
  // [C]a is also four bytes long but ends in its argument, so the closing bracket tells the two
  // forms apart.
  if (f.size() == 4 && f[3] == ']') {  // command pair
    const char s = char(f[2]);
    std::vector<std::uint8_t> r;
    if (c == 'G' && s == 'D' && legacyKind) {
      r = frame('R', ']');
      r.push_back(0);
      putLe(r, std::uint32_t(config_.serial), 2);
    } else if (c == 'G' && s == 'D') {
      r = frame('D', ',');
      putLe(r, std::uint32_t(config_.model), 4);
    } else if (c == 'G' && s == 'S' && !legacyKind) {
      r = frame('S', ',');
      putLe(r, std::uint32_t(config_.serial), 4);
    }
    if (!r.empty()) reply(r);
    return;
  }
  if (f.size() == 8 && c == 'G' && !legacyKind) {  // measurement request
    const char mode = char(f[2]);
    const double dbm = measuredDbm() - (mode == 'R' ? kReverseDb : 0.0);
    std::vector<std::uint8_t> r = frame(mode == 'W' ? 'W' : 'P', ']');
    // Power goes out in hundredths of a dBm as a signed 32-bit value, so -12.34 dBm is sent as
    // -1234. Mode W sends the fixed 115, a ratio of 1.15.
    putLe(r, std::uint32_t(mode == 'W' ? kVswrTimes100 : std::int32_t(std::lround(dbm * 100))), 4);
    reply(r);
    ++answered_;
    return;
  }
  if (!legacyKind) return;
  if (f.size() == 7) {  // acknowledge: after the last packet the sensor reports its detector and zero
    // Acknowledges before the last packet get no answer. calDone_ limits the closing report to one
    // per download, until another S request restarts it.
    if (!calDone_ && calOffset_ >= calStream_.size()) {
      calDone_ = true;
      std::vector<std::uint8_t> r = frame('Z', ']');
      r.push_back(config_.peakDetector ? 'P' : 'A');
      // The zero is sent as 16-bit two's complement, so -5 becomes 0xFFFB.
      putLe(r, std::uint32_t(std::uint16_t(std::int16_t(config_.zeroRaw))), 2);
      reply(r);
    }
    return;
  }
  if (c == 'S') {
    calOffset_ = 0;
    calDone_ = false;
    std::vector<std::uint8_t> r = frame('S', ']');
    const bool oversized = config_.calFault == SensorConfig::CalFault::Oversized;
    // An oversized download only announces a wrong length; the packets still carry the real
    // stream.
    putLe(r, oversized ? kOversizedLength : std::uint32_t(calStream_.size()), 2);
    reply(r);
  } else if (c == 'D') {
    sendCalPacket();
  } else if (c == 'C') {
    std::vector<std::uint8_t> r = frame('C', ']');
    double mhz = kExternalMHz;
    // The board call is given mhz to fill in, while an external power keeps the 1000 MHz set
    // above. The zero is in hundredths of a dB, so zero=50 lowers the level by 0.5 dB before it
    // becomes counts.
    const double dbm = std::isnan(config_.externalDbm) ? board().levelAtPort2(&mhz) : config_.externalDbm;
    putLe(r, legacy::detector(config_.peakDetector, dbm - config_.zeroRaw / 100.0, mhz), 2);
    reply(r);
    ++answered_;
  }
}

// The instance is built on the first call, which also starts its polling thread.
PowerSensor& powerSensor() {
  static PowerSensor instance;
  return instance;
}

}  // namespace sim
