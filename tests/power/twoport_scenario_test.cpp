// The two-port modes on the booted analyzer, calibrated with the calibration
// key as a technician does it (open, short, load, the two-port loads step,
// thru), then reading what is connected between the ports.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "core/global.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/keypad.h"
#include "menu/menuscript.h"
#include "menuact/menuact_support.h"
#include "sim/instrument.h"
#include "support/scenario.h"

namespace {

constexpr int kSelectGain = 17002, kSelectLoss = 17003;
constexpr int kLimitMenu = 920, kAttenuatorItem = 927;

class TwoPortScenario : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }

  void enter(int item) {
    s.key(KEY_MODE_CABLE);
    ASSERT_EQ(menuscCurrentMenuId(), 17000);
    s.key(item == kSelectGain ? KEY_SOFT1 : KEY_SOFT2);
  }

  // The calibration key's sequence; a finger connects each standard and
  // presses the measure key when the sweep before it is done.
  void calibrate(int set) {
    ASSERT_TRUE(sim::board().setDevice("open"));
    std::atomic<bool> done{false};
    std::thread finger([&done] {
      auto waitFor = [](int standard) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (vswrGet()->standardDone[standard] == 0 && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));

      };
      for (int st : {STD_OPEN, STD_SHORT, STD_LOAD}) vswrGet()->standardDone[st] = 0;
      sim::board().pushKey(KEY_CAL);
      sim::board().pushKey(KEY_SOFT0);
      waitFor(STD_OPEN);
      sim::board().setDevice("short");
      sim::board().pushKey(KEY_SOFT0);
      waitFor(STD_SHORT);
      sim::board().setDevice("load");
      sim::board().pushKey(KEY_SOFT0);
      waitFor(STD_LOAD);
      sim::board().pushKey(KEY_SOFT0);  // the two-port loads step measures nothing
      sim::board().setDevice("thru port2");
      sim::board().pushKey(KEY_SOFT0);
      done = true;
    });
    // The pass that reads the calibration key runs the whole sequence.
    while (!done || sim::board().pendingKeys() > 0) s.passes(1);
    finger.join();
    EXPECT_EQ(vswrGet()->calValid[set], 1) << s.console().substr(s.console().size() - 2000);
  }

  // Two whole sweeps with what is connected now.
  void sweep() {
    for (int wraps = 0; wraps < 3;) {
      const int before = vswrGet()->currentPoint;
      s.passes(1);
      if (vswrGet()->currentPoint < before) ++wraps;
    }
  }

  void expectAll(float db, float tolerance) {
    const stVSWR* v = vswrGet();
    for (int i = 0; i < v->points; i += 7) EXPECT_NEAR(v->returnLoss[i], db, tolerance) << "point " << i;
  }
  Scenario s;
};

TEST_F(TwoPortScenario, InsertionGainReadsAnAmplifierAndFollowsTheAttenuatorSetting) {
  enter(kSelectGain);
  ASSERT_EQ(uiGetObject(), OBJECT_IGAIN);
  calibrate(CAL_SET_GAIN);
  EXPECT_EQ(vswrCalState(), CAL_STATE_ON);
  ASSERT_TRUE(sim::board().setDevice("amplifier 30 psat=40 port2"));
  const std::size_t mark = s.console().size();
  sweep();
  expectAll(30.0f, 0.3f);
  // The per-point switching of the correction stays off the console.
  EXPECT_EQ(s.console().find("2PORT OFF", mark), std::string::npos);
  ASSERT_TRUE(sim::board().setDevice("filter 860 bw=30 order=5 port2"));
  sweep();
  s.png("insertion-gain-bandpass");
  // ATT2 switched after the calibration: the calibration shows off; back: on.
  activate(kLimitMenu, kAttenuatorItem);
  EXPECT_EQ(statusGet()->att2Setting, 1);
  EXPECT_EQ(vswrCalState(), CAL_STATE_OFF);
  activate(kLimitMenu, kAttenuatorItem);
  EXPECT_EQ(statusGet()->att2Setting, 0);
  EXPECT_EQ(vswrCalState(), CAL_STATE_ON);
}

TEST_F(TwoPortScenario, InsertionLossReadsAnAttenuator) {
  enter(kSelectLoss);
  ASSERT_EQ(uiGetObject(), OBJECT_ILOSS);
  calibrate(CAL_SET_LOSS);
  ASSERT_TRUE(sim::board().setDevice("attenuator 20 port2"));
  sweep();
  expectAll(-20.0f, 0.3f);
}

}  // namespace
