// The power meter and the RF source on the booted analyzer, driven by the
// keys: the instrument's own source through a device between the ports into
// a simulated sensor on either link, the offsets, a pulled sensor, a sensor
// whose calibration download is damaged, and the source's level rule.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>

#include "core/global.h"
#include "display/ui.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "menuact/menuact_support.h"
#include "power/powermeter.h"
#include "power/rfsource.h"
#include "services/msgqueue.h"
#include "services/errorscript.h"
#include "sim/instrument.h"
#include "sim/powersensor.h"
#include "sim/sourcemodel.h"
#include "support/scenario.h"

namespace {

constexpr std::uint8_t kSoftKeys[6] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4, KEY_SOFT5};
constexpr int kTextConnectSensor = 430;

using Config = sim::SensorConfig;

Config sensor(Config::Kind kind, Config::Link link) {
  Config c;
  c.kind = kind;
  c.link = link;
  return c;
}

class PowerScenario : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(s.booted()) << s.console();
  }
  void TearDown() override { sim::powerSensor().unplug(); }

  // Soft key of an item in the current menu, pressed; the dialogs' keys queued after it.
  void press(int menuId, int itemId, const std::string& typed = "") {
    ASSERT_EQ(menuscCurrentMenuId(), menuId);
    const int k = softKeyOf(menuId, itemId);
    ASSERT_GE(k, 0) << itemId;
    s.queueKey(kSoftKeys[k]);
    if (!typed.empty()) {
      s.queueText(typed);
      s.queueKey(KEY_ENTER);
    }
    s.passes(2);
  }
  void sourceAt(const std::string& mhz, const std::string& dbm) {
    s.key(KEY_MODE_POWER);
    press(18000, 18002);
    ASSERT_EQ(uiGetObject(), OBJECT_RFSOURCE);
    press(18100, 18101, mhz);
    press(18100, 18102, dbm);
  }
  void enterPowerMeter() {
    s.key(KEY_MODE_POWER);
    press(18000, 18001);
    ASSERT_EQ(uiGetObject(), OBJECT_POWER);
  }
  // Passes until the condition holds or the time is up. A download and two
  // readings take seconds; the limit is for a busy machine under the
  // sanitizers, where the sensor's thread and the analyzer's wait their turns.
  bool until(const std::function<bool()>& done, int seconds = 240) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) s.passes(1);
    return done();
  }
  bool freshReading() {
    const unsigned before = sim::powerSensor().answered();
    return until([&] { return pmHasValue() && sim::powerSensor().answered() >= before + 2; });
  }
  Scenario s;
};

// 0 dBm from the source at 1000 MHz through a 20 dB attenuator.
TEST_F(PowerScenario, SourceThroughAnAttenuatorReadsMinus20DbmOnBothSensorKindsAndLinks) {
  ASSERT_TRUE(sim::board().setDevice("attenuator 20 port2"));
  sourceAt("1000", "0");
  struct Case {
    const char* what;
    Config config;
  };
  Config legacyUsb = sensor(Config::Kind::Legacy, Config::Link::Usb);
  Config legacyPeak = sensor(Config::Kind::Legacy, Config::Link::Serial);
  legacyPeak.peakDetector = true;
  const Case cases[] = {{"reporting sensor on the serial port", sensor(Config::Kind::Reporting, Config::Link::Serial)},
                        {"legacy average sensor on USB", legacyUsb},
                        {"legacy peak sensor on the serial port", legacyPeak}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::powerSensor().plug(c.config);
    enterPowerMeter();
    ASSERT_TRUE(freshReading()) << s.console().substr(s.console().size() > 3000 ? s.console().size() - 3000 : 0);
    EXPECT_NEAR(pmGet()->power, -20.0, 0.5);
    EXPECT_FALSE(pmNoSensor());
    // In watts: 10 uW.
    const std::string watts = pmWattText(pmGet()->power, true);
    ASSERT_NE(watts.find("uW"), std::string::npos) << watts;
    EXPECT_NEAR(std::stod(watts.substr(watts.find(':') + 1)), 10.0, 1.2);
    if (c.config.kind == Config::Kind::Reporting) {
      EXPECT_EQ(pmGet()->model, 11);
      EXPECT_EQ(pmSerial(), 1234);
      s.passes(2);
      s.png("power-meter-gauge");
    } else {
      EXPECT_EQ(pmGet()->model, 0);
      EXPECT_EQ(pmGet()->kind, c.config.peakDetector ? PM_KIND_PEAK : PM_KIND_AVERAGE);
      EXPECT_EQ(pmGet()->calLoaded, 1);
      EXPECT_NE(s.console().find("hul!\r"), std::string::npos);
    }
  }
}

// The legacy sensor's zero offset comes with its 'Z' reply; the external
// offset is typed into the display menu. Both add to the reading.
TEST_F(PowerScenario, ZeroAndExternalOffsetsShiftTheLegacyReading) {
  ASSERT_TRUE(sim::board().setDevice("attenuator 20 port2"));
  sourceAt("1000", "0");
  Config c = sensor(Config::Kind::Legacy, Config::Link::Serial);
  c.peakDetector = true;
  c.zeroRaw = 150;  // the sensor's detector sits 1.5 dB low; its zero offset puts it back
  sim::powerSensor().plug(c);
  enterPowerMeter();
  ASSERT_TRUE(freshReading());
  EXPECT_FLOAT_EQ(pmGet()->zeroOffset, 1.5f);
  EXPECT_NEAR(pmGet()->power, -20.0, 0.5);
  press(4000, 4007);
  press(4100, 4105, "10");
  EXPECT_FLOAT_EQ(pmGet()->extOffset, 10.0f);
  EXPECT_EQ(valueText(4105), "10.00dB");
  ASSERT_TRUE(freshReading());
  EXPECT_NEAR(pmGet()->power, -10.0, 0.5);
}

// The USB sensor pulled while measuring: the guide and its message.
TEST_F(PowerScenario, PullingTheUsbSensorShowsTheGuide) {
  Config c = sensor(Config::Kind::Reporting, Config::Link::Usb);
  c.externalDbm = 5.0;
  sim::powerSensor().plug(c);
  enterPowerMeter();
  ASSERT_TRUE(freshReading());
  EXPECT_NEAR(pmGet()->power, 5.0, 0.01);
  const unsigned added = mqueueAdded();
  sim::powerSensor().unplug();
  ASSERT_TRUE(until([] { return pmNoSensor(); }, 10));
  s.passes(2);
  ASSERT_GT(mqueueAdded(), added);
  EXPECT_STREQ(mqueueAt(mqueueCount() - 1)->text, errscGetText(kTextConnectSensor));
  s.png("power-meter-guide");
  // Plugged in again, it is found and read.
  sim::powerSensor().plug(c);
  ASSERT_TRUE(freshReading());
  EXPECT_FALSE(pmNoSensor());
}

TEST_F(PowerScenario, DamagedCalibrationDownloadsAreRefusedWithoutACrash) {
  for (Config::CalFault fault : {Config::CalFault::Oversized, Config::CalFault::Garbled}) {
    Config c = sensor(Config::Kind::Legacy, Config::Link::Serial);
    c.calFault = fault;
    sim::powerSensor().plug(c);
    enterPowerMeter();
    ASSERT_TRUE(until([] { return pmGet()->failure == 1; }));
    EXPECT_EQ(pmGet()->calLoaded, 0);
    EXPECT_FALSE(pmHasValue());
    s.passes(8);  // the failure picture after more than five failed passes
    EXPECT_TRUE(s.booted());
  }
  EXPECT_NE(s.console().find("cal size refused 65520"), std::string::npos);
  EXPECT_NE(s.console().find("sensor calibration refused"), std::string::npos);
}

// 2500 MHz at 8 dBm, then 3500 MHz: 8 dBm is no longer allowed and becomes 5;
// the board is tuned to 3500 MHz with the DAC code of 5 dBm there.
TEST_F(PowerScenario, SourceLevelFollowsANewFrequency) {
  sourceAt("2500", "8");
  EXPECT_EQ(systemGet()->rfSourceLevel, 8);
  press(18100, 18102, "7");
  EXPECT_EQ(systemGet()->rfSourceLevel, 7) << "7 dBm is allowed at 2500 MHz";
  press(18100, 18101, "3500");
  EXPECT_EQ(systemGet()->rfSourceLevel, 5);
  EXPECT_FLOAT_EQ(systemGet()->rfSourceFrequency, 3500.0f);
  EXPECT_EQ(valueText(18101), "3500.00MHz");
  EXPECT_EQ(valueText(18102), "5dBm");
  const sim::TunedFrequencies tuned = sim::board().tuned();
  EXPECT_NEAR(tuned.rfHz, 3500e6, 1e3);
  EXPECT_NEAR(tuned.ifHz, 1e6, 1e3);
  const std::uint16_t dac = sim::board().tuning().sourceDac;
  EXPECT_EQ(dac, std::uint16_t(dacValueForFrequency(3500e6)));
  EXPECT_NEAR(sourcemodel::levelDbm(3500, dac, sim::board().path().att1), 5.0, 0.3);
  // 7 dBm is refused at 3500 MHz with the range 0..5 in red.
  press(18100, 18102, "7");
  EXPECT_EQ(systemGet()->rfSourceLevel, 5);
  ASSERT_GT(mqueueCount(), 0);
  EXPECT_NE(std::string(mqueueAt(mqueueCount() - 1)->text).find("{ 0 <= Power <= 5 or Power = -25 }"),
            std::string::npos);
  // -25 dBm: the first attenuator on.
  press(18100, 18102, "-25");
  EXPECT_EQ(systemGet()->rfSourceLevel, -25);
  EXPECT_TRUE(sim::board().path().att1);
  EXPECT_NEAR(sourcemodel::levelDbm(3500, sim::board().tuning().sourceDac, true), -25.0, 0.3);
  press(18100, 18102, "3");
  s.passes(2);
  s.png("rf-source-screen");
}

}  // namespace
