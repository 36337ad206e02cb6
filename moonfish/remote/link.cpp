// The PC link's ports, receivers and frame senders.
#include "remote/link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "core/global.h"
#include "core/stopsignal.h"
#include "platform/gadget.h"
#include "platform/lan.h"
#include "platform/serial.h"

namespace {

constexpr std::size_t kSerialReadFramed = 2048;
constexpr std::size_t kSerialReadBinary = 1024;
constexpr std::size_t kLanRead = 2048;
constexpr std::size_t kUsbRead = 4096;
constexpr std::size_t kUsbWrite = 4096;
constexpr int kLanBacklog = 5;
constexpr int kRoundMs = 1;
constexpr int kLanIdleMs = 300;
constexpr int kUsbRoundMs = 50;
constexpr int kUsbRetryMs = 1000;
// Receivers look at their stop flag at least this often while waiting for input.
constexpr int kWaitSliceMs = 100;
// A write that cannot go on for this long (nobody reads the far end) gives up.
constexpr int kWriteStallMs = 1000;
constexpr int kLanSendLimitS = 2;

const speed_t kBaudCodes[LINK_BAUD_INDEXES] = {B9600, B19200, B38400, B57600, B115200};
const long kBauds[LINK_BAUD_INDEXES] = {9600, 19200, 38400, 57600, 115200};

stRING _ring(LINK_RING_BYTES);

// The serial port: the reopen (main thread) and the receiver's reads and the
// senders' writes are serialized; the generation tells the receiver that the
// descriptor it waited on was replaced.
std::mutex _serialMutex;
int _serialFd = -1;
unsigned _serialGen = 0;
std::atomic<bool> _binaryMode{false};  // the remote-serial mode the port was opened for
std::atomic<bool> _diagLogging{false};  // the sweep's diagnostic logging, as of the last pass

// The LAN server and its one client.
std::mutex _lanMutex;
int _lanListen = -1;
int _lanClient = -1;
std::atomic<std::uint32_t> _lanConnected{0};

std::mutex _usbMutex;
int _usbFd = -1;

// Dispatching: one packet at a time across the three receivers.
std::mutex _dispatchMutex;
stLINKPACKET _received;
stLINKPACKET _reply;
std::atomic<int> _source{0};
std::atomic<LinkDispatcher> _dispatcher{nullptr};

// Receivers and their stop.
std::vector<std::thread> _threads;
StopSignal _stop;

void pause(int ms) { _stop.pause(ms); }

// Waits up to one slice (or ms) for input on fd; true when there is some (or a hang-up).
bool waitInput(int fd, int ms = kWaitSliceMs) {
  pollfd fds[2] = {{_stop.wakeFd(), POLLIN, 0}, {fd, POLLIN, 0}};
  if (::poll(fds, 2, ms) <= 0 || _stop.stopping()) return false;
  return (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Writes all of it to a descriptor that may be non-blocking; the count written.
std::size_t writeAll(int fd, const std::uint8_t* bytes, std::size_t n) {
  std::size_t done = 0;
  while (fd >= 0 && done < n) {
    const ssize_t w = ::write(fd, bytes + done, n - done);
    if (w > 0) {
      done += std::size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    pollfd out{fd, POLLOUT, 0};
    if (w < 0 && errno == EAGAIN && ::poll(&out, 1, kWriteStallMs) > 0) continue;
    break;
  }
  return done;
}

// 8 data bits, no parity (errors ignored), one stop bit, no flow control,
// raw both ways; a read returns with one byte.
void configureSerial(int fd, int baudIndex) {
  ::tcflush(fd, TCIFLUSH);
  termios t{};
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  t.c_iflag = IGNPAR;
  t.c_oflag = 0;
  t.c_lflag = 0;
  t.c_cflag = CS8 | CLOCAL | CREAD;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, kBaudCodes[baudIndex]);
  ::cfsetospeed(&t, kBaudCodes[baudIndex]);
  ::tcsetattr(fd, TCSANOW, &t);
}

// Framed commands on the serial port unless the text services take its bytes.
bool serialFramed() {
  return !_binaryMode && !_diagLogging && statusGet()->textCommandMode.load() != 1;
}

}  // namespace

// ---- the serial port

long linkBaudOf(int baudIndex) { return baudIndex >= 0 && baudIndex < LINK_BAUD_INDEXES ? kBauds[baudIndex] : 0; }

int linkSerialOpen(int baudIndex) {
  if (baudIndex < 0 || baudIndex >= LINK_BAUD_INDEXES) return 0;
  // Non-blocking: the receiver waits in poll, so it can be stopped and the
  // port reopened under it.
  const int fd = platform::serialOpen(LINK_SERIAL_PORT, O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    std::printf("_hUartApp Serial /dev/ttyS1 Open Fail! \r");
    return 0;
  }
  configureSerial(fd, baudIndex);
  {
    std::lock_guard<std::mutex> lock(_serialMutex);
    if (_serialFd >= 0) platform::serialClose(_serialFd);
    _serialFd = fd;
    ++_serialGen;
  }
  _binaryMode = systemGet()->remoteSerialMode != 0;
  std::printf("app uart init ok! %d\r\n", baudIndex);
  return 1;
}

void linkSerialClose() {
  std::lock_guard<std::mutex> lock(_serialMutex);
  if (_serialFd >= 0) platform::serialClose(_serialFd);
  _serialFd = -1;
  ++_serialGen;
}

int linkSerialReopen(int baudIndex) {
  linkSerialClose();
  return linkSerialOpen(baudIndex);
}

int remoteSerialModeToggle() {
  stSYSTEM* s = systemGet();
  s->remoteSerialMode = s->remoteSerialMode ? 0 : 1;
  const bool on = s->remoteSerialMode != 0;
  if (linkSerialReopen(on ? LINK_BAUD_9600 : LINK_BAUD_115200) != 1) {
    std::printf(on ? "Could not init uart! 9600\r" : "Could not init uart! 115200\r");
    return -1;
  }
  return s->remoteSerialMode;
}

void linkSetDiagnosticLogging(bool on) { _diagLogging = on; }

// ---- the LAN server

int lanServerInit() {
  std::lock_guard<std::mutex> lock(_lanMutex);
  if (_lanListen >= 0) ::close(_lanListen);
  _lanListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (_lanListen < 0) {
    std::printf("socket init error!\r");
    return -1;
  }
  const int yes = 1;
  ::setsockopt(_lanListen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(platform::lanPort());
  if (::bind(_lanListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(_lanListen, kLanBacklog) != 0) {
    std::printf("socket open error: %s\n", std::strerror(errno));
    ::close(_lanListen);
    _lanListen = -1;
    return -1;
  }
  _lanConnected = 0;
  return 1;
}

int lanAccept() {
  if (_lanConnected) return int(_lanConnected);
  std::lock_guard<std::mutex> lock(_lanMutex);
  if (_lanListen < 0) return 0;
  const int client = ::accept4(_lanListen, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return 0;
  sockaddr_in peer{};
  socklen_t size = sizeof peer;
  if (::getpeername(client, reinterpret_cast<sockaddr*>(&peer), &size) != 0) {
    std::printf("socket GetPeerAddress error: %s\n", std::strerror(errno));
    ::close(client);
    return 0;
  }
  const std::uint32_t host = ntohl(peer.sin_addr.s_addr);
  std::printf("Accepted a connection from %d.%d.%d.%d %hu \r\n", int(host >> 24), int((host >> 16) & 0xFF),
              int((host >> 8) & 0xFF), int(host & 0xFF), ntohs(peer.sin_port));
  // A client that stops reading must not hold the LAN lock (and with it the
  // main loop's raw replies) for ever.
  const timeval sendLimit{kLanSendLimitS, 0};
  ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
  _lanClient = client;
  _lanConnected = 1;
  _ring.clear();
  return 1;
}

namespace {
// Closes the client; the caller holds the LAN lock.
void closeClientLocked() {
  if (_lanClient >= 0) ::close(_lanClient);
  _lanClient = -1;
  _lanConnected = 0;
  std::printf("socket disconnected!\r");
}
}  // namespace

int lanRecv(std::uint8_t* buffer, std::size_t max) {
  while (_lanConnected && !_stop.stopping()) {
    int client;
    {
      std::lock_guard<std::mutex> lock(_lanMutex);
      client = _lanClient;
    }
    if (client < 0 || !waitInput(client)) continue;
    std::lock_guard<std::mutex> lock(_lanMutex);
    if (client != _lanClient) return -1;
    const ssize_t n = ::recv(client, buffer, max, MSG_DONTWAIT);
    if (n == 0) {
      std::printf("#####################socket close !! \r\n\r");
      closeClientLocked();
    }
    return int(n);
  }
  return 0;
}

int lanSend(const std::uint8_t* buffer, std::size_t n) {
  std::lock_guard<std::mutex> lock(_lanMutex);
  if (!_lanConnected || _lanClient < 0) return -1;
  std::size_t done = 0;
  while (done < n) {
    const ssize_t w = ::send(_lanClient, buffer + done, n - done, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    done += std::size_t(w);
  }
  return int(n);
}

int lanClose() {
  std::lock_guard<std::mutex> lock(_lanMutex);
  closeClientLocked();
  return 1;
}

int lanIsConnected() { return int(_lanConnected); }

void remoteReply(const std::uint8_t* buffer, std::size_t n) {
  if (lanIsConnected()) {
    lanSend(buffer, n);
    return;
  }
  std::lock_guard<std::mutex> lock(_serialMutex);
  writeAll(_serialFd, buffer, n);
}

// ---- frames

void linkSetDispatcher(LinkDispatcher dispatcher) { _dispatcher = dispatcher; }
const stLINKPACKET& linkReceived() { return _received; }
stLINKPACKET& linkReplyRecord() { return _reply; }
int linkSource() { return _source; }

namespace {

void clearReply() {
  _reply.command = _reply.option1 = _reply.option2 = _reply.checksum = 0;
  _reply.length = 0;
}

std::vector<std::uint8_t> replyFrame(std::uint8_t type, std::uint8_t command, std::uint8_t option1,
                                     std::uint8_t option2) {
  const std::vector<std::uint8_t> frame =
      linkEncodeFrame(type, command, option1, option2, _reply.data, std::size_t(_reply.length));
  std::printf("Send CMD = 0x%02x, opt1 = %d, opt2 = %d, num = %d\n\r", command, option1, option2,
              int(_reply.length));
  return frame;
}

// One write of 4096 bytes: the frame, then zero filler. The count written.
std::size_t sendUsb(const std::vector<std::uint8_t>& frame) {
  if (frame.size() > kUsbWrite) return 0;
  std::vector<std::uint8_t> block(kUsbWrite, 0);
  std::copy(frame.begin(), frame.end(), block.begin());
  std::lock_guard<std::mutex> lock(_usbMutex);
  return _usbFd >= 0 ? writeAll(_usbFd, block.data(), block.size()) : 0;
}

std::size_t sendWhole(int source, const std::vector<std::uint8_t>& frame) {
  switch (source) {
    case LINK_SOURCE_SERIAL: {
      std::lock_guard<std::mutex> lock(_serialMutex);
      return writeAll(_serialFd, frame.data(), frame.size());
    }
    case LINK_SOURCE_LAN:
      return lanSend(frame.data(), frame.size()) == int(frame.size()) ? frame.size() : 0;
    case LINK_SOURCE_USB:
      return sendUsb(frame);
    default:
      return 0;
  }
}

void busyPause(long rounds) {
  for (volatile long i = 0; i < rounds; i = i + 1) {
  }
}

}  // namespace

int linkSendFrame(std::uint8_t type, std::uint8_t command, std::uint8_t option1, std::uint8_t option2) {
  const std::vector<std::uint8_t> frame = replyFrame(type, command, option1, option2);
  const int source = _source;
  const std::size_t sent = sendWhole(source, frame);
  std::printf("ret_num = %d\n\r", int(sent));
  clearReply();
  if (sent == frame.size() || source == LINK_SOURCE_USB) return 0;
  std::printf("All Data didn't send...\n\r");
  return -1;
}

void linkSendFrameSlow(std::uint8_t type, std::uint8_t command, std::uint8_t option1, std::uint8_t option2,
                       long pause) {
  const std::vector<std::uint8_t> frame = replyFrame(type, command, option1, option2);
  const int source = _source;
  clearReply();
  if (source == LINK_SOURCE_USB) {
    sendUsb(frame);
    return;
  }
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (i > 0) busyPause(pause);
    if (source == LINK_SOURCE_LAN) {
      if (lanSend(&frame[i], 1) != 1) return;
    } else {
      std::lock_guard<std::mutex> lock(_serialMutex);
      if (writeAll(_serialFd, &frame[i], 1) != 1) return;
    }
  }
}

void linkFeed(LinkCollector& collector, const std::uint8_t* bytes, std::size_t n, int source, int handle) {
  collector.feed(bytes, n, [&](const std::uint8_t* frame, std::size_t length) {
    std::lock_guard<std::mutex> lock(_dispatchMutex);
    if (linkDecodeFrame(frame, length, _received) != 0) {
      std::printf("CheckSum Error...\n\r");
      return;
    }
    _source = source;
    if (LinkDispatcher dispatch = _dispatcher) dispatch(handle);
  });
}

void linkPushText(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (bytes[i] == 0 && _ring.count() == 0) continue;
    if (_ring.push(bytes[i]) == 0) std::printf("uart overflow %d!!!\r\n", int(_ring.count()));
  }
}

// ---- receivers

namespace {

void serialRound(LinkCollector& collector) {
  int fd;
  unsigned gen;
  {
    std::lock_guard<std::mutex> lock(_serialMutex);
    fd = _serialFd;
    gen = _serialGen;
  }
  if (fd < 0) {
    pause(kWaitSliceMs);  // no port: the reads would fail; keep looping
    return;
  }
  if (!waitInput(fd)) return;
  std::uint8_t buf[kSerialReadFramed];
  const bool framed = serialFramed();
  ssize_t n;
  {
    std::lock_guard<std::mutex> lock(_serialMutex);
    if (gen != _serialGen) return;  // reopened while waiting
    n = ::read(fd, buf, _binaryMode ? kSerialReadBinary : kSerialReadFramed);
  }
  if (n <= 0) {
    pause(kWaitSliceMs);
    return;
  }
  if (framed) linkFeed(collector, buf, std::size_t(n), LINK_SOURCE_SERIAL, fd);
  else linkPushText(buf, std::size_t(n));
}

void serialThread() {
  LinkCollector collector(LINK_COLLECT_SERIAL);
  while (!_stop.stopping()) {
    pause(kRoundMs);
    serialRound(collector);
  }
}

// Idle without a client: up to the idle time, but a client that knocks is
// taken at once.
void waitForClient() {
  int listening;
  {
    std::lock_guard<std::mutex> lock(_lanMutex);
    listening = _lanListen;
  }
  if (listening < 0) {
    pause(kLanIdleMs);
    return;
  }
  waitInput(listening, kLanIdleMs);
}

void lanThread() {
  LinkCollector collector(LINK_COLLECT_SERIAL);
  while (!_stop.stopping()) {
    pause(kRoundMs);
    if (!_lanConnected) {
      if (!lanAccept()) {
        waitForClient();
        continue;
      }
      collector.reset();  // a new client starts with no frame
    }
    std::printf("22TCP Action...\n\r");
    std::uint8_t buf[kLanRead];
    const int n = lanRecv(buf, sizeof buf);
    std::printf("22reading...%d\n\r", n);
    if (n < 1) continue;
    linkFeed(collector, buf, std::size_t(n), LINK_SOURCE_LAN, -1);
  }
}

void usbThread() {
  LinkCollector collector(LINK_COLLECT_USB);
  std::vector<std::uint8_t> buf(kUsbRead);
  while (!_stop.stopping()) {
    pause(kUsbRoundMs);
    int fd;
    {
      std::lock_guard<std::mutex> lock(_usbMutex);
      if (_usbFd < 0) {
        _usbFd = platform::gadgetOpen(LINK_USB_PORT);
        collector.reset();
      }
      fd = _usbFd;
    }
    if (fd < 0) {
      pause(kUsbRetryMs);
      continue;
    }
    if (!waitInput(fd)) continue;
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    std::printf("Received Num = %d\n\r", int(n));
    if (n > 0) {
      linkFeed(collector, buf.data(), std::size_t(n), LINK_SOURCE_USB, fd);
      continue;
    }
    std::printf("ERROR : USB Client Device Read = %d\n\r", fd);
    {
      std::lock_guard<std::mutex> lock(_usbMutex);
      platform::gadgetClose(_usbFd);
      _usbFd = -1;
    }
    pause(kUsbRoundMs);
  }
}

bool startThread(void (*body)(), const char* failure) {
  try {
    _threads.emplace_back(body);
    return true;
  } catch (const std::system_error&) {
    std::printf("%s", failure);
    return false;
  }
}

void stopReceivers() {
  _stop.stop();
  for (std::thread& t : _threads) t.join();
  _threads.clear();
}

// A process that ends without its teardown still stops the receivers; the
// ports go with the process (the platform's seams may be gone already).
struct ReceiverGuard {
  ~ReceiverGuard() { stopReceivers(); }
} _receiverGuard;

}  // namespace

stRING& linkRing() { return _ring; }
bool linkStopping() { return _stop.stopping(); }

int linkStart() {
  if (!_threads.empty()) return 1;
  _ring.clear();
  std::printf("buffer size %d\r\n", int(_ring.size()));
  _stop.open();
  if (!startThread(serialThread, "Cannot make uart Thread 2\r")) return 0;
  if (!startThread(lanThread, "Cannot make Lan Thread\r")) return 0;
  if (statusGet()->newKernel && !startThread(usbThread, "Cannot make Lan Thread\r")) return 0;
  return 1;
}

void linkStop() {
  stopReceivers();
  _stop.close();
  linkSerialClose();
  {
    std::lock_guard<std::mutex> lock(_lanMutex);
    if (_lanClient >= 0) ::close(_lanClient);
    if (_lanListen >= 0) ::close(_lanListen);
    _lanClient = _lanListen = -1;
    _lanConnected = 0;
  }
  {
    std::lock_guard<std::mutex> lock(_usbMutex);
    platform::gadgetClose(_usbFd);
    _usbFd = -1;
  }
  platform::gadgetRelease();
}
