// Trace memory on the booted analyzer: capture through the trace menu, a
// stored trace drawn beside the live one, the capture rules, trace math on
// two captured slots, the legend and the recalled-trace view's Enter.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/fixture.h"
#include "display/font.h"
#include "menu/settings.h"

namespace {

std::string legend(int n) {
  char text[600] = {};
  traceLegendText(n, text, sizeof text);
  return text;
}

// Pixels of a colour slot in the plot area below the hold text.
int pixelsOf(int slot) {
  SDL_Surface* back = uiGetBuffer();
  int count = 0;
  for (int y = 90; y < 388; ++y)
    for (int x = 141; x < 640; ++x) count += uiGetPixel(back, x, y) == uiGetColor565(slot);
  return count;
}

// Row the chart plots a value at (direction 0) with the slot's scale.
int rowOf(const stTRACE& t, float v) {
  const int y = int(388 - (v - t.bottom) * (330.0f / t.range));
  return std::max(58, std::min(388, y));
}

void selectTrace(Scenario& s, int n) {
  s.key(KEY_SOFT0);  // 301: the trace-channel menu
  static const std::uint8_t keys[] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3};
  s.key(keys[n]);
  ASSERT_EQ(traceGetCurrent(), n);
  ASSERT_EQ(menuscCurrentMenuId(), 300);
}

TEST_F(Analysis, ACapturedTraceIsDrawnBesideTheLiveOneInItsOwnColour) {
  connect("cable 20 vf=0.88 loss=0.072 antenna 860 rl=20 bw=120");
  sweepAndHold();
  const std::vector<float> captured = shown();
  // Marker 1 switched on while T1 is current reads T1.
  ASSERT_EQ(markerOn(1), 1);
  markerGet(0)->point = 100;
  s.key(KEY_5);
  ASSERT_EQ(menuscCurrentMenuId(), 300);
  s.key(KEY_SOFT1);  // 302: capture into T1
  const stTRACE* t1 = traceGet(0);
  ASSERT_EQ(t1->state, TRACE_HOLDS_DATA);
  ASSERT_EQ(t1->points, int(captured.size()));
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), t1->data));
  EXPECT_EQ(legend(0), "T1:Current");
  EXPECT_EQ(legend(1), "T2: --");

  // T2 becomes current: the live trace is drawn in T2's colour, T1 from its store.
  selectTrace(s, 1);
  connect("load vswr=2.5");
  sweepAndHold();
  s.passes(1);
  SDL_Surface* back = uiGetBuffer();
  const std::uint32_t t1Colour = uiGetColor565(TRACE_FIRST_COLOUR);
  int onLine = 0, tested = 0;
  for (int k = 10; k < t1->points - 1; k += 25) {
    const int x = 140 + int(k * (500.0f / float(t1->points - 1)));
    const int y = rowOf(*t1, t1->data[k]);
    if (y < 92) continue;  // under the hold text
    ++tested;
    for (int dy = -2; dy <= 2; ++dy) {
      if (uiGetPixel(back, x, y + dy) == t1Colour) {
        ++onLine;
        break;
      }
    }
  }
  ASSERT_GE(tested, 8);
  EXPECT_GE(onLine, tested - 1);
  // Marker 1 reads the stored T1, marker 2 (on while T2 is current) the live trace.
  markerSelect(1);
  ASSERT_EQ(markerOn(1), 1);
  markerGet(1)->point = 100;
  const std::vector<float> live = shown();
  ASSERT_GT(std::fabs(live[100] - t1->data[100]), 0.1f);
  char text[64];
  std::snprintf(text, sizeof text, "M1: %.1fMHz/%.2f", xAt(100), t1->data[100]);
  EXPECT_EQ(cell(0), text);
  std::snprintf(text, sizeof text, "M2: %.1fMHz/%.2f", xAt(100), live[100]);
  EXPECT_EQ(cell(1), text);
  EXPECT_GT(pixelsOf(TRACE_FIRST_COLOUR + 1), 300);  // the live trace
  s.png("trace-stored-beside-live");

  // Captured in the VSWR view: not drawn in return loss, drawn again in VSWR.
  vswrSetScaleType(VIEW_RL);
  s.passes(1);
  EXPECT_EQ(pixelsOf(TRACE_FIRST_COLOUR), 0);
  vswrSetScaleType(VIEW_VSWR);
  s.passes(1);
  EXPECT_GT(pixelsOf(TRACE_FIRST_COLOUR), 300);

  // Hidden (304) it is not drawn either.
  selectTrace(s, 0);
  s.key(KEY_SOFT2);
  EXPECT_EQ(t1->shown, 0);
  selectTrace(s, 1);
  s.passes(1);
  EXPECT_EQ(pixelsOf(TRACE_FIRST_COLOUR), 0);
}

TEST_F(Analysis, CaptureTakesOnlyAShownEmptySlotUnlessOneWasAssigned) {
  const int n = vswrGet()->points;
  std::vector<float> data(std::size_t(n), 1.5f);
  for (int t = 0; t < TRACE_CHANNELS; ++t) {
    ASSERT_EQ(traceSelect(t), 1);
    traceShow(1);
    traceCatch(1, nullptr, data.data(), n, 3, 1, 0);
  }
  ASSERT_EQ(traceCountValid(), 4);
  sweepAndHold();
  EXPECT_EQ(traceCapture(), 0);
  for (int t = 0; t < TRACE_CHANNELS; ++t) EXPECT_EQ(traceGet(t)->data[5], 1.5f) << t;

  // One emptied and shown: it is chosen and keeps being the target.
  traceClearSlot(2);
  traceSelect(2);
  traceShow(1);
  EXPECT_EQ(traceCapture(), 1);
  EXPECT_EQ(traceGetCaptureTarget(), 2);
  EXPECT_EQ(traceGet(2)->data[5], shown()[5]);
  // More than a slot holds is ignored.
  std::vector<float> tooMany(TRACE_MAX_POINTS + 1, 9.0f);
  traceCatch(1, nullptr, tooMany.data(), TRACE_MAX_POINTS + 1, 10, 0, 0);
  EXPECT_EQ(traceGet(2)->data[5], shown()[5]);
  // Only T1-T4 can be current.
  for (int bad : {-1, 4, 5, 100}) EXPECT_EQ(traceSelect(bad), 0) << bad;
  EXPECT_EQ(traceGetCurrent(), 2);
  // Clear all (305) resets to T1 as current and shown capture target.
  s.key(KEY_5);
  s.key(KEY_SOFT4);
  EXPECT_EQ(traceCountValid(), 0);
  EXPECT_EQ(traceGetCurrent(), 0);
  EXPECT_EQ(traceGetCaptureTarget(), 0);
  EXPECT_EQ(traceGet(0)->shown, 1);
  // A factory reset empties the trace memory and switches the markers off.
  traceCatch(1, nullptr, data.data(), n, 3, 1, 0);
  markerOn(1);
  ASSERT_EQ(traceCountValid(), 1);
  systemFactoryReset();
  EXPECT_EQ(traceCountValid(), 0);
  EXPECT_EQ(markerIsOn(), 0);
}

TEST_F(Analysis, TraceMathGivesTheDifferenceAndSumOfTwoCapturedTransmissions) {
  uiSetObject(OBJECT_ILOSS);
  connect("attenuator 10 port2");
  sweepAndHold();
  s.key(KEY_5);
  s.key(KEY_SOFT0);  // 301: two-port channel menu
  ASSERT_EQ(menuscCurrentMenuId(), 380);
  s.key(KEY_SOFT0);  // 381: T1
  s.key(KEY_SOFT1);  // capture
  selectTrace(s, 1);
  connect("attenuator 3 port2");
  sweepAndHold();
  s.key(KEY_SOFT1);  // capture into T2
  for (int n : {2, 3}) {
    selectTrace(s, n);
    // Capture is inert for the computed traces.
    EXPECT_EQ(menuscGetCurrent()->items[1]->id, 0);
    s.key(KEY_SOFT2);  // 304: show
    ASSERT_EQ(traceGet(n)->shown, 1);
  }
  s.key(KEY_SOFT5);  // 306: trace math
  const stTRACE *t1 = traceGet(0), *t2 = traceGet(1), *t3 = traceGet(2), *t4 = traceGet(3);
  ASSERT_EQ(t3->state, TRACE_HOLDS_DATA);
  ASSERT_EQ(t3->points, t1->points);
  double mean = 0;
  for (int k = 0; k < t1->points; ++k) {
    EXPECT_NEAR(t3->data[k], t2->data[k] - t1->data[k], 0.01) << k;
    EXPECT_NEAR(t4->data[k], t2->data[k] + t1->data[k], 0.01) << k;
    mean += t3->data[k];
  }
  // The two attenuators differ by 7 dB.
  EXPECT_NEAR(mean / t1->points, 7.0, 0.5);
  EXPECT_EQ(legend(2), "T3: T2 - T1");
  EXPECT_EQ(legend(3), "T4: T2 + T1");
  s.passes(1);
  s.png("trace-math");

  // Different point counts: no math.
  std::vector<float> data(401, 0.0f);
  selectTrace(s, 0);
  traceCatch(1, nullptr, data.data(), 201, 0, -10, 0);
  selectTrace(s, 1);
  traceCatch(1, nullptr, data.data(), 401, 0, -10, 0);
  EXPECT_EQ(traceMath(), 0);
  uiSetObject(OBJECT_VSWR);
}

// The amplitude view keeps its test level's running maximum and minimum; one
// capture stores both, each with its marker.
TEST_F(Analysis, AmplitudeViewCapturesItsMaximumIntoT1AndItsMinimumIntoT2) {
  ASSERT_EQ(vswrSetScaleType(VIEW_AMPL), VIEW_AMPL);
  ASSERT_EQ(traceCapture(), 1);  // switches the running arrays on
  sweepAndHold();
  sweepAndHold();
  ASSERT_EQ(traceCapture(), 1);
  const int n = vswrGet()->points;
  const stTRACE& t1 = *traceGet(0);
  const stTRACE& t2 = *traceGet(1);
  ASSERT_EQ(t1.points, n);
  ASSERT_EQ(t2.points, n);
  EXPECT_TRUE(std::equal(t1.data, t1.data + n, vswrAmplitudeMax()));
  EXPECT_TRUE(std::equal(t2.data, t2.data + n, vswrAmplitudeMin()));
  // A real envelope of the swept level, not the start values.
  for (int k = 0; k < n; k += 50) {
    EXPECT_GE(t1.data[k], t2.data[k]) << k;
    EXPECT_LT(t2.data[k], VSWR_HOLD_MIN_START) << k;
    EXPECT_GT(t1.data[k], VSWR_HOLD_MAX_START) << k;
  }
  EXPECT_EQ(t1.view, VIEW_AMPL);
  EXPECT_EQ(t1.top, vswrGet()->scale[VIEW_AMPL].top);
  EXPECT_EQ(traceGetCurrent(), 0);
  EXPECT_EQ(markerGetCurrent(), 0);
  for (int m : {0, 1}) {
    EXPECT_EQ(markerGetSlot(m), m) << m;
    EXPECT_TRUE(markerGet(m)->on) << m;
  }
}

TEST_F(Analysis, LegendCutsLongLabelsAndEnterLeavesTheRecallView) {
  stTRACE* t = traceGetMutable(0);
  const std::vector<float> data(11, 1.0f);
  traceCatch(1, nullptr, data.data(), 11, 2, 1, 0);
  std::snprintf(t->label, sizeof t->label, "%s", std::string(40, 'W').c_str());
  const std::string line = legend(0);
  ASSERT_GE(line.size(), 4u);
  EXPECT_EQ(line.substr(line.size() - 3), "...");
  EXPECT_LE(fontTextWidth(12, line.c_str(), -1), 110);
  EXPECT_EQ(line.substr(0, 4), "T1:W");

  char label[TRACE_LABEL] = {};
  traceLabelFromPath("/korvale/save/trace/site 7.tra", label, sizeof label);
  EXPECT_STREQ(label, "site 7.tra");
  const std::string longName(700, 'a');
  traceLabelFromPath(longName.c_str(), label, sizeof label);
  EXPECT_EQ(std::string(label).size(), std::size_t(TRACE_LABEL - 1));

  statusGet()->recallView = 1;
  s.passes(1);
  s.key(KEY_ENTER);
  EXPECT_EQ(statusGet()->recallView, 0u);
}

}  // namespace
