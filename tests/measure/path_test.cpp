// RF path of each mode as the board ends up switched, the bias-tee voltage
// codes, alarms and the bias-tee monitor.
#include <cmath>
#include <string>

#include "device/rfpath.h"
#include "power/rfsource.h"
#include "fixture.h"
#include "services/msgqueue.h"
#include "support/scenario.h"

namespace {

using RfPath = Measure;

// What the board reports after a path change. The field order matters: boardSwitches() and the
// case table both fill it by position.
struct Switches {
  bool att1, att2, twoPort, bias;
};

// Reads the simulated board rather than the analyzer's own settings, so a test sees what actually
// arrived there. Three switches are bits of one register (16 for ATT1, 17 for ATT2, 0 for the bias
// tee); the two-port switch is read separately.
Switches boardSwitches() {
  const std::uint32_t rf = sim::board().registerValue(0xF1600010u);
  return {(rf & (1u << 16)) != 0, (rf & (1u << 17)) != 0, sim::board().switchValue(0x6F) == 1,
          (rf & 1u) != 0};
}

// The bias tee is requested throughout, yet the power and RF source modes must still end with it
// off.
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
  // The cases run on one board without a reset, so each mode must also undo what the one before it
  // left. Gain, for example, follows cable and has to turn ATT2 off as well as ATT1 on.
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
  // One contiguous text is searched for, so the order of the five lines counts as well as their
  // presence.
  EXPECT_NE(console.find("ATT1 OFF\n\rATT2 OFF\n\r2PORT ON\n\rBIASTEE ON\n\rBIASTEE VOLTAGE = 18\n\r"),
            std::string::npos)
      << console;
  EXPECT_EQ(sim::board().registerValue(0xF1600014u), 0xFFFFFFFAu);  // -6
  // The switches are set in the order ATT1, ATT2, two-port switch, bias tee.
  std::vector<std::uint8_t> firstBytes;
  // Only writes that begin with one of these two bytes are kept; other traffic in the log does not
  // disturb the comparison.
  for (const auto& c : sim::board().log())
    if (c.write && (c.bytes[0] == 0x0E || c.bytes[0] == 0x03)) firstBytes.push_back(c.bytes[0]);
  // Five writes for four switches, because the bias tee takes two: its switch bit and its voltage
  // code.
  EXPECT_EQ(firstBytes, (std::vector<std::uint8_t>{0x0E, 0x0E, 0x03, 0x0E, 0x0E}));
}

TEST_F(RfPath, BiasTeeVoltageCodesAndOddValues) {
  // The codes are negative numbers in two's complement, one step per 3 V: volts / 3 - 12. So 12 V
  // gives 4 - 12 = -8 (0xFFFFFFF8) and 24 V gives 8 - 12 = -4 (0xFFFFFFFC).
  const std::pair<int, std::uint32_t> codes[] = {
      {12, 0xFFFFFFF8u}, {15, 0xFFFFFFF9u}, {18, 0xFFFFFFFAu}, {21, 0xFFFFFFFBu}, {24, 0xFFFFFFFCu}};
  for (auto [volts, code] : codes) {
    EXPECT_EQ(devhalSetBiasTeeVoltage(volts), 1);
    EXPECT_EQ(sim::board().registerValue(0xF1600014u), code);
  }
  EXPECT_EQ(devhalSetBiasTeeVoltage(13), 0);
  // Still the code of 24 V, the last value accepted in the loop: the refused 13 V wrote nothing.
  EXPECT_EQ(sim::board().registerValue(0xF1600014u), 0xFFFFFFFCu);
  // A voltage outside the five leaves the bias tee as it is.
  devhalSetBiasTee(true);
  systemGet()->biasTeeOn = 1;
  systemGet()->biasVoltage = 14;
  devhalSetPath(OBJECT_VSWR);
  EXPECT_TRUE(boardSwitches().bias);
}

// The alarm is noticed by the status refresh, which must clear both the switch on the board and
// the stored biasTeeOn setting, so that the two agree.
TEST_F(RfPath, OverCurrentSwitchesTheBiasTeeOff) {
  systemGet()->biasTeeOn = 1;
  systemGet()->biasVoltage = 12;
  devhalSetPath(OBJECT_VSWR);
  ASSERT_TRUE(boardSwitches().bias);
  // The faults are copied, changed and written back, which leaves the other fault settings as they
  // were.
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
  // 1000 codes are 1000 / 4096 * 3.35 = 0.818, and divided by 2.8 and scaled to milliamps about
  // 292.
  EXPECT_NEAR(statusGet()->biasTeeMilliamps, 1000 / 4096.0 * 3.35 / 2.8 * 1000, 2);
  // By the same formula 120 codes would be about 35 mA, but a reading this low must come out as
  // exactly 0. The reset and three new passes keep the earlier 1000 codes out of the average.
  sim::board().setAdc(7, 120);
  devhalAdcReset();
  for (int i = 0; i < 3; ++i) devhalBiasTeeMonitor();
  EXPECT_EQ(statusGet()->biasTeeMilliamps, 0);
}

// ATT1, ATT2 and the bias tee share one register, so changing one means reading the rest first.
// When that read fails there is no value to build on, and a write would disturb the other
// switches.
TEST_F(RfPath, AFailedRegisterReadWritesNothing) {
  devhalSetPath(OBJECT_IGAIN);  // ATT1 on, two-port on
  devhalSetBiasTee(true);
  const std::uint32_t before = sim::board().registerValue(0xF1600010u);
  // Both bits must be set beforehand, or a register wrongly written as zero could pass for an
  // unchanged one.
  ASSERT_EQ(before & ((1u << 16) | 1u), (1u << 16) | 1u);
  sim::board().setReadFault(0x0C, true);
  sim::board().clearLog();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(devhalSetAtt(ATT2, true));
  EXPECT_FALSE(devhalSetBiasTee(false));
  const std::string console = testing::internal::GetCapturedStdout();
  sim::board().setReadFault(0x0C, false);
  EXPECT_EQ(sim::board().registerValue(0xF1600010u), before);  // the other switches stay
  // The log is checked too, since a write of the same value would not show in the register.
  for (const auto& c : sim::board().log()) EXPECT_FALSE(c.write && c.bytes[0] == 0x0E);
  EXPECT_NE(console.find("RF control read error\n\r"), std::string::npos) << console;
  EXPECT_EQ(console.find("ATT2 ON"), std::string::npos);
  EXPECT_EQ(console.find("BIASTEE OFF"), std::string::npos);
  // With the fault gone the same call succeeds and adds bit 17 alone.
  EXPECT_TRUE(devhalSetAtt(ATT2, true));
  EXPECT_EQ(sim::board().registerValue(0xF1600010u), before | (1u << 17));
}

// The panel's value line of the bias tee as drawn on the back surface.
std::vector<Uint16> biasTeePanel() {
  SDL_Surface* s = uiGetBuffer();
  std::vector<Uint16> pixels;
  // The pixels may be read only while the surface is locked. The pitch is in bytes, hence the
  // halving to index 16-bit pixels.
  SDL_LockSurface(s);
  for (int y = 274; y < 290; ++y)  // the value line under "BiasTee:"
    for (int x = 20; x < 140; ++x) pixels.push_back(static_cast<const Uint16*>(s->pixels)[y * s->pitch / 2 + x]);
  SDL_UnlockSurface(s);
  return pixels;
}

TEST(BiasTeeMonitor, FollowsTheDcLoadFrameByFrame) {
  Scenario sc;
  ASSERT_TRUE(sc.booted()) << sc.console();
  systemGet()->biasTeeOn = 1;
  systemGet()->biasVoltage = 12;
  devhalSetPath(OBJECT_VSWR);
  // The monitor averages the last three frames: a few passes settle it.
  const auto settleOn = [&](const char* device) {
    ASSERT_TRUE(sim::board().setDevice(device));
    // Four passes are one more than the average holds, so no reading of the previous load remains.
    sc.passes(4);
  };
  settleOn("load dc=100");
  const int heavy = statusGet()->biasTeeMilliamps;
  const float volts = statusGet()->biasTeeVolts;
  // Taken while the 100 ohm load is still connected; the 200 ohm check asks the board again.
  const double portVolts = sim::board().biasTeeVolts();
  const std::vector<Uint16> heavyPanel = biasTeePanel();
  sc.png("biastee_100ohm");
  settleOn("load dc=200");
  const int light = statusGet()->biasTeeMilliamps;
  sc.png("biastee_200ohm");
  // Ohm's law of the simulated port, 12 V into 100 and 200 ohm; the board's
  // current sense reads 20 codes (about 6 mA) high.
  EXPECT_NEAR(volts, portVolts, 0.1);
  // At 12 V the loads draw about 120 and 60 mA; the tolerance of 8 leaves room for the 6 mA
  // offset.
  EXPECT_NEAR(heavy, 1000 * portVolts / 100, 8);
  EXPECT_NEAR(light, 1000 * sim::board().biasTeeVolts() / 200, 8);
  EXPECT_NE(biasTeePanel(), heavyPanel);
}

// Overload is the receiver clipping: a strong amplifier between the ports in
// the insertion-gain path, not a passive part or the reflection path.
TEST_F(RfPath, RfOverloadIsReportedAndLeavesThePath) {
  const struct {
    const char* device;
    int mode;
    bool overload;
  } cases[] = {
      {"antenna 860", OBJECT_VSWR, false},
      {"thru", OBJECT_ILOSS, false},
      {"amplifier 20 psat=30", OBJECT_IGAIN, false},
      {"amplifier 60 psat=40", OBJECT_IGAIN, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    ASSERT_TRUE(sim::board().setDevice(c.device));
    uiSetObject(c.mode);
    devhalSetPath(c.mode);
    cplx out;
    vswrMeasure(&out, 900e6);
    const std::uint32_t rf = sim::board().registerValue(0xF1600010u);
    // Cleared after the measurement, so that only a message from the refresh below can count.
    mqueueClear();
    testing::internal::CaptureStdout();
    devhalStatusRefresh();
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console.find("RF Input Power Overload!!!\n\r") != std::string::npos, c.overload) << console;
    const bool queued =
        mqueueCount() > 0 && std::string(mqueueAt(mqueueCount() - 1)->text) == "RF Input Power Overload!!!";
    EXPECT_EQ(queued, c.overload);
    EXPECT_EQ(sim::board().registerValue(0xF1600010u), rf);  // only reported
  }
}

// An argument of -1 steps to the next view, and diagnostic logging changes the steps: from VIEW_RL
// it leads to VIEW_BOTH instead of back to VIEW_VSWR. A valid view is selected directly, while 8
// and -2 leave the current one.
TEST_F(RfPath, ScaleTypeSelectsAndToggles) {
  const struct {
    bool diagnostic;
    int mode, view, argument, expected;
  } cases[] = {
      {false, OBJECT_VSWR, VIEW_VSWR, -1, VIEW_RL},     {false, OBJECT_VSWR, VIEW_RL, -1, VIEW_VSWR},
      {false, OBJECT_VSWR, VIEW_BOTH, -1, VIEW_VSWR},   {false, OBJECT_CABLE, VIEW_CABLE, -1, VIEW_CABLE},
      {true, OBJECT_VSWR, VIEW_RL, -1, VIEW_BOTH},      {true, OBJECT_VSWR, VIEW_PHASE, -1, VIEW_AMPL},
      {true, OBJECT_VSWR, VIEW_AMPL, -1, VIEW_VSWR},    {false, OBJECT_VSWR, VIEW_VSWR, VIEW_LOSS, VIEW_LOSS},
      {false, OBJECT_ILOSS, VIEW_LOSS, VIEW_GAIN, VIEW_GAIN}, {false, OBJECT_VSWR, VIEW_RL, 8, VIEW_RL},
      {false, OBJECT_VSWR, VIEW_RL, -2, VIEW_RL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " view " << c.view << " arg " << c.argument);
    vswrSetDiagnosticLogging(c.diagnostic);
    uiSetObject(c.mode);
    vswrGet()->view = c.view;
    EXPECT_EQ(vswrSetScaleType(c.argument), c.expected);
    EXPECT_EQ(vswrGet()->view, c.expected);
  }
  // Switched off again so that the flag does not carry over into later tests of the same process.
  vswrSetDiagnosticLogging(false);
}

// Level DAC of a frequency from a table of 100 + i^2 on the 25 MHz grid:
// straight lines between entries, except that 1925-2000 MHz continues the
// slope of the segment below. Expected values worked by hand from the table.
TEST_F(RfPath, DacInterpolatesTheLevelTable) {
  std::string table, source;
  for (int i = 0; i < DAC_TABLE_ENTRIES; ++i) table += std::to_string(100 + i * i) + "\n";
  // Each value carries its row and column, so a result shows which entry was used.
  for (int row = 0; row < DAC_SOURCE_ROWS; ++row)
    for (int i = 0; i < DAC_TABLE_ENTRIES; ++i) source += std::to_string(50000 + 100 * row + i) + " ";
  root.writeText("/korvale/dac_data.dat", table);
  root.writeText("/korvale/dac_origin_1dBm.dat", source);
  ASSERT_EQ(dacLoadTables(), 1);
  const struct {
    double mhz;
    int expected;
  } sweep[] = {
      {10.0, 100},      {25.0, 100},      {37.5, 100},      {62.5, 102},     {1925.0, 5876},
      {1950.0, 6029},   {1962.5, 6105},   {1999.0, 6332},   {2000.0, 6341},  {2012.5, 6420},
      {3987.5, 25222},  {4000.0, 25381},  {4100.0, 25381},
  };
  uiSetObject(OBJECT_VSWR);
  // Entry i belongs to 25 * (i + 1) MHz and fractions are cut off: 62.5 MHz lies halfway between
  // 101 and 104, giving 102. At 1962.5 MHz the value starts from entry 77 (6029) and adds half of
  // the 153 below it, giving 6105, where the segment's own slope would give 6106. Frequencies
  // beyond either end take the end entry.
  for (const auto& c : sweep) {
    SCOPED_TRACE(c.mhz);
    EXPECT_EQ(dacValueForFrequency(c.mhz * 1e6), c.expected);
  }
  // The source screen takes the row of its level: -25 dBm row 5, 3 dBm row 7.
  uiSetObject(OBJECT_RFSOURCE);
  const struct {
    int level, expected;
  } levels[] = {{-25, 50000 + 500 + 39}, {3, 50000 + 700 + 39}};
  // 1000 MHz is entry 1000 / 25 - 1 = 39, so the two levels differ only in their row.
  for (const auto& c : levels) {
    SCOPED_TRACE(c.level);
    systemGet()->rfSourceLevel = c.level;
    EXPECT_EQ(dacValueForFrequency(1000e6), c.expected);
  }
}

}  // namespace
