// moonfish-soak: keeps the analyzer's PC link busy with random traffic for a
// set time: requests of every kind, uploads of random lists, damaged frames,
// frames of unknown commands, line noise and dropped connections. After each
// round of noise it reconnects and asks for the identity: the analyzer must
// still answer. Prints a line every 10 s and a summary; exits 0 when every
// identity check was answered.
//
//   moonfish-soak HOST[:PORT] SECONDS [SEED]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "linkclient.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 5000;
constexpr int kConnectTries = 100;
constexpr int kReportSeconds = 10;
constexpr std::uint8_t kIdentity = 0x50;
// Requests the PC makes; uploads of the band and cable lists.
constexpr std::uint8_t kRequests[] = {0x01, 0x02, 0x04, 0x05, 0x11, 0x12, 0x15, 0x21, 0x23, 0x50, 0x80};
constexpr std::uint8_t kUploads[] = {0x32, 0x34};
constexpr std::size_t kNameField = 84;
constexpr std::size_t kMaxNoise = 6000;
constexpr std::size_t kMaxUpload = 8000;

struct Counts {
  long requests = 0, answered = 0, uploads = 0, noise = 0, reconnects = 0, checks = 0, failedChecks = 0;
};

class Soak {
 public:
  Soak(std::string address, unsigned seed) : address_(std::move(address)), random_(seed) {}

  bool connect() {
    std::string error;
    for (int i = 0; i < kConnectTries && !link_; ++i) {
      link_ = LinkConnection::openLan(address_, kTimeoutMs, error);
      if (!link_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!link_) std::fprintf(stderr, "moonfish-soak: %s\n", error.c_str());
    return bool(link_);
  }

  // One round: a few well-formed exchanges, then perhaps noise, which ends
  // the connection; the next connection must be answered.
  bool round() {
    for (int i = pick(1, 8); i > 0; --i) (pick(0, 9) == 0) ? upload() : request();
    if (pick(0, 2) != 0) return true;
    noise();
    link_.reset();
    ++counts_.reconnects;
    return connect() && check();
  }

  bool check() {
    ++counts_.checks;
    const LinkReply r = link_->request(kIdentity, {}, kTimeoutMs);
    if (r.status == LinkReply::OK) return true;
    ++counts_.failedChecks;
    std::fprintf(stderr, "moonfish-soak: the identity was not answered: %s\n", r.error.c_str());
    return false;
  }

  const Counts& counts() const { return counts_; }

 private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  LinkBytes randomBytes(std::size_t n) {
    LinkBytes b(n);
    for (auto& x : b) x = std::uint8_t(pick(0, 255));
    return b;
  }

  void request() {
    const std::uint8_t command = kRequests[pick(0, int(sizeof kRequests) - 1)];
    LinkBytes data;
    if (command == 0x11 || command == 0x12 || command == 0x15) data = randomBytes(kNameField);
    ++counts_.requests;
    if (link_->request(command, data, kTimeoutMs).status != LinkReply::TIMEOUT) ++counts_.answered;
  }

  void upload() {
    std::string error;
    ++counts_.uploads;
    link_->upload(kUploads[pick(0, 1)], randomBytes(std::size_t(pick(1, int(kMaxUpload)))), kTimeoutMs, error);
  }

  // Frames of any command with random options, some damaged, and raw noise.
  void noise() {
    ++counts_.noise;
    for (int i = pick(1, 6); i > 0; --i) {
      const LinkBytes data = randomBytes(std::size_t(pick(0, 300)));
      LinkBytes frame = linkEncodeFrame(std::uint8_t(pick(0, 255)), std::uint8_t(pick(0, 255)),
                                        std::uint8_t(pick(0, 255)), std::uint8_t(pick(0, 255)), data.data(),
                                        data.size());
      if (pick(0, 1) == 0) frame[std::size_t(pick(0, int(frame.size()) - 1))] ^= std::uint8_t(pick(1, 255));
      link_->sendRaw(frame);
    }
    link_->sendRaw(randomBytes(std::size_t(pick(0, int(kMaxNoise)))));
  }

  std::string address_;
  std::mt19937 random_;
  std::unique_ptr<LinkConnection> link_;
  Counts counts_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: moonfish-soak HOST[:PORT] SECONDS [SEED]\n");
    return 1;
  }
  const long seconds = std::strtol(argv[2], nullptr, 10);
  const unsigned seed = argc > 3 ? unsigned(std::strtoul(argv[3], nullptr, 10)) : std::random_device{}();
  std::printf("soak: %ld s, seed %u\n", seconds, seed);
  Soak soak(argv[1], seed);
  if (!soak.connect()) return 2;
  const auto start = Clock::now(), end = start + std::chrono::seconds(seconds);
  auto report = start + std::chrono::seconds(kReportSeconds);
  bool alive = true;
  while (alive && Clock::now() < end) {
    alive = soak.round();
    if (Clock::now() >= report) {
      const Counts& c = soak.counts();
      std::printf("%5lds  requests %ld (answered %ld)  uploads %ld  noise rounds %ld  checks %ld\n",
                  long(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count()), c.requests,
                  c.answered, c.uploads, c.noise, c.checks);
      std::fflush(stdout);
      report += std::chrono::seconds(kReportSeconds);
    }
  }
  alive = alive && soak.check();
  const Counts& c = soak.counts();
  std::printf("soak %s: requests %ld (answered %ld), uploads %ld, noise rounds %ld, reconnects %ld, "
              "identity checks %ld (failed %ld)\n",
              alive ? "passed" : "FAILED", c.requests, c.answered, c.uploads, c.noise, c.reconnects, c.checks,
              c.failedChecks);
  return alive ? 0 : 3;
}
