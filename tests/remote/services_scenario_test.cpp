// The serial port's unframed services against the booted analyzer: text
// command lines and single-byte commands through the pseudo-terminal.
#include <gtest/gtest.h>

#include <termios.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/global.h"
#include "device/device.h"
#include "device/keycodes.h"
#include "measure/vswr.h"
#include "menu/menuscript.h"
#include "pcclient.h"
#include "remote/link.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct SerialServices : ::testing::Test {
  Scenario s;
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  // The remote-serial mode as asked, the port reopened for it.
  void remoteSerialMode(int on) {
    if (systemGet()->remoteSerialMode != on) {
      ASSERT_EQ(remoteSerialModeToggle(), on);
    }
  }
  std::string line(PcClient& c, const std::string& text, std::size_t expect) {
    c.sendRaw(bytesOf(text));
    return textOf(c.receiveRaw(s, expect, expect ? 3000 : 400));
  }
};

TEST_F(SerialServices, TextLinesAreExecutedOnceComplete) {
  remoteSerialMode(0);
  statusGet()->textCommandMode = 1;
  PcClient c(s.root(), PcClient::SERIAL);
  ASSERT_TRUE(c.connected());

  // Without its line end the command waits; the end makes it run.
  EXPECT_EQ(line(c, "VEE,SYSVER", 0), "");
  EXPECT_EQ(line(c, "\r", 6), "3.101\n");

  std::string temp = line(c, "VEE,TEMP\r", 4);
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '\n');
  EXPECT_NEAR(std::atof(temp.c_str()), devhalReadTemperature(), 0.051);

  // Refused arguments get no reply and change nothing.
  const int points = vswrGet()->points;
  EXPECT_EQ(line(c, "VEE,TPOINT,77\r", 0), "");
  EXPECT_EQ(vswrGet()->points, points);
  EXPECT_EQ(line(c, "VEE,TPOINT,251\r", 10), "TPOINT_OK\n");
  EXPECT_EQ(vswrGet()->points, 251);
  EXPECT_EQ(line(c, "VEE,AMPL,6\r", 0), "");
  EXPECT_EQ(line(c, "VEE,NOSUCH,1\r", 0), "");

  // The values on screen, as the sweep holds them.
  s.passes(60);
  EXPECT_EQ(line(c, "VEE,HOLD\r", 0), "");
  s.passes(2);
  const std::string data = line(c, "VEE,VSWRDATA\r", 2000);
  std::istringstream in(data);
  std::string field;
  std::getline(in, field, ',');
  EXPECT_EQ(field, "VSWRDATA");
  std::getline(in, field, ',');
  ASSERT_EQ(std::atoi(field.c_str()), 251);
  for (int i = 0; i < 251 && std::getline(in, field, ','); ++i)
    ASSERT_NEAR(std::atof(field.c_str()), vswrGet()->returnLoss[i], 0.0051) << "point " << i;

  // The date reaches the system clock through the date command.
  EXPECT_EQ(line(c, "VEE,TIME,2020,1,2,3,4,5\r", 0), "");
  bool dated = false;
  for (const std::string& cmd : simCommands(s.root())) dated |= cmd.find("date -u 010203042020.05") != std::string::npos;
  EXPECT_TRUE(dated);
}

TEST_F(SerialServices, KeypadLinesPressKeysAsTheBoardDoes) {
  remoteSerialMode(0);
  statusGet()->textCommandMode = 1;
  PcClient c(s.root(), PcClient::SERIAL);
  ASSERT_TRUE(c.connected());
  // Soft key 5 of the sweep menu opens the calibration menu.
  ASSERT_NE(menuscCurrentMenuId(), 100);
  line(c, std::string("VEE,KEYPAD,") + char(KEY_SOFT5) + "\r", 0);
  s.passes(5);
  EXPECT_EQ(menuscCurrentMenuId(), 100);
  s.png("remote-keypad-calibration");
}

TEST_F(SerialServices, SingleByteCommands) {
  remoteSerialMode(1);
  std::strcpy(systemGet()->serialNumber, "SN-000123");
  auto c = std::make_unique<PcClient>(s.root(), PcClient::SERIAL);
  ASSERT_TRUE(c->connected());
  termios t{};
  ASSERT_EQ(tcgetattr(c->fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);

  c->sendRaw({0xDD});
  EXPECT_EQ(c->receiveRaw(s, 4), (Bytes{0x00, 0x00, 0x00, 0x7B}));
  c->sendRaw({0x13});
  EXPECT_EQ(c->receiveRaw(s, 1), (Bytes{0xFF}));
  c->sendRaw({0x45});
  const Bytes model = c->receiveRaw(s, 13);
  ASSERT_EQ(model.size(), 13u);
  EXPECT_EQ(model[1], 0x10);
  EXPECT_EQ(textOf(Bytes(model.end() - 5, model.end())), " 3.10");

  // A baud index out of range is refused; the port stays as it was.
  c->sendRaw({0xC5, 0x07});
  EXPECT_TRUE(c->receiveRaw(s, 1, 400).empty());
  // Index 4: the port is reopened at 115200 and acknowledges there.
  c->sendRaw({0xC5, 0x04});
  s.passes(3);
  c = std::make_unique<PcClient>(s.root(), PcClient::SERIAL);
  ASSERT_TRUE(c->connected());
  ASSERT_EQ(tcgetattr(c->fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B115200);
  EXPECT_EQ(c->receiveRaw(s, 1), (Bytes{0xFF}));
}

}  // namespace
