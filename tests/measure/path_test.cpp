// RF path of each mode as the board ends up switched, the bias-tee voltage
// codes, alarms and the bias-tee monitor.
#include <cmath>
#include <string>

#include "device/rfpath.h"
#include "fixture.h"
#include "services/msgqueue.h"

namespace {

using RfPath = Measure;

struct Switches {
  bool att1, att2, twoPort, bias;
};

Switches boardSwitches() {
  const std::uint32_t rf = sim::board().registerValue(0xF1600010u);
  return {(rf & (1u << 16)) != 0, (rf & (1u << 17)) != 0, sim::board().switchValue(0x6F) == 1,
          (rf & 1u) != 0};
}

TEST_F(RfPath, EachModeSetsItsPath) {
  systemGet()->biasTeeOn = 1;
  systemGet()->biasVoltage = 18;
  systemGet()->rfSourceLevel = -25;
  const struct {
    int mode;
    Switches expected;
  } cases[] = {
      {OBJECT_VSWR, {false, true, false, true}},  {OBJECT_DTF, {false, true, false, true}},
      {OBJECT_CABLE, {false, true, false, true}}, {OBJECT_IGAIN, {true, false, true, true}},
      {OBJECT_ILOSS, {false, false, true, true}}, {OBJECT_POWER, {false, false, false, false}},
      {OBJECT_RFSOURCE, {true, false, true, false}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.mode);
    devhalSetPath(cs.mode);
    const Switches s = boardSwitches();
    EXPECT_EQ(s.att1, cs.expected.att1);
    EXPECT_EQ(s.att2, cs.expected.att2);
    EXPECT_EQ(s.twoPort, cs.expected.twoPort);
    EXPECT_EQ(s.bias, cs.expected.bias);
  }
}

TEST_F(RfPath, InsertionLossWithBiasTeeAt18Volts) {
  systemGet()->biasTeeOn = 1;
  systemGet()->biasVoltage = 18;
  sim::board().clearLog();
  testing::internal::CaptureStdout();
  devhalSetPath(OBJECT_ILOSS);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("ATT1 OFF\n\rATT2 OFF\n\r2PORT ON\n\rBIASTEE ON\n\rBIASTEE VOLTAGE = 18\n\r"),
            std::string::npos)
      << console;
  EXPECT_EQ(sim::board().registerValue(0xF1600014u), 0xFFFFFFFAu);  // -6
  // The switches are set in the order ATT1, ATT2, two-port switch, bias tee.
  std::vector<std::uint8_t> firstBytes;
  for (const auto& c : sim::board().log())
    if (c.write && (c.bytes[0] == 0x0E || c.bytes[0] == 0x03)) firstBytes.push_back(c.bytes[0]);
  EXPECT_EQ(firstBytes, (std::vector<std::uint8_t>{0x0E, 0x0E, 0x03, 0x0E, 0x0E}));
}

TEST_F(RfPath, BiasTeeVoltageCodesAndOddValues) {
  const std::pair<int, std::uint32_t> codes[] = {
      {12, 0xFFFFFFF8u}, {15, 0xFFFFFFF9u}, {18, 0xFFFFFFFAu}, {21, 0xFFFFFFFBu}, {24, 0xFFFFFFFCu}};
  for (auto [volts, code] : codes) {
    EXPECT_EQ(devhalSetBiasTeeVoltage(volts), 1);
    EXPECT_EQ(sim::board().registerValue(0xF1600014u), code);
  }
  EXPECT_EQ(devhalSetBiasTeeVoltage(13), 0);
  EXPECT_EQ(sim::board().registerValue(0xF1600014u), 0xFFFFFFFCu);
  // A voltage outside the five leaves the bias tee as it is.
  devhalSetBiasTee(true);
  systemGet()->biasTeeOn = 1;
  systemGet()->biasVoltage = 14;
  devhalSetPath(OBJECT_VSWR);
  EXPECT_TRUE(boardSwitches().bias);
}

TEST_F(RfPath, OverCurrentSwitchesTheBiasTeeOff) {
  systemGet()->biasTeeOn = 1;
  systemGet()->biasVoltage = 12;
  devhalSetPath(OBJECT_VSWR);
  ASSERT_TRUE(boardSwitches().bias);
  sim::BoardFaults faults = sim::board().faults();
  faults.overCurrentAlarm = true;
  sim::board().setFaults(faults);
  testing::internal::CaptureStdout();
  devhalStatusRefresh();
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("BiasTee Over Current!!!...\n\r"), std::string::npos);
  EXPECT_FALSE(boardSwitches().bias);
  EXPECT_EQ(systemGet()->biasTeeOn, 0);
  ASSERT_GE(mqueueCount(), 1);
  EXPECT_STREQ(mqueueAt(mqueueCount() - 1)->text, "BiasTee Over Current!!!");
}

TEST_F(RfPath, BiasTeeMonitorScalesTheAdcCodes) {
  sim::board().setAdc(4, 4096);
  sim::board().setAdc(7, 1000);
  devhalAdcReset();
  for (int i = 0; i < 3; ++i) devhalBiasTeeMonitor();  // fills the three-entry histories
  EXPECT_NEAR(statusGet()->biasTeeVolts, 25.78, 0.02);
  EXPECT_NEAR(statusGet()->biasTeeMilliamps, 1000 / 4096.0 * 3.35 / 2.8 * 1000, 2);
  sim::board().setAdc(7, 120);
  devhalAdcReset();
  for (int i = 0; i < 3; ++i) devhalBiasTeeMonitor();
  EXPECT_EQ(statusGet()->biasTeeMilliamps, 0);
}

}  // namespace
