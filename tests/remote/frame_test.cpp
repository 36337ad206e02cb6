// The PC link's frame bytes as written out by hand, and the collection of
// frames out of a byte stream cut anywhere.
#include <gtest/gtest.h>

#include <vector>

#include "linkcodec/linkframe.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<stLINKPACKET> collect(LinkCollector& c, const Bytes& stream) {
  std::vector<stLINKPACKET> out;
  c.feed(stream.data(), stream.size(), [&](const std::uint8_t* f, std::size_t n) {
    stLINKPACKET p;
    if (linkDecodeFrame(f, n, p) == 0) out.push_back(p);
  });
  return out;
}

TEST(LinkFrame, FlagBytesInDataAndChecksumAreEscaped) {
  // 0x41 + 0x11 + 1 + 0 + 0x7E = 0xD1.
  const std::uint8_t data[] = {0x7E};
  EXPECT_EQ(linkEncodeFrame(0x41, 0x11, 1, 0, data, 1),
            (Bytes{0x7F, 0x41, 0x11, 0x01, 0x00, 0x7D, 0x5E, 0xD1, 0x7E}));
  // 0x41 + 0x3C + 0x84 + 0 + 0x7D + 0x01 = 0x17F: the checksum 0x7F is escaped too.
  const std::uint8_t data2[] = {0x7D, 0x01};
  const Bytes f = linkEncodeFrame(0x41, 0x3C, 0x84, 0, data2, 2);
  EXPECT_EQ(f, (Bytes{0x7F, 0x41, 0x3C, 0x84, 0x00, 0x7D, 0x5D, 0x01, 0x7D, 0x5F, 0x7E}));
  stLINKPACKET p;
  ASSERT_EQ(linkDecodeFrame(f.data(), f.size(), p), 0);
  EXPECT_EQ(p.command, 0x3C);
  EXPECT_EQ(p.option1, 0x84);
  ASSERT_EQ(p.length, 2);
  EXPECT_EQ(p.data[0], 0x7D);
}

TEST(LinkFrame, BadFramesAreRefused) {
  struct Case {
    const char* what;
    Bytes frame;
  };
  const Case cases[] = {
      {"checksum off by one", {0x7F, 0x41, 0x03, 0x01, 0x00, 0x46, 0x7E}},
      {"body of four bytes", {0x7F, 0x41, 0x03, 0x01, 0x45, 0x7E}},
      {"escape right before the end flag", {0x7F, 0x41, 0x03, 0x01, 0x00, 0x45, 0x7D, 0x7E}},
      {"no end flag", {0x7F, 0x41, 0x03, 0x01, 0x00, 0x45}},
  };
  for (const Case& c : cases) {
    stLINKPACKET p;
    EXPECT_EQ(linkDecodeFrame(c.frame.data(), c.frame.size(), p), -1) << c.what;
  }
  // An escaped body longer than header, 4096 data bytes and checksum.
  Bytes big{0x7F, 0x41, 0x03, 0x00, 0x00};
  big.insert(big.end(), LINK_DATA_BYTES + 1, 0x00);
  big.push_back(0x44);
  big.push_back(0x7E);
  stLINKPACKET p;
  EXPECT_EQ(linkDecodeFrame(big.data(), big.size(), p), -1);
  const Bytes good{0x7F, 0x41, 0x03, 0x01, 0x00, 0x45, 0x7E};
  ASSERT_EQ(linkDecodeFrame(good.data(), good.size(), p), 0);
  EXPECT_EQ(p.length, 0);
}

TEST(LinkFrame, CollectorReassemblesRestartsAndDropsOversizedFrames) {
  const Bytes a = linkEncodeFrame(0x41, 0x01, 1, 0, nullptr, 0);
  LinkCollector c(LINK_COLLECT_SERIAL);
  // Noise before a frame, a frame cut in two reads.
  Bytes first{0x00, 0x7E, 0x55};
  first.insert(first.end(), a.begin(), a.begin() + 3);
  EXPECT_TRUE(collect(c, first).empty());
  EXPECT_EQ(collect(c, Bytes(a.begin() + 3, a.end())).size(), 1u);
  // A second start flag restarts the frame.
  Bytes restarted{0x7F, 0x41, 0x99};
  restarted.insert(restarted.end(), a.begin(), a.end());
  const auto got = collect(c, restarted);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].command, 0x01);
  // A frame that outgrows the buffer is dropped, the next one still read.
  Bytes huge{0x7F};
  huge.insert(huge.end(), LINK_COLLECT_SERIAL + 10, 0x00);
  huge.push_back(0x7E);
  huge.insert(huge.end(), a.begin(), a.end());
  EXPECT_EQ(collect(c, huge).size(), 1u);
}

}  // namespace
