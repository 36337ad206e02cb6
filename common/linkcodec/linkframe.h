// The PC link's frame: 0x7F, the byte-stuffed body, 0x7E. The body is type,
// command, option 1, option 2, data, and an 8-bit sum of all of them.
//
// Shared by the analyzer and the PC companion.
//
// Threads: plain functions; a collector belongs to one receiver thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::uint8_t LINK_FLAG_START = 0x7F;
constexpr std::uint8_t LINK_FLAG_END = 0x7E;
constexpr std::uint8_t LINK_ESCAPE = 0x7D;
constexpr std::uint8_t LINK_ESCAPE_XOR = 0x20;
constexpr std::uint8_t LINK_TYPE = 0x41;  // 'A', every frame the instrument sends
constexpr std::size_t LINK_DATA_BYTES = 4096;
constexpr std::size_t LINK_HEADER_BYTES = 4;  // type, command, option 1, option 2
// The longest body a frame may unescape to: header, data, checksum.
constexpr std::size_t LINK_BODY_MAX = LINK_HEADER_BYTES + LINK_DATA_BYTES + 1;
// Collection buffers of the receivers.
constexpr std::size_t LINK_COLLECT_SERIAL = 2048;
constexpr std::size_t LINK_COLLECT_USB = 4096;

// stLINKPACKET: one received packet or the reply being built.
struct stLINKPACKET {
  std::uint8_t type = 0;
  std::uint8_t command = 0;
  std::uint8_t option1 = 0;
  std::uint8_t option2 = 0;
  std::uint8_t checksum = 0;
  std::uint8_t data[LINK_DATA_BYTES] = {};
  std::int32_t length = 0;
};

// Decodes a whole frame (both flags included) into `packet`: 0, or -1 on a
// checksum mismatch, a body shorter than header and checksum, a body longer
// than LINK_BODY_MAX, or missing flags. `packet` is only written on 0.
int linkDecodeFrame(const std::uint8_t* frame, std::size_t length, stLINKPACKET& packet);

// The frame of a body's header and data: flags, escaping, checksum.
std::vector<std::uint8_t> linkEncodeFrame(std::uint8_t type, std::uint8_t command, std::uint8_t option1,
                                          std::uint8_t option2, const std::uint8_t* data, std::size_t length);

// Frame collection over the bytes of successive reads. 0x7F starts a frame
// (dropping what was collected), 0x7E ends it, bytes outside a frame are
// ignored, and a frame that outgrows the buffer is dropped.
class LinkCollector {
 public:
  explicit LinkCollector(std::size_t capacity) : capacity_(capacity) { buffer_.reserve(capacity); }
  // Feeds bytes; `onFrame(frame, length)` runs for each completed frame
  // before the next byte is looked at.
  template <typename OnFrame>
  void feed(const std::uint8_t* bytes, std::size_t n, OnFrame&& onFrame) {
    for (std::size_t i = 0; i < n; ++i)
      if (take(bytes[i])) {
        onFrame(buffer_.data(), buffer_.size());
        reset();
      }
  }
  void reset();

 private:
  // True when the byte completed a frame held in buffer_.
  bool take(std::uint8_t byte);
  std::size_t capacity_;
  std::vector<std::uint8_t> buffer_;
  bool inFrame_ = false;
};
