// The PC end of the analyzer's framed link, over TCP or a serial line:
// requests, multi-frame replies reassembled, uploads in frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "linkcodec/linkframe.h"

using LinkBytes = std::vector<std::uint8_t>;

// Reply codes the instrument sends instead of data.
constexpr std::uint8_t LINK_REPLY_UNKNOWN = 0x97;
constexpr std::uint8_t LINK_REPLY_EMPTY = 0x98;
constexpr std::uint8_t LINK_REPLY_ERROR = 0x99;
// Data bytes per frame of a multi-frame transfer, both ways.
constexpr std::size_t LINK_FRAME_DATA = 1024;
constexpr int LINK_LAN_PORT = 66;
constexpr int LINK_DEFAULT_BAUD = 115200;

struct LinkReply {
  enum Status { OK, REFUSED, EMPTY, TIMEOUT, BROKEN };
  Status status = BROKEN;
  std::uint8_t command = 0;
  LinkBytes data;     // the reassembled payload (OK)
  std::string error;  // the instrument's text (REFUSED) or what went wrong
};

// Called after each frame of a transfer: frames done, frames in all.
using LinkProgress = std::function<void(std::size_t done, std::size_t total)>;

class LinkConnection {
 public:
  // "HOST" or "HOST:PORT" (port 66 by default). Null with `error` set when
  // the name does not resolve or nothing answers within `timeoutMs`.
  static std::unique_ptr<LinkConnection> openLan(const std::string& hostPort, int timeoutMs, std::string& error);
  // A serial device in raw 8N1 at `baud` (9600 … 115200).
  static std::unique_ptr<LinkConnection> openSerial(const std::string& device, int baud, std::string& error);
  ~LinkConnection();
  LinkConnection(const LinkConnection&) = delete;
  LinkConnection& operator=(const LinkConnection&) = delete;

  // Sends one request and collects its reply: every frame of a multi-frame
  // reply, each within `timeoutMs` of the one before.
  LinkReply request(std::uint8_t command, const LinkBytes& data, int timeoutMs, const LinkProgress& progress = {});
  // Sends `payload` as an upload of `command` (frames of 1024 bytes, option 1
  // the count, option 2 the index), then waits until the instrument has
  // handled it. False with `error` set on a write failure or timeout.
  bool upload(std::uint8_t command, const LinkBytes& payload, int timeoutMs, std::string& error,
              const LinkProgress& progress = {});
  // Writes bytes as they are (the soak's damaged frames and noise); false on a write failure.
  bool sendRaw(const LinkBytes& bytes);

 private:
  explicit LinkConnection(int fd) : fd_(fd) {}
  bool sendFrame(std::uint8_t command, std::uint8_t option1, std::uint8_t option2, const LinkBytes& data);
  // The next valid frame within `timeoutMs`; false on timeout or a closed line.
  bool nextFrame(stLINKPACKET& packet, int timeoutMs, std::string& error);
  // Waits for the reply to a probe: every frame sent before has been handled.
  bool sync(int timeoutMs, std::string& error);
  int fd_;
  // Room for the longest frame with every body byte escaped.
  LinkCollector collector_{2 * LINK_BODY_MAX + 2};
  std::vector<LinkBytes> ready_;  // frames collected but not yet taken
};

// An 84-byte (or `size`) name field: the text, NUL-padded; false when the
// name does not fit with its NUL.
bool linkNameField(const std::string& name, std::size_t size, LinkBytes& field);
