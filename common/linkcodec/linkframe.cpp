// The PC link's frame codec and the receivers' frame collection.
#include "linkcodec/linkframe.h"

namespace {

// Builds frames, cuts them out of a byte stream and decodes them. Inside the body, flag and escape
// bytes travel as the escape and the byte XOR 0x20, so 0x7E becomes 7D 5E. LinkCollector keeps
// frames raw, flags and escapes included, which is the form linkDecodeFrame takes; the checksum
// covers the unescaped bytes.
bool needsEscape(std::uint8_t b) { return b == LINK_ESCAPE || b == LINK_FLAG_END || b == LINK_FLAG_START; }

void putEscaped(std::vector<std::uint8_t>& out, std::uint8_t b) {
  if (needsEscape(b)) {
    out.push_back(LINK_ESCAPE);
    out.push_back(std::uint8_t(b ^ LINK_ESCAPE_XOR));
  } else {
    out.push_back(b);
  }
}

}  // namespace

int linkDecodeFrame(const std::uint8_t* frame, std::size_t length, stLINKPACKET& packet) {
  if (length < 2 || frame[0] != LINK_FLAG_START || frame[length - 1] != LINK_FLAG_END) return -1;
  std::uint8_t body[LINK_BODY_MAX];
  std::size_t n = 0;
  for (std::size_t i = 1; i + 1 < length; ++i) {
    std::uint8_t b = frame[i];
    if (b == LINK_ESCAPE) {
      // An escape right before the end flag has nothing to escape.
      if (i + 2 >= length) return -1;
      b = std::uint8_t(frame[++i] ^ LINK_ESCAPE_XOR);
    }
    if (n == LINK_BODY_MAX) return -1;
    body[n++] = b;
  }
  // Four header bytes and the sum are the least a body can be; this also keeps the data length
  // below from going negative.
  if (n < LINK_HEADER_BYTES + 1) return -1;
  std::uint8_t sum = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) sum = std::uint8_t(sum + body[i]);
  if (sum != body[n - 1]) return -1;
  packet.type = body[0];
  packet.command = body[1];
  packet.option1 = body[2];
  packet.option2 = body[3];
  packet.length = std::int32_t(n - LINK_HEADER_BYTES - 1);
  for (std::size_t i = 0; i < std::size_t(packet.length); ++i) packet.data[i] = body[LINK_HEADER_BYTES + i];
  return 0;
}

std::vector<std::uint8_t> linkEncodeFrame(std::uint8_t type, std::uint8_t command, std::uint8_t option1,
                                          std::uint8_t option2, const std::uint8_t* data, std::size_t length) {
  std::vector<std::uint8_t> out;
  out.reserve(2 * (length + LINK_HEADER_BYTES + 1) + 2);
  out.push_back(LINK_FLAG_START);
  std::uint8_t sum = 0;
  auto body = [&](std::uint8_t b) {
    sum = std::uint8_t(sum + b);
    putEscaped(out, b);
  };
  body(type);
  body(command);
  body(option1);
  body(option2);
  for (std::size_t i = 0; i < length; ++i) body(data[i]);
  // The sum bypasses the lambda so that it is not added to itself, but it may equal a flag and
  // needs escaping too.
  putEscaped(out, sum);
  out.push_back(LINK_FLAG_END);
  return out;
}

void LinkCollector::reset() {
  buffer_.clear();
  inFrame_ = false;
}

bool LinkCollector::take(std::uint8_t byte) {
  // Stuffing keeps 0x7F out of the body, so it can only mean a new frame, even when the previous
  // one lost its end.
  if (byte == LINK_FLAG_START) {
    buffer_.assign(1, byte);
    inFrame_ = true;
    return false;
  }
  if (!inFrame_) return false;
  if (buffer_.size() == capacity_) {
    reset();  // outgrew the buffer: the rest of this frame is ignored
    return false;
  }
  buffer_.push_back(byte);
  return byte == LINK_FLAG_END;
}
