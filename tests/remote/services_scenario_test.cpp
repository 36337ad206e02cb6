// The serial port's unframed services against the booted analyzer: text
// command lines and single-byte commands through the pseudo-terminal.
#include <gtest/gtest.h>

#include <termios.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "core/global.h"
#include "device/device.h"
#include "device/keycodes.h"
#include "measure/vswr.h"
#include "menu/menuact.h"
#include "menu/menuscript.h"
#include "pcclient.h"
#include "remote/dispatch.h"
#include "remote/link.h"
#include "sim/instrument.h"
#include "sim/usbstick.h"
#include "storage/tracefile.h"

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
  EXPECT_EQ(line(c, "VEE,SCALE,9\r", 0), "");
  EXPECT_EQ(line(c, "VEE,SCALE,1\r", 9), "SCALE_OK\n");
  EXPECT_EQ(vswrGet()->view, 1);
  EXPECT_EQ(line(c, "VEE,PMADC,x\r", 0), "");
  const std::string adc = line(c, "VEE,PMADC,0\r", 5);  // one reading
  EXPECT_NE(adc.find('.'), std::string::npos);
  EXPECT_EQ(adc.size() - adc.find('.'), 4u);  // two decimals and the line feed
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

// The main synthesizer's register as the board's tuning arithmetic defines it.
std::uint32_t synthRegister(double hz) {
  const double v = hz < 2000e6 ? 4000e6 - hz : hz;
  const double y = v / 20e6;
  const auto whole = std::uint32_t(y);
  const auto frac = std::uint32_t(((y * 1000 - whole * 1000.0) * 200 + 5) / 1000);
  return ((whole << 12) | frac) << 2;
}

std::vector<std::string> fieldsOf(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream in(text);
  for (std::string f; std::getline(in, f, ',');) out.push_back(f);
  return out;
}

TEST_F(SerialServices, SynthesizerStickAndDtfLines) {
  remoteSerialMode(0);
  statusGet()->textCommandMode = 1;
  PcClient c(s.root(), PcClient::SERIAL);
  ASSERT_TRUE(c.connected());

  // VCO programs the main synthesizer alone: its band and register, nothing else
  // (the sweep holds, so it tunes nothing meanwhile).
  vswrSetHold(true);
  sim::board().clearLog();
  EXPECT_EQ(line(c, "VEE,VCO,1500.5\r", 8), "1500.50\n");
  std::vector<std::vector<std::uint8_t>> writes;
  for (const auto& r : sim::board().log())
    if (r.write && (r.bytes[0] == 0x05 || r.bytes[0] == 0x06 || r.bytes[0] == 0x0A)) writes.push_back(r.bytes);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], (std::vector<std::uint8_t>{0x0A, 0}));
  ASSERT_EQ(writes[1].size(), 5u);
  const std::uint32_t word = synthRegister(1500.5e6);
  EXPECT_EQ(writes[1], (std::vector<std::uint8_t>{0x05, std::uint8_t(word), std::uint8_t(word >> 8),
                                                  std::uint8_t(word >> 16), std::uint8_t(word >> 24)}));
  sim::board().clearLog();
  EXPECT_EQ(line(c, "VEE,PLL,900\r", 7), "900.00\n");
  int lo2 = 0, synth = 0;
  for (const auto& r : sim::board().log()) {
    lo2 += r.write && r.bytes[0] == 0x06;
    synth += r.write && r.bytes[0] == 0x05;
  }
  EXPECT_EQ(lo2, 1);
  EXPECT_EQ(synth, 0);
  EXPECT_EQ(line(c, "VEE,VCO,4000.1\r", 0), "");
  EXPECT_EQ(line(c, "VEE,PLL,abc\r", 0), "");

  // The stick: missing, then the raw readings of a 2:1 load into its CSV.
  EXPECT_EQ(line(c, "VEE,OPENUSB\r", 14), "USB_NOT_FOUND\n");
  EXPECT_EQ(line(c, "VEE,SAVEUSB\r", 14), "USB_NOT_FOUND\n");
  std::string error;
  ASSERT_TRUE(sim::usbInsert(s.root().folder(), error)) << error;
  ASSERT_TRUE(sim::board().setDevice("load vswr=2"));
  vswrSetHold(false);
  vswrRequestRestart();
  s.passes(200);
  EXPECT_EQ(line(c, "VEE,OPENUSB\r", 10), "USBOPENOK\n");
  EXPECT_EQ(line(c, "VEE,SAVEUSB\r", 10), "USBSAVEOK\n");
  EXPECT_EQ(line(c, "VEE,CLOSEUSB\r", 11), "USBCLOSEOK\n");
  std::stringstream csv(s.root().readText("/mnt/usb/invalid_freq.csv"));
  int rows = 0;
  for (std::string row; std::getline(csv, row); ++rows) {
    ASSERT_EQ(row.back(), '\r');
    const std::vector<std::string> f = fieldsOf(row);
    ASSERT_EQ(f.size(), 3u) << row;
    if (rows == 0) {
      EXPECT_NEAR(std::atof(f[0].c_str()), vswrGet()->start / 1e6, 0.005);
    }
    const double vswr = std::atof(f[1].c_str()), rl = std::atof(f[2].c_str());
    // Uncorrected readings of the simulated 2:1 load, and the two columns agree.
    EXPECT_NEAR(vswr, 2.0, 0.6) << row;
    EXPECT_NEAR(rl, 20 * std::log10((vswr + 1) / (vswr - 1)), 0.05) << row;
  }
  EXPECT_EQ(rows, vswrGet()->points - 1);

  // DTF: the points, the first marker's distance and value, then every point.
  c.sendRaw(bytesOf("VEE,DTFDATA\r"));
  const std::string reply = textOf(c.receiveRaw(s, 0, 1500));  // its whole length
  ASSERT_FALSE(reply.empty());
  EXPECT_EQ(reply.back(), '\n');
  const std::vector<std::string> dtf = fieldsOf(reply);
  ASSERT_EQ(dtf.size(), 4u + 501u);
  EXPECT_EQ(dtf[0], "DTFDATA");
  EXPECT_EQ(dtf[1], "501");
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

namespace {

std::uint32_t be(const Bytes& b, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + i];
  return v;
}

float beFloat(const Bytes& b, std::size_t at) {
  const std::uint32_t u = be(b, at, 4);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

TEST_F(SerialServices, LegacyTraceListAndRecords) {
  // 100 ohms: every entry's reflection is a third.
  ASSERT_TRUE(sim::board().setDevice("load 100"));
  s.passes(150);
  TraceImage image;
  ASSERT_TRUE(remoteCaptureCurrent(image));
  ASSERT_EQ(traceFileWrite("/korvale/save/trace/site A.tra", image, false), 1);
  ASSERT_EQ(traceFileWrite("/korvale/save/trace/a rather long trace name.tra", image, false), 1);
  s.root().writeText("/korvale/save/trace/broken.tra", "not a trace");
  remoteSerialMode(1);
  PcClient c(s.root(), PcClient::SERIAL);
  ASSERT_TRUE(c.connected());

  c.sendRaw({0x18});
  const Bytes list = c.receiveRaw(s, 2 + 3 * 41);
  ASSERT_EQ(list.size(), 2u + 3 * 41);
  ASSERT_EQ(be(list, 0, 2), 3u);
  std::map<std::string, std::size_t> byName;
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(be(list, 2 + 41 * k, 2), k + 1);
    byName[std::string(reinterpret_cast<const char*>(&list[2 + 41 * k + 25]))] = 2 + 41 * k;
  }
  ASSERT_EQ(byName.count("site_A.dat"), 1u);
  ASSERT_EQ(byName.count("a_rather000.dat"), 1u);
  ASSERT_EQ(byName.count("broken.dat"), 1u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list[byName["broken.dat"] + 3]), 9), "Corrupted");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&list[byName["broken.dat"] + 13]), 8), "99:99:99");
  const std::size_t site = byName["site_A.dat"];
  EXPECT_LE(list[site + 2], 1);  // reflection, VSWR or return loss
  EXPECT_EQ(list[site + 15], ':');

  // The current trace and a stored one: header, then a third per entry.
  for (std::uint8_t index : {std::uint8_t(0), std::uint8_t((site - 2) / 41 + 1)}) {
    SCOPED_TRACE(int(index));
    c.sendRaw({0x11, index});
    Bytes record = c.receiveRaw(s, 324 + 8);
    const std::size_t entries = record.size() >= 16 ? be(record, 12, 4) : 0;
    const Bytes rest = c.receiveRaw(s, 324 + 8 * entries - record.size());
    record.insert(record.end(), rest.begin(), rest.end());
    ASSERT_GT(entries, 10u);
    ASSERT_EQ(record.size(), 324 + 8 * entries);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "KVTR");
    EXPECT_EQ(be(record, 4, 2), 324u);
    for (std::size_t k = 0; k < entries; k += 10)
      EXPECT_NEAR(std::hypot(beFloat(record, 324 + 8 * k), beFloat(record, 328 + 8 * k)), 1.0 / 3.0, 0.03) << k;
  }
  // An index beyond the list sends nothing.
  c.sendRaw({0x21, 9});
  EXPECT_TRUE(c.receiveRaw(s, 1, 400).empty());
}

}  // namespace

namespace {

speed_t portSpeed(const TestRoot& root) {
  PcClient c(root, PcClient::SERIAL);
  termios t{};
  if (!c.connected() || tcgetattr(c.fd(), &t) != 0) return B0;
  return cfgetospeed(&t);
}

TEST_F(SerialServices, MenuSwitchesReopenThePort) {
  remoteSerialMode(1);
  ASSERT_EQ(portSpeed(s.root()), B9600);
  menuActFunction(2111);  // remote-serial mode off
  EXPECT_EQ(systemGet()->remoteSerialMode, 0);
  EXPECT_EQ(portSpeed(s.root()), B115200);
  menuActFunction(2111);
  EXPECT_EQ(portSpeed(s.root()), B9600);
  menuActFunction(2115);  // text commands on: always 115200
  EXPECT_EQ(statusGet()->textCommandMode.load(), 1u);
  EXPECT_EQ(portSpeed(s.root()), B115200);
  menuActFunction(2115);  // off again with the remote-serial mode on
  EXPECT_EQ(portSpeed(s.root()), B9600);
  // A factory reset takes the mode back to off: the port follows it.
  s.queueKey(KEY_SOFT0);  // the confirmation's Yes
  menuActFunction(2114);
  EXPECT_EQ(systemGet()->remoteSerialMode, 0);
  EXPECT_EQ(portSpeed(s.root()), B115200);
}

}  // namespace
