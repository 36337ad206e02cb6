// Saying what is connected: descriptions, the control file of the root that
// the board re-reads when it changes, the sim-dut tool that writes it, the
// power-on default, and the bias tee's DC load.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "acquire.h"
#include "core/global.h"
#include "sim/instrument.h"
#include "support/testroot.h"
#include "support/emulator.h"

namespace {

TEST(Description, PartsAndTheirParameters) {
  sim::Device d;
  std::string error;
  ASSERT_TRUE(sim::parseDevice("cable 50 vf=0.8 loss=0.1 fault=20:0.1 fault=35:20dB\nopen # far end", d, error))
      << error;
  ASSERT_EQ(d.chain.size(), 1u);
  const auto& c = std::get<sim::Cable>(d.chain[0]);
  EXPECT_DOUBLE_EQ(c.lengthM, 50);
  EXPECT_DOUBLE_EQ(c.velocity, 0.8);
  ASSERT_EQ(c.faults.size(), 2u);
  EXPECT_DOUBLE_EQ(c.faults[1].rho, 0.1);  // 20 dB return loss
  EXPECT_TRUE(std::holds_alternative<sim::Open>(d.end));

  ASSERT_TRUE(sim::parseDevice("attenuator 10", d, error));
  EXPECT_TRUE(d.endsAtPort2());  // a two-port part reaches port 2 by itself
  ASSERT_TRUE(sim::parseDevice("cable 3", d, error));
  EXPECT_TRUE(std::holds_alternative<sim::Open>(d.end));  // a loose cable end is open
  ASSERT_TRUE(sim::parseDevice("load vswr=2", d, error));
  EXPECT_DOUBLE_EQ(std::get<sim::Load>(d.end).ohms, 100);
  EXPECT_DOUBLE_EQ(d.dcResistance(), 100);
  ASSERT_TRUE(sim::parseDevice("amplifier 20 port2", d, error));
  EXPECT_TRUE(std::isinf(d.dcResistance()));  // amplifiers block DC
}

TEST(Description, RefusesWhatIsNotADevice) {
  const char* bad[] = {
      "resistor 50",                  // unknown part
      "cable ten open",               // not a number
      "cable 10 vf=1.5 open",         // out of range
      "cable 10 fault=20:0.1 open",   // fault beyond the end
      "cable 10 fault=5 open",        // no reflection given
      "cable 10 fault=5:1.2 open",    // reflection above 1
      "open short",                   // nothing after the end
      "load 50 colour=red",           // unknown parameter
      "filter 900 order=12",          // order out of range
      "load nan",                     // not finite
  };
  for (const char* text : bad) {
    sim::Device d;
    d.text = "unchanged";
    std::string error;
    EXPECT_FALSE(sim::parseDevice(text, d, error)) << text;
    EXPECT_FALSE(error.empty()) << text;
    EXPECT_EQ(d.text, "unchanged") << text;
  }
  sim::Device d;
  std::string error;
  EXPECT_FALSE(sim::parseDevice(std::string(5000, ' ') + "open", d, error));
}

class Control : public ::testing::Test {
 protected:
  void SetUp() override {
    systemGet()->slowBandSettling = 0;
    ASSERT_EQ(devhalInit(), 1);
  }
  void TearDown() override { devhalClose(); }
  // The board looks at the file at each capture.
  std::string connectedAfterCapture() {
    acq.measure(900e6);
    return sim::board().device().text;
  }
  int tool(const std::string& args) {
    const std::string cmd = programCommand(std::string(MOONFISH_BINARY_DIR) + "/sim/sim-dut") + " --root " + root.folder() + " " +
                            args + " 2>/dev/null >" + root.at("/tmp/tool.txt");
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TestRoot root;
  simtest::Acquisition acq;
};

TEST_F(Control, ControlFileIsReadWhenItChanges) {
  const std::string defaultText = sim::defaultDevice().text;
  EXPECT_EQ(connectedAfterCapture(), defaultText);
  root.writeText("/sim/dut.txt", "short\n");
  EXPECT_EQ(connectedAfterCapture(), "short\n");
  // The API wins until the file changes again.
  ASSERT_TRUE(sim::board().setDevice("load 75"));
  EXPECT_EQ(connectedAfterCapture(), "load 75");
  root.writeText("/sim/dut.txt", "open c=10 delay=25\n");
  EXPECT_EQ(connectedAfterCapture(), "open c=10 delay=25\n");
  // A file that does not parse changes nothing.
  root.writeText("/sim/dut.txt", "open wide\n");
  EXPECT_EQ(connectedAfterCapture(), "open c=10 delay=25\n");
  std::remove(root.at("/sim/dut.txt").c_str());
  EXPECT_EQ(connectedAfterCapture(), defaultText);
}

TEST_F(Control, PowerOnBringsBackTheDefaultDeviceAndTheFile) {
  ASSERT_TRUE(sim::board().setDevice("short"));
  sim::board().reset();
  EXPECT_EQ(sim::board().device().text, sim::defaultDevice().text);
  root.writeText("/sim/dut.txt", "load 100\n");
  acq.measure(900e6);
  sim::board().reset();
  EXPECT_EQ(connectedAfterCapture(), "load 100\n");  // the file is read again after power-on
}

TEST_F(Control, ToolWritesTheControlFile) {
  EXPECT_EQ(tool("cable 50 vf=0.88 loss=0.1 open"), 0);
  EXPECT_EQ(root.readText("/sim/dut.txt"), "cable 50 vf=0.88 loss=0.1 open\n");
  EXPECT_EQ(connectedAfterCapture(), "cable 50 vf=0.88 loss=0.1 open\n");
  EXPECT_EQ(tool("--show"), 0);
  EXPECT_EQ(root.readText("/tmp/tool.txt"), "cable 50 vf=0.88 loss=0.1 open\n");
  EXPECT_EQ(tool("cable fifty open"), 2);  // refused, the file stays
  EXPECT_EQ(root.readText("/sim/dut.txt"), "cable 50 vf=0.88 loss=0.1 open\n");
  EXPECT_EQ(tool("--default"), 0);
  EXPECT_FALSE(root.exists("/sim/dut.txt"));
  EXPECT_EQ(connectedAfterCapture(), sim::defaultDevice().text);
  const std::string cmd = programCommand(std::string(MOONFISH_BINARY_DIR) + "/sim/sim-dut") + " --root " + root.folder() +
                          "/missing open 2>/dev/null";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

// Volts and milliamperes as the analyzer's monitor formulas read the ADC.
double adcVolts(int code) { return code / 4096.0 * 3.3 * 7.813186813186813; }
double adcMilliamps(int code) { return code / 4096.0 * 3.35 / 2.8 * 1000.0; }

TEST_F(Control, BiasTeeFollowsSwitchVoltageAndLoad) {
  struct Case {
    const char* device;
    bool on;
    int volts;
    double expectVolts, expectMa;
    bool overCurrent;
  };
  const Case cases[] = {
      {"load 100", false, 18, 0.0, 0.0, false},
      {"load 100", true, 18, 18.0 * 100 / 101.5, 18000 / 101.5, false},
      {"antenna 900", true, 24, 24.0, 0.0, false},        // DC open
      {"antenna 900 dc=120", true, 12, 12.0 * 120 / 121.5, 12000 / 121.5, false},  // a tower amplifier
      {"short", true, 12, 0.0, 800.0, true},              // folds back at its limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    ASSERT_TRUE(sim::board().setDevice(c.device));
    devhalWriteRegister(DEV_REG_BIAS_VOLTAGE, std::uint32_t(-8 + (c.volts - 12) / 3));
    devhalWriteRegister(DEV_REG_RF_CONTROL, c.on ? 1u : 0u);
    double a = 0, b = 0;
    for (int i = 0; i < 10; ++i) {
      a += devhalReadAdc(4);
      b += devhalReadAdc(7);
    }
    EXPECT_NEAR(adcVolts(int(a / 10)), c.expectVolts, 0.1);
    EXPECT_NEAR(adcMilliamps(int(b / 10)), c.expectMa, 8.0);
    EXPECT_EQ(devhalReadAlarm(4), c.overCurrent ? 1 : 0);
  }
}

}  // namespace
