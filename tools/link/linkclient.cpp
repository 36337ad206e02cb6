// The PC end of the link: sockets and serial lines, frames through the
// shared codec, replies reassembled in order.
#include "linkclient.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// The request that every instrument answers at once (an unknown command):
// its reply tells that all frames before it were handled.
constexpr std::uint8_t kProbeCommand = 0x03;
// The most taken by one read. It need not match a frame, since the collector joins and splits what
// arrives.
constexpr std::size_t kReadChunk = 4096;

// The error text in openSerial lists the same rates, so a new entry has to be added there too.
const struct {
  int baud;
  speed_t code;
} kBauds[] = {{9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};

// Splits "HOST[:PORT]"; false for a port that is not a number in range.
bool splitHostPort(const std::string& text, std::string& host, std::string& port) {
  // Without a colon rfind gives npos, and substr then returns the whole text as the host.
  const std::size_t colon = text.rfind(':');
  host = text.substr(0, colon);
  port = colon == std::string::npos ? std::to_string(LINK_LAN_PORT) : text.substr(colon + 1);
  // At most five digits get through, so stol below cannot throw. 99999 passes here and is refused
  // by the range check, as is 0.
  if (host.empty() || port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const long n = std::stol(port);
  return n > 0 && n < 65536;
}

// A connect that gives up after `timeoutMs`: the socket, or -1.
int connectWithin(const addrinfo* a, int timeoutMs, std::string& error) {
  const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  // The old flags are put back after the connect, because writeAll needs a blocking socket: it
  // would take EAGAIN for a failure.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
  if (rc != 0 && errno == EINPROGRESS) {
    // The socket becomes writable when the attempt ends, whether it worked or not. SO_ERROR then
    // tells which.
    pollfd p{fd, POLLOUT, 0};
    rc = ::poll(&p, 1, timeoutMs);
    if (rc == 0) {
      error = "no answer";
      ::close(fd);
      return -1;
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
    // Put into errno so that the failure branch below can report a late error and an immediate one
    // in the same way.
    errno = soError;
    rc = soError == 0 ? 0 : -1;
  }
  if (rc != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  ::fcntl(fd, F_SETFL, flags);
  return fd;
}

// Loops because write may accept only part: of 1000 bytes 600 may go first, then the other 400. A
// failure can therefore come after some bytes have already left.
bool writeAll(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    bytes += w;
    n -= std::size_t(w);
  }
  return true;
}

}  // namespace

std::unique_ptr<LinkConnection> LinkConnection::openLan(const std::string& hostPort, int timeoutMs,
                                                        std::string& error) {
  std::string host, port;
  if (!splitHostPort(hostPort, host, port)) {
    error = "bad address \"" + hostPort + "\" (HOST or HOST:PORT)";
    return nullptr;
  }
  addrinfo hints{};
  // A name may have IPv4 and IPv6 addresses. They are tried in the resolver's order, each with the
  // full timeout, so the total wait can be several times `timeoutMs`.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
    return nullptr;
  }
  // Frees the list on each way out, including the return from inside the loop.
  std::unique_ptr<addrinfo, void (*)(addrinfo*)> list(found, ::freeaddrinfo);
  // Stays as it is only if the list is empty. Otherwise the error of the last address tried
  // replaces it.
  std::string why = "no address";
  for (const addrinfo* a = found; a; a = a->ai_next) {
    const int fd = connectWithin(a, timeoutMs, why);
    if (fd >= 0) return std::unique_ptr<LinkConnection>(new LinkConnection(fd));
  }
  error = "cannot reach " + host + ":" + port + ": " + why;
  return nullptr;
}

std::unique_ptr<LinkConnection> LinkConnection::openSerial(const std::string& device, int baud, std::string& error) {
  // Zero means no matching rate, which works because none of the listed rates has that code.
  speed_t code = 0;
  for (const auto& b : kBauds)
    if (b.baud == baud) code = b.code;
  if (code == 0) {
    error = "unsupported baud rate " + std::to_string(baud) + " (9600, 19200, 38400, 57600, 115200)";
    return nullptr;
  }
  // O_NOCTTY keeps the line from becoming the program's controlling terminal, where a break or
  // hangup on it could signal the process.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + device + ": " + std::strerror(errno);
    return nullptr;
  }
  // The connection owns the descriptor from here on, so the error returns below close it through
  // the destructor.
  std::unique_ptr<LinkConnection> c(new LinkConnection(fd));
  termios t{};
  if (::tcgetattr(fd, &t) != 0) {
    error = device + " is not a serial line: " + std::strerror(errno);
    return nullptr;
  }
  ::cfmakeraw(&t);
  // cfmakeraw gives 8 data bits without parity or translation. CLOCAL ignores the modem lines, and
  // CREAD turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS);
  // With these two values a read returns as soon as one byte is there. Waiting with a limit is
  // left to the poll in nextFrame.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  ::cfsetispeed(&t, code);
  ::cfsetospeed(&t, code);
  // TCSAFLUSH also drops unread input, so bytes received under the old settings do not reach the
  // collector.
  if (::tcsetattr(fd, TCSAFLUSH, &t) != 0) {
    error = "cannot set up " + device + ": " + std::strerror(errno);
    return nullptr;
  }
  return c;
}

LinkConnection::~LinkConnection() { ::close(fd_); }

bool LinkConnection::sendRaw(const LinkBytes& bytes) { return writeAll(fd_, bytes.data(), bytes.size()); }

bool LinkConnection::sendFrame(std::uint8_t command, std::uint8_t option1, std::uint8_t option2,
                               const LinkBytes& data) {
  const LinkBytes frame = linkEncodeFrame(LINK_TYPE, command, option1, option2, data.data(), data.size());
  return writeAll(fd_, frame.data(), frame.size());
}

bool LinkConnection::nextFrame(stLINKPACKET& packet, int timeoutMs, std::string& error) {
  using Clock = std::chrono::steady_clock;
  // The end time is fixed once, so bytes that trickle in without completing a frame cannot extend
  // the wait.
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::uint8_t buffer[kReadChunk];
  for (;;) {
    // Frames left from an earlier read are served first, before the clock is looked at, so a
    // waiting frame is delivered even with a timeout of zero. Those that do not decode are
    // dropped.
    while (!ready_.empty()) {
      const LinkBytes frame = std::move(ready_.front());
      ready_.erase(ready_.begin());
      if (linkDecodeFrame(frame.data(), frame.size(), packet) == 0) return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
      char text[64];
      std::snprintf(text, sizeof text, "timeout: no reply within %g s", timeoutMs / 1000.0);
      error = text;
      return false;
    }
    pollfd p{fd_, POLLIN, 0};
    const int rc = ::poll(&p, 1, int(left));
    if (rc < 0 && errno == EINTR) continue;
    // A poll that ran out goes back to the top, where the remaining time is found used up and the
    // timeout is reported.
    if (rc <= 0) continue;
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = "the instrument closed the connection";
      return false;
    }
    // One read can hold several frames or only a piece of one. Complete frames queue up in ready_,
    // and collector_ is a member, so a piece survives until the next call.
    collector_.feed(buffer, std::size_t(n),
                    [&](const std::uint8_t* frame, std::size_t length) { ready_.emplace_back(frame, frame + length); });
  }
}

// Sends one frame and joins the data of all reply frames. The timeout applies to each frame, so a
// long reply may take longer than `timeoutMs` in total.
LinkReply LinkConnection::request(std::uint8_t command, const LinkBytes& data, int timeoutMs,
                                  const LinkProgress& progress) {
  LinkReply reply;
  if (!sendFrame(command, 1, 0, data)) {
    reply.error = std::string("cannot send: ") + std::strerror(errno);
    return reply;
  }
  auto packet = std::make_unique<stLINKPACKET>();
  // One until the first frame tells the real number, so the loop is sure to run once.
  std::size_t total = 1;
  for (std::size_t index = 0; index < total; ++index) {
    if (!nextFrame(*packet, timeoutMs, reply.error)) {
      // No first frame counts as TIMEOUT, and a stop in the middle as BROKEN. Losing the third of
      // five frames adds "(after frame 2 of 5)" to the text.
      reply.status = index == 0 ? LinkReply::TIMEOUT : LinkReply::BROKEN;
      if (index > 0) reply.error += " (after frame " + std::to_string(index) + " of " + std::to_string(total) + ")";
      return reply;
    }
    const LinkBytes payload(packet->data, packet->data + packet->length);
    if (index == 0) {
      reply.command = packet->command;
      if (packet->command == LINK_REPLY_ERROR) {
        reply.status = LinkReply::REFUSED;
        // The text ends at the first zero, or at the end of the payload if there is none.
        reply.error.assign(payload.begin(), std::find(payload.begin(), payload.end(), 0));
        return reply;
      }
      if (packet->command == LINK_REPLY_EMPTY) {
        reply.status = LinkReply::EMPTY;
        return reply;
      }
      if (packet->command == LINK_REPLY_UNKNOWN) {
        reply.status = LinkReply::REFUSED;
        reply.error = "the instrument does not know this command";
        return reply;
      }
      // A count of 0 means a single frame, the same as 1.
      total = packet->option1 == 0 ? 1 : packet->option1;
    }
    // Frames must come in order, 0, 1, 2 and so on, all with the same command and count. The count
    // is not compared for a single frame, where 0 and 1 are both valid.
    if (packet->command != reply.command || packet->option2 != index || (packet->option1 != total && total > 1)) {
      reply.error = "unexpected frame " + std::to_string(packet->option2) + " of command " +
                    std::to_string(packet->command) + " (wanted frame " + std::to_string(index) + ")";
      return reply;
    }
    reply.data.insert(reply.data.end(), payload.begin(), payload.end());
    if (progress) progress(index + 1, total);
  }
  reply.status = LinkReply::OK;
  return reply;
}

bool LinkConnection::sync(int timeoutMs, std::string& error) {
  if (!sendFrame(kProbeCommand, 1, 0, {})) {
    error = std::string("cannot send: ") + std::strerror(errno);
    return false;
  }
  auto packet = std::make_unique<stLINKPACKET>();
  // Replies still on their way from earlier requests are passed over until the probe's answer
  // comes. Each frame received starts a new timeout.
  while (nextFrame(*packet, timeoutMs, error))
    if (packet->command == LINK_REPLY_UNKNOWN || packet->command == LINK_REPLY_ERROR) return true;
  return false;
}

// Sends all parts without waiting for an answer in between. The closing sync then waits until the
// instrument has worked through them.
bool LinkConnection::upload(std::uint8_t command, const LinkBytes& payload, int timeoutMs, std::string& error,
                            const LinkProgress& progress) {
  // Division rounded up: with 1000 bytes to a frame, 2500 bytes give 3499 / 1000 = 3 frames. An
  // empty payload still needs one frame to carry the command.
  const std::size_t frames = payload.empty() ? 1 : (payload.size() + LINK_FRAME_DATA - 1) / LINK_FRAME_DATA;
  // The count and the index travel in one byte each, so 256 frames would be sent as a count of 0.
  if (frames > 255) {
    error = "file too large for the link (" + std::to_string(payload.size()) + " bytes)";
    return false;
  }
  for (std::size_t i = 0; i < frames; ++i) {
    const std::size_t at = i * LINK_FRAME_DATA;
    // The limits matter for the last part and for an empty payload. In the example above the third
    // part runs from 2000 to 2500, not to 3000.
    const LinkBytes part(payload.begin() + long(std::min(at, payload.size())),
                         payload.begin() + long(std::min(at + LINK_FRAME_DATA, payload.size())));
    if (!sendFrame(command, std::uint8_t(frames), std::uint8_t(i), part)) {
      error = std::string("cannot send: ") + std::strerror(errno);
      return false;
    }
    if (progress) progress(i + 1, frames);
  }
  return sync(timeoutMs, error);
}

// `size` includes the ending zero, so a field of 8 takes names of up to 7 characters. A name with
// a zero inside would be cut short by the reader, so it is refused. `field` changes only on
// success.
bool linkNameField(const std::string& name, std::size_t size, LinkBytes& field) {
  if (name.size() + 1 > size || name.find('\0') != std::string::npos) return false;
  field.assign(size, 0);
  std::copy(name.begin(), name.end(), field.begin());
  return true;
}
