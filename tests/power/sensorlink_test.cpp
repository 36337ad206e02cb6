// The sensor link's framing of replies out of the ring, and the bytes of the
// frames the instrument sends as the far end of the serial port reads them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/global.h"
#include "display/ui.h"
#include "power/sensorlink.h"
#include "support/testroot.h"

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

int take(const std::string& ring, stPMREPLY& reply) {
  pmRingClear();
  const std::vector<std::uint8_t> b = bytesOf(ring);
  pmRingPush(b.data(), b.size());
  return pmSensorTake(reply, false);
}

TEST(SensorLink, RepliesAreFramedOutOfTheRing) {
  TestRoot root;
  const std::string power("[P]\x10\x27\0\0", 7);  // 10000: 100.00 dBm x 100
  const std::string packet = std::string("[D]") + std::string(64, 'x');
  struct Case {
    const char* what;
    std::string ring;
    int result;
    std::size_t left;  // bytes in the ring afterwards
  };
  const Case cases[] = {
      {"a reply alone", power, PM_TAKE_REPLY, 0},
      {"three stray bytes before it", "abc" + power, PM_TAKE_REPLY, 0},
      {"four stray bytes: cleared", "abcd" + power, PM_TAKE_NONE, 0},
      {"fewer than four bytes wait", "[P]", PM_TAKE_WAIT, 3},
      {"a begun reply waits for its fields", power.substr(0, 5), PM_TAKE_WAIT, 5},
      {"a packet waits for its end mark", packet, PM_TAKE_WAIT, 67},
      {"a packet with a damaged end mark is dropped", packet + "[X]", PM_TAKE_NONE, 0},
      {"an unknown letter is discarded", "[Q]1234", PM_TAKE_NONE, 0},
      {"a bad third byte is discarded", "[P-1234", PM_TAKE_NONE, 0},
  };
  for (const Case& c : cases) {
    stPMREPLY r;
    EXPECT_EQ(take(c.ring, r), c.result) << c.what;
    EXPECT_EQ(pmRingSize(), c.left) << c.what;
    if (c.result == PM_TAKE_REPLY) {
      EXPECT_EQ(r.letter, 'P') << c.what;
      EXPECT_EQ(r.bytes.size(), 7u) << c.what;
    }
  }
  stPMREPLY r;
  EXPECT_EQ(take(packet + "[E]", r), PM_TAKE_REPLY);
  EXPECT_EQ(r.bytes.size(), 70u);
}

TEST(SensorLink, FullRingDropsBytesAndSaysSo) {
  TestRoot root;
  pmRingClear();
  const std::vector<std::uint8_t> big(PM_RING_BYTES + 10, 'a');
  EXPECT_FALSE(pmRingPush(big.data(), big.size()));
  EXPECT_EQ(pmRingSize(), PM_RING_BYTES);
  pmRingClear();
}

// What the far end of "/dev/ttyS1" reads: the measurement request of 1000 MHz
// in Average mode, and the acknowledge.
TEST(SensorLink, FramesReachTheSerialPortAsTheProtocolSpellsThem) {
  TestRoot root;
  ASSERT_EQ(pmLinkStart(), 1);
  const int far = ::open(root.at("/dev/ttyS1").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(far, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(far, &t), 0);
  ::cfmakeraw(&t);
  ::tcsetattr(far, TCSANOW, &t);
  uiSetObject(OBJECT_POWER);
  pmSensorSendData('G', 'A', 100000);
  pmSensorAck();
  pmSensorSend('C', 20);
  pmSensorSend('D', 0);
  pmSensorSendNew('G', 'D');
  EXPECT_TRUE(pmSensorPending());
  std::vector<std::uint8_t> got;
  for (int i = 0; i < 50 && got.size() < 29; ++i) {
    pollfd p{far, POLLIN, 0};
    ::poll(&p, 1, 20);
    std::uint8_t buf[64];
    const ssize_t n = ::read(far, buf, sizeof buf);
    if (n > 0) got.insert(got.end(), buf, buf + n);
  }
  const std::vector<std::uint8_t> want = {'[', 'G', 'A', 0xA0, 0x86, 0x01, 0x00, ']',  // request
                                          '[', 'R', ']', 0x00, '[', 'E', ']',          // acknowledge
                                          '[', 'C', ']', 20,                           // detector
                                          '[', 'D', ']',                               // next packet
                                          '[', 'G', 'D', ']'};                         // identify
  EXPECT_EQ(got, want);
  // Outside the power meter the pair and the value frames are not sent.
  uiSetObject(OBJECT_VSWR);
  pmSensorSendNew('G', 'D');
  std::uint8_t buf[16];
  ::usleep(50000);
  EXPECT_LE(::read(far, buf, sizeof buf), 0);
  ::close(far);
  pmLinkStop();
}

}  // namespace
