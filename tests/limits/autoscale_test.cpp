// Autoscale: the table of each mode and view on fixed data, including flat
// traces and traces without a valid value, and at the keys over measured
// traces, where the scale must bracket the data on screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "analysis/autoscale.h"
#include "dtf/dtf.h"
#include "limits_support.h"
#include "measure/survey.h"
#include "sim/instrument.h"

namespace {

using namespace limits;

class Autoscale : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  void TearDown() override { vswrSetDiagnosticLogging(false); }
  Scenario s;
};

stSCALE scaleOf(int mode, int view) {
  if (mode == OBJECT_DTF) {
    auto lock = dtfLock();
    return view == DTF_DISPLAY_VSWR ? dtfGet()->vswrScale : dtfGet()->rlScale;
  }
  const int index = mode == OBJECT_CABLE ? VIEW_CABLE : mode == OBJECT_ILOSS ? VIEW_LOSS
                    : mode == OBJECT_IGAIN ? VIEW_GAIN : view == VIEW_CABLE ? VIEW_RL : view;
  return vswrGet()->scale[index];
}

TEST_F(Autoscale, TableOfModesAndViews) {
  // With diagnostic logging on the arguments choose the scale and the data.
  vswrSetDiagnosticLogging(true);
  struct Case {
    int mode, view;
    std::vector<float> data;
    float top, bottom;
  };
  const Case cases[] = {
      {OBJECT_VSWR, VIEW_VSWR, {1.05f, 1.2f, 1.35f}, 2, 1},
      {OBJECT_VSWR, VIEW_VSWR, {1.0f, 1.0f, 1.0f}, 2, 1},       // flat
      {OBJECT_VSWR, VIEW_VSWR, {1.8f, 3.9f}, 5, 1},
      {OBJECT_VSWR, VIEW_VSWR, {70, 80}, 65, 68},                // clipped: refused below
      {OBJECT_VSWR, VIEW_RL, {3.7f, 41.2f}, 43, 1},
      {OBJECT_VSWR, VIEW_RL, {20, 20}, 22, 18},                  // flat
      {OBJECT_VSWR, VIEW_PHASE, {10, 350}, 350.5f, 9.5f},
      {OBJECT_VSWR, VIEW_AMPL, {0.2f, 900}, 900.5f, 1},
      {OBJECT_DTF, DTF_DISPLAY_VSWR, {1.1f, 2.5f}, 3, 1},
      {OBJECT_DTF, DTF_DISPLAY_RL, {12.5f, 58.9f}, 60, 10},
      {OBJECT_CABLE, VIEW_CABLE, {0.4f, 2.7f}, 4, 0},
      {OBJECT_ILOSS, VIEW_LOSS, {-120, -3.5f}, -1, -100},
      {OBJECT_IGAIN, VIEW_GAIN, {12.2f, 12.2f}, 14, 10},         // flat
  };
  for (const Case& c : cases) {
    const stSCALE before = scaleOf(c.mode, c.view);
    const int done = autoscaleEnable(c.mode, c.view, int(c.data.size()), c.data.data());
    const stSCALE after = scaleOf(c.mode, c.view);
    if (c.top <= c.bottom) {
      // No height left: the scale stays as it was.
      EXPECT_EQ(done, 0);
      EXPECT_FLOAT_EQ(after.top, before.top);
      continue;
    }
    EXPECT_EQ(done, 1) << c.mode << "/" << c.view;
    EXPECT_FLOAT_EQ(after.top, c.top) << c.mode << "/" << c.view;
    EXPECT_FLOAT_EQ(after.bottom, c.bottom) << c.mode << "/" << c.view;
    EXPECT_FLOAT_EQ(after.range, c.top - c.bottom) << c.mode << "/" << c.view;
  }
  EXPECT_EQ(autoscaleEnable(OBJECT_POWER, 0, 2, cases[0].data.data()), 0);
}

TEST_F(Autoscale, ValuesThatAreNotPoints) {
  const float data[] = {-2e7f, 3.0f, -3e7f, 3.0f, 1.5f};
  const stEXTREMES e = autoscaleExtremes(data, 5);
  EXPECT_EQ(e.maxIndex, 1);  // the first of two equal maxima
  EXPECT_EQ(e.minIndex, 4);
  const float none[] = {-2e7f, -3e7f};
  const stEXTREMES n = autoscaleExtremes(none, 2);
  EXPECT_EQ(n.maxIndex, 0);
  EXPECT_EQ(n.minIndex, 0);
  // Such a trace leaves every scale as it was.
  vswrSetDiagnosticLogging(true);
  const stSCALE before = vswrGet()->scale[VIEW_LOSS];
  EXPECT_EQ(autoscaleEnable(OBJECT_ILOSS, VIEW_LOSS, 2, none), 0);
  EXPECT_FLOAT_EQ(vswrGet()->scale[VIEW_LOSS].bottom, before.bottom);
}

// The key "." scales the view on screen so that its trace lies inside.
TEST_F(Autoscale, KeyBracketsTheTraceInEveryView) {
  struct Step {
    const char* device;
    std::uint8_t modeKey;
    int item;  // menu item that picks the mode, 0 none
    bool toggleView;
  };
  const Step steps[] = {
      {"load vswr=2.5", KEY_MODE_VSWR, 0, false},
      {"antenna 860 rl=15 bw=80", KEY_MODE_VSWR, 0, true},  // return loss
      {"cable 30 loss=0.1 open", KEY_MODE_CABLE, 17001, false},
      {"filter centre=860 bw=30 port2", KEY_MODE_CABLE, 17003, false},
  };
  for (const Step& st : steps) {
    ASSERT_TRUE(sim::board().setDevice(st.device));
    s.key(st.modeKey);
    if (st.item) press(s, st.item);
    if (st.toggleView) s.key(KEY_0);
    sweep(s);
    s.key(KEY_DOT);
    int count = 0;
    float top = 0, bottom = 0;
    const float* data = globalGetSurveyInfo(&count, &top, &bottom, nullptr);
    const auto [lo, hi] = std::minmax_element(data, data + count);
    EXPECT_LE(bottom, *lo) << st.device;
    EXPECT_GE(top, *hi) << st.device;
    // Tight: at most the rounding and the margins around the data.
    EXPECT_LE((top - bottom) - (*hi - *lo), 6.0f) << st.device;
    s.passes(2);
    s.png(std::string("limits-autoscale-") + char('0' + (&st - steps)));
  }
  // DTF: the distance trace.
  ASSERT_TRUE(sim::board().setDevice("cable 30 vf=0.88 loss=0.05 fault=20:0.1 load"));
  s.key(KEY_MODE_DTF);
  const unsigned target = dtfCompletedSweeps() + 1;
  for (int i = 0; i < 3000 && dtfCompletedSweeps() < target; ++i) s.passes();
  s.key(KEY_DOT);
  int count = 0;
  float top = 0, bottom = 0;
  const float* data = globalGetSurveyInfo(&count, &top, &bottom, nullptr);
  const auto [lo, hi] = std::minmax_element(data, data + count);
  EXPECT_LE(bottom, *lo);
  EXPECT_GE(top, *hi);
  s.passes(2);
  s.png("limits-autoscale-dtf");
}

}  // namespace
