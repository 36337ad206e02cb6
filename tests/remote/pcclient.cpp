// The PC side of the link, for tests.
#include "pcclient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <cstring>

// Each transport ends up as one descriptor in fd_, so sending and receiving need no cases of their
// own. After a failure fd_ is -1, which connected() tests and which keeps the destructor from
// closing it again.
PcClient::PcClient(const TestRoot& root, Transport t) : transport_(t) {
  if (t == LAN) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(std::uint16_t(std::atoi(std::getenv("MOONFISH_LAN_PORT"))));
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  } else if (t == SERIAL) {
    // open() itself returns -1 on failure, so nothing needs undoing. O_NOCTTY keeps the port from
    // becoming the process's controlling terminal.
    fd_ = ::open(root.at("/dev/ttyS2").c_str(), O_RDWR | O_NOCTTY);
  } else {
    // A sequenced-packet socket keeps packet boundaries, so readSizes_ can hold packet lengths.
    fd_ = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string where = root.at("/dev/ZUR-Korvale-Gadget");
    std::strncpy(a.sun_path, where.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
}

PcClient::~PcClient() {
  if (fd_ >= 0) ::close(fd_);
}

// The checksum is the low byte of the sum over the unescaped body, and is escaped like the rest.
// Command 0x03 with options 1 and 0 sums to 0x45, giving 7F 41 03 01 00 45 7E.
std::vector<std::uint8_t> PcClient::frame(std::uint8_t command, std::uint8_t option1, std::uint8_t option2,
                                          const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> body{0x41, command, option1, option2};
  body.insert(body.end(), data.begin(), data.end());
  unsigned sum = 0;
  for (std::uint8_t b : body) sum += b;
  body.push_back(std::uint8_t(sum));
  std::vector<std::uint8_t> out{0x7F};
  for (std::uint8_t b : body) {
    // A flag value inside the body would end or restart the frame, so 0x7E goes out as 7D 5E.
    if (b == 0x7D || b == 0x7E || b == 0x7F) {
      out.push_back(0x7D);
      out.push_back(std::uint8_t(b ^ 0x20));
    } else {
      out.push_back(b);
    }
  }
  out.push_back(0x7E);
  return out;
}

void PcClient::sendRaw(const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += std::size_t(n);
  }
}

// pending_ and inFrame_ carry over between calls, so a frame may be split over several reads. An
// opening flag drops whatever unfinished frame came before it; bytes outside a frame go to raw_
// alone.
void PcClient::take(const std::uint8_t* bytes, std::size_t n) {
  raw_.insert(raw_.end(), bytes, bytes + n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    if (b == 0x7F) {
      pending_.clear();
      inFrame_ = true;
    } else if (b == 0x7E && inFrame_) {
      std::vector<std::uint8_t> body;
      // Escapes are undone before the checksum is looked at, since the checksum byte may be
      // escaped too. A lone 0x7D at the very end stays as it is.
      for (std::size_t k = 0; k < pending_.size(); ++k)
        body.push_back(pending_[k] == 0x7D && k + 1 < pending_.size() ? std::uint8_t(pending_[++k] ^ 0x20)
                                                                      : pending_[k]);
      inFrame_ = false;
      // Four header bytes and the checksum are the least a frame holds. Shorter frames and wrong
      // sums are dropped without a trace.
      if (body.size() < 5) continue;
      unsigned sum = 0;
      for (std::size_t k = 0; k + 1 < body.size(); ++k) sum += body[k];
      if (std::uint8_t(sum) != body.back()) continue;
      PcFrame f;
      f.type = body[0];
      f.command = body[1];
      f.option1 = body[2];
      f.option2 = body[3];
      f.data.assign(body.begin() + 4, body.end() - 1);
      frames_.push_back(f);
    } else if (inFrame_) {
      pending_.push_back(b);
    }
  }
}

std::vector<PcFrame> PcClient::receive(Scenario& s, std::size_t count, int ms) {
  return receiveWhile([&] { s.passes(1); }, count, ms);
}

std::vector<PcFrame> PcClient::receive(std::size_t count, int ms) {
  return receiveWhile([] {}, count, ms);
}

std::vector<PcFrame> PcClient::receiveWhile(const std::function<void()>& pump, std::size_t count, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Larger than the 4096-byte packets of the USB port, so that a read does not cut one.
  std::vector<std::uint8_t> buf(8192);
  while (frames_.size() < count && std::chrono::steady_clock::now() < until) {
    pump();
    pollfd p{fd_, POLLIN, 0};
    // Reads until the line is quiet for 5 ms, so more than `count` frames can come back, and the
    // deadline is only looked at between such bursts.
    while (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n <= 0) break;
      readSizes_.push_back(std::size_t(n));
      take(buf.data(), std::size_t(n));
    }
  }
  std::vector<PcFrame> out;
  // Hands over the complete frames and leaves none behind. A half-received frame stays in pending_
  // for the next call.
  out.swap(frames_);
  raw_.clear();
  return out;
}

std::vector<std::uint8_t> PcClient::receiveRaw(Scenario& s, std::size_t count, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  std::vector<std::uint8_t> buf(8192);
  while ((count == 0 || raw_.size() < count) && std::chrono::steady_clock::now() < until) {
    s.passes(1);
    pollfd p{fd_, POLLIN, 0};
    while (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(fd_, buf.data(), buf.size());
      if (n <= 0) break;
      // Bypasses take(), so flag values in unframed data are not interpreted.
      raw_.insert(raw_.end(), buf.begin(), buf.begin() + n);
    }
  }
  std::vector<std::uint8_t> out;
  out.swap(raw_);
  frames_.clear();
  return out;
}

// Pads with zeros and cuts a longer name. A name of `size` bytes or more leaves no terminating
// zero.
std::vector<std::uint8_t> nameField(const std::string& name, std::size_t size) {
  std::vector<std::uint8_t> f(size, 0);
  std::memcpy(f.data(), name.data(), std::min(name.size(), size));
  return f;
}
