// The power sensor link: ports, frames, the reader thread and reply framing.
#include "power/sensorlink.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "core/bytes.h"
#include "core/global.h"
#include "core/ring.h"
#include "core/stopsignal.h"
#include "display/ui.h"
#include "platform/paths.h"
#include "platform/serial.h"

namespace {

// Carries command frames from the main thread to the power sensor and its reply bytes back. Sends
// go out directly on the serial port and, with the sensor present, on the USB node; a reader
// thread polls both ports and pushes what arrives into the ring. pmSensorTake later cuts one reply
// out of the ring on the main thread. The descriptors are shared under _portMutex, while the
// pending flag and send time are atomics. pmLinkStart has to run before replies can arrive, and
// pmLinkStop joins the reader before it closes anything.
constexpr const char* kUsbName = "KV42XUH1";
constexpr std::size_t kUsbDevicesBytes = 1000;
constexpr int kWaitInputMs = 1000;
constexpr int kPassPauseMs = 150;
constexpr int kFailedUsbReadMs = 500;
constexpr std::size_t kReadBytes = 512;
constexpr std::size_t kMinReply = 4;
constexpr std::uint8_t kAckNull = 0x00;

// Receive ring: the reader thread pushes, the main thread takes.
stRING _ring(PM_RING_BYTES);
// Set by each frame sent and cleared only through pmSensorClearPending; taking a reply out of the
// ring leaves it set.
std::atomic<bool> _pending{false};
std::atomic<std::int64_t> _lastSendMs{0};

// The steady clock keeps the time since the last send free of jumps when the system time is set.
std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Ports: the reader thread opens and closes the USB node while the main
// thread writes frames; one lock over both descriptors.
std::mutex _portMutex;
// -1 means closed. writeAll and poll both skip a negative descriptor, so either port may be
// absent.
int _serialFd = -1;
int _usbFd = -1;

std::thread _reader;
StopSignal _stop;

// Raw mode at 9600 baud, so reply bytes are not altered or held back for a line end. CLOCAL
// ignores the modem control lines and CREAD enables receiving. A descriptor that is not a terminal
// is left as it is.
void configurePort(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return;
  ::cfmakeraw(&t);
  ::cfsetispeed(&t, B9600);
  ::cfsetospeed(&t, B9600);
  t.c_cflag |= CLOCAL | CREAD;
  ::tcsetattr(fd, TCSANOW, &t);
}

void writeAll(int fd, const std::uint8_t* bytes, std::size_t n) {
  if (fd < 0) return;
  std::size_t done = 0;
  while (done < n) {
    // A short write goes on from where it stopped; an error or a zero result ends the frame.
    const ssize_t w = ::write(fd, bytes + done, n - done);
    if (w <= 0) return;
    done += std::size_t(w);
  }
}

void sendFrame(const std::uint8_t* bytes, std::size_t n) {
  _pending = true;
  _lastSendMs = nowMs();
  // Asked before the lock is taken, because it reads a file and the reader thread needs the same
  // lock.
  const bool usb = pmSensorPresent() == 1;
  std::lock_guard<std::mutex> lock(_portMutex);
  if (usb) writeAll(_usbFd, bytes, n);
  writeAll(_serialFd, bytes, n);
}

// Reader step 1: the USB node follows the sensor's presence.
void followUsbPresence() {
  const bool present = pmSensorPresent() == 1;
  std::lock_guard<std::mutex> lock(_portMutex);
  if (present && _usbFd < 0) {
    // O_NONBLOCK matters because the node is read with _portMutex held: a blocking read would stop
    // the main thread from sending. O_NOCTTY keeps the node from becoming the controlling
    // terminal.
    _usbFd = ::open(platform::path(PM_USB_NODE).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (_usbFd < 0) std::printf("ERROR opening USB Host Device");
    else configurePort(_usbFd);
  } else if (!present && _usbFd >= 0) {
    ::close(_usbFd);
    _usbFd = -1;
  }
}

void pushOrReport(const std::uint8_t* bytes, std::size_t n) {
  if (!pmRingPush(bytes, n)) std::printf("uart overflow!!!\r");
}

// Reader steps 2-4: wait for input, read from the serial port first.
void readOnce() {
  int serial, usb;
  {
    // Only copies the descriptors, so the lock is free during a wait of up to a second.
    std::lock_guard<std::mutex> lock(_portMutex);
    serial = _serialFd;
    usb = _usbFd;
  }
  pollfd fds[3] = {{_stop.wakeFd(), POLLIN, 0}, {serial, POLLIN, 0}, {usb, POLLIN, 0}};
  if (::poll(fds, 3, kWaitInputMs) <= 0 || _stop.stopping()) return;
  std::uint8_t buf[kReadBytes];
  // Serial input ends the pass; USB input waiting at the same time is left for a later one.
  if (serial >= 0 && (fds[1].revents & POLLIN)) {
    const ssize_t n = ::read(serial, buf, sizeof buf);
    if (n > 0) pushOrReport(buf, std::size_t(n));
    return;
  }
  // A hang-up or error also leads to the read, whose failure brings the longer pause below.
  if (usb >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) {
    std::unique_lock<std::mutex> lock(_portMutex);
    const ssize_t n = _usbFd == usb ? ::read(usb, buf, sizeof buf) : -1;
    // Released before the pause, so the main thread can send meanwhile.
    lock.unlock();
    if (n > 0) {
      pushOrReport(buf, std::size_t(n));
    } else {
      _stop.pause(kFailedUsbReadMs);
    }
  }
}

void readerLoop() {
  while (!_stop.stopping()) {
    followUsbPresence();
    readOnce();
    _stop.pause(kPassPauseMs);
  }
}

// Bytes a reply needs, from its '[' on; 0 for a reply that is not known.
std::size_t replyLength(char letter, char third, bool peakTable) {
  // The third byte tells two forms of a letter apart: "[D," needs 3 + 4 = 7 bytes, while "[D]"
  // carries a calibration packet and its "[E]", 3 + 64 + 3 = 70. A 'P' reply needs 7 bytes, or 3 +
  // 5 * 11 = 58 with the peak table.
  const bool comma = third == ',';
  switch (letter) {
    case 'C': return comma ? 0 : PM_FIELD + 2;
    case 'D': return comma ? PM_FIELD + 4 : PM_FIELD + PM_CAL_PACKET + 3;
    case 'P': return peakTable ? PM_FIELD + PM_PEAK_SPACING * PM_PEAK_VALUES : PM_FIELD + 4;
    case 'W': return PM_FIELD + 4;
    case 'R': return PM_FIELD + 3;
    case 'S': return comma ? PM_FIELD + 4 : PM_FIELD + 2;
    case 'V': return PM_FIELD + 4;
    case 'Z': return PM_FIELD + 3;
    default: return 0;
  }
}

void stopReader() {
  // Without a running thread this does nothing, so teardown and _readerGuard may both call it.
  if (!_reader.joinable()) return;
  _stop.stop();
  _reader.join();
}

// A process that ends without its teardown still stops the reader; the
// ports go with the process (the serial seam may be gone already).
struct ReaderGuard {
  ~ReaderGuard() { stopReader(); }
} _readerGuard;

}  // namespace

int pmLinkStart() {
  // A restart must end the old reader first: assigning to a std::thread that is still joinable
  // terminates the process.
  pmLinkStop();
  {
    std::lock_guard<std::mutex> lock(_portMutex);
    _serialFd = platform::serialOpen(PM_SERIAL_PORT, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (_serialFd >= 0) configurePort(_serialFd);
  }
  // Must precede the thread, which uses the stop signal from its first pass.
  _stop.open();
  _reader = std::thread(readerLoop);
  return _serialFd >= 0 ? 1 : -1;
}

void pmLinkStop() {
  // The reader uses both the stop signal and the ports, so it is joined before they are closed.
  stopReader();
  _stop.close();
  std::lock_guard<std::mutex> lock(_portMutex);
  if (_serialFd >= 0) platform::serialClose(_serialFd);
  if (_usbFd >= 0) ::close(_usbFd);
  _serialFd = _usbFd = -1;
}

int pmSensorPresent() {
  std::ifstream in(platform::path(PM_USB_DEVICES), std::ios::binary);
  if (!in) return 0;
  std::string text(kUsbDevicesBytes, '\0');
  in.read(&text[0], std::streamsize(kUsbDevicesBytes));
  // Cut to what was really read, as the list may be shorter than the buffer.
  text.resize(std::size_t(in.gcount()));
  return text.find(kUsbName) != std::string::npos ? 1 : 0;
}

void pmSensorSend(char c, std::uint8_t a) {
  const std::uint8_t frame[4] = {'[', std::uint8_t(c), ']', a};
  // A zero argument is left out: 'P' with 0 sends the three bytes "[P]", with 5 a fourth byte 0x05
  // follows.
  sendFrame(frame, a == 0 ? 3 : 4);
}

void pmSensorSendNew(char c, char s) {
  // Leaves before sendFrame, so a refused command changes neither the pending flag nor the send
  // time.
  if (uiGetObject() != OBJECT_POWER) return;
  const std::uint8_t frame[4] = {'[', std::uint8_t(c), std::uint8_t(s), ']'};
  sendFrame(frame, sizeof frame);
}

void pmSensorSendData(char c, char s, std::int32_t value) {
  if (uiGetObject() != OBJECT_POWER) return;
  std::uint8_t frame[8] = {'[', std::uint8_t(c), std::uint8_t(s), 0, 0, 0, 0, ']'};
  bytes::putI32(frame, 3, value);
  std::printf("RF Send Cmd = %c, subcmd = %c, data = %d\n\r", c, s, int(value));
  sendFrame(frame, sizeof frame);
}

void pmSensorAck() {
  // One frame holding "[R]", a zero byte and "[E]". pmSensorSend cannot build it, since it drops a
  // zero argument.
  const std::uint8_t frame[7] = {'[', 'R', ']', kAckNull, '[', 'E', ']'};
  std::printf("[R]0x00[E]\n\r");
  sendFrame(frame, sizeof frame);
}

bool pmSensorPending() { return _pending.load(); }
std::uint32_t pmSensorSinceSendMs() { return std::uint32_t(nowMs() - _lastSendMs.load()); }
void pmSensorClearPending() { _pending = false; }

bool pmRingPush(const std::uint8_t* bytes, std::size_t n) { return _ring.push(bytes, n) == n; }

void pmRingClear() { _ring.clear(); }

std::size_t pmRingSize() { return _ring.count(); }

int pmSensorTake(stPMREPLY& reply, bool peakTable) {
  // The main thread alone takes from the ring: a copy of what is held is
  // what this call decides on; the reader only appends behind it.
  const std::vector<std::uint8_t> held = _ring.snapshot();
  if (held.size() < kMinReply) return held.empty() ? PM_TAKE_NONE : PM_TAKE_WAIT;
  // At least four bytes are held here, so the search range exists. Without a '[' in it, start
  // becomes 4 and the bytes are thrown away.
  const auto begin = std::find(held.begin(), held.begin() + long(PM_START_WITHIN), std::uint8_t('['));
  const std::size_t start = std::size_t(begin - held.begin());
  if (start == PM_START_WITHIN || held.size() < start + PM_FIELD) {
    if (start == PM_START_WITHIN) _ring.clear();
    return start == PM_START_WITHIN ? PM_TAKE_NONE : PM_TAKE_WAIT;
  }
  const char letter = char(held[start + 1]), third = char(held[start + 2]);
  const std::size_t length = (third == ']' || third == ',') ? replyLength(letter, third, peakTable) : 0;
  if (length == 0) {
    _ring.clear();
    return PM_TAKE_NONE;
  }
  // An incomplete reply stays in the ring and is framed again from its start on the next call.
  if (held.size() < start + length) return PM_TAKE_WAIT;
  reply.letter = letter;
  reply.third = third;
  reply.bytes.assign(held.begin() + long(start), held.begin() + long(start + length));
  _ring.clear();
  // The end mark sits at bytes 67 to 69. The reply is already filled when this check fails, so
  // callers must go by the result and not by its contents.
  if (letter == 'D' && third == ']' &&
      std::memcmp(reply.bytes.data() + PM_FIELD + PM_CAL_PACKET, "[E]", 3) != 0)
    return PM_TAKE_NONE;  // a packet without its end mark: damaged
  return PM_TAKE_REPLY;
}
