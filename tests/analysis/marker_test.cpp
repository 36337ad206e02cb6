// Markers on the booted analyzer: searches against the simulator's physics,
// readouts and delta markers in every view, DTF, touch, and the edge rules
// of positioning and of restoring markers from a trace header.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/fixture.h"

namespace {

std::string format(const char* pattern, double x, double v) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, x, v);
  return text;
}

// Opens the marker menu with its hard key and switches marker 1 on there.
void markerOneOn(Scenario& s) {
  s.key(KEY_4);
  ASSERT_EQ(menuscCurrentMenuId(), 400);
  if (!markerIsOn()) s.key(KEY_SOFT1);  // 402 on/off
  ASSERT_EQ(markerIsOn(), 1);
}

TEST_F(Analysis, ValleyAndPeakSearchFindTheAntennaResonanceAndReadTheTrace) {
  connect("cable 20 vf=0.88 loss=0.072 antenna 860 rl=20 bw=120");
  sweepAndHold();
  ASSERT_EQ(globalGetScaleType(), VIEW_VSWR);
  // The physics: the point of the smallest reflection of the sweep's grid.
  int best = 0;
  for (int k = 1; k < vswrGet()->points; ++k)
    if (std::abs(gammaAt(pointHz(k))) < std::abs(gammaAt(pointHz(best)))) best = k;
  ASSERT_NEAR(pointHz(best) / 1e6, 860.0, stepMHz());

  markerOneOn(s);
  s.key(KEY_6);  // runs the peak search and opens menu 500
  ASSERT_EQ(menuscCurrentMenuId(), 500);
  const std::vector<float> vswr = shown();
  EXPECT_EQ(markerGetPoint(0), int(std::max_element(vswr.begin(), vswr.end()) - vswr.begin()));
  s.key(KEY_SOFT3);  // 504 valley
  const int point = markerGetPoint(0);
  EXPECT_LE(std::abs(point - best), 1) << point << " vs " << best;
  // The readout is the trace's value there, and the physics' VSWR.
  const double rho = std::abs(gammaAt(pointHz(point)));
  EXPECT_NEAR(vswr[point], (1 + rho) / (1 - rho), 0.05 * (1 + rho) / (1 - rho));
  EXPECT_EQ(cell(0), format("M1: %.1fMHz/%.2f", xAt(point), vswr[point]));

  // Return loss is drawn downwards: "Valley" is the bottom of the chart, the resonance again.
  vswrSetScaleType(VIEW_RL);
  s.passes(1);
  s.key(KEY_SOFT3);  // 504 valley
  EXPECT_LE(std::abs(markerGetPoint(0) - best), 1);
  const std::vector<float> rl = shown();
  EXPECT_NEAR(rl[markerGetPoint(0)], -20 * std::log10(std::abs(gammaAt(pointHz(markerGetPoint(0))))), 1.0);
  EXPECT_EQ(cell(0), format("M1: %.1fMHz/%.2fdB", xAt(markerGetPoint(0)), rl[markerGetPoint(0)]));
}

// A 30 m cable open at its end with a discontinuity at 10 m: two echoes make
// a ripple whose maxima the next-peak keys visit one after another.
TEST_F(Analysis, NextPeakKeysWalkTheRippleOfAnOpenCableInOrder) {
  connect("cable 30 vf=0.88 loss=0.05 fault=10:0.3 open");
  ASSERT_NE(vswrSetStartFREQ(800), 0);
  ASSERT_NE(vswrSetStopFREQ(900), 0);
  sweepAndHold();
  const std::vector<float> vswr = shown();
  const int n = int(vswr.size());
  // Local maxima of the physics on the same grid.
  std::vector<double> rho(std::size_t(n), 0.0);
  for (int k = 0; k < n; ++k) rho[std::size_t(k)] = std::abs(gammaAt(pointHz(k)));
  std::vector<int> physics;
  for (int k = 1; k + 1 < n; ++k)
    if (rho[std::size_t(k)] > rho[std::size_t(k - 1)] && rho[std::size_t(k)] > rho[std::size_t(k + 1)]) physics.push_back(k);
  ASSERT_GE(physics.size(), 5u);

  markerOneOn(s);
  s.key(KEY_6);
  s.key(KEY_SOFT3);  // valley first, then walk from the start
  markerGet(0)->point = 0;
  std::vector<int> walked;
  for (int i = 0; i < 100; ++i) {
    const int before = markerGetPoint(0);
    s.key(KEY_SOFT0);  // 501 next peak right
    if (markerGetPoint(0) == before) break;
    walked.push_back(markerGetPoint(0));
  }
  ASSERT_EQ(walked.size(), physics.size());
  for (std::size_t i = 0; i < walked.size(); ++i) EXPECT_LE(std::abs(walked[i] - physics[i]), 1) << i;
  // And back to the left, in reverse order; at the first maximum nothing is left.
  for (std::size_t i = walked.size() - 1; i > 0; --i) {
    s.key(KEY_SOFT1);  // 502 next peak left
    EXPECT_EQ(markerGetPoint(0), walked[i - 1]);
  }
  const int first = markerGetPoint(0);
  EXPECT_EQ(markerNextPeakLeft(vswr.data(), 0), 0);
  EXPECT_EQ(markerGetPoint(0), first);
}

struct DeltaCase {
  int object, view;  // view: the sweep's view, or the DTF display
  bool feet;
  const char* cell;  // pattern of the delta cell: x difference, value difference
};

TEST_F(Analysis, DeltaMarkerReadsTheDifferenceOfTheTwoPointsInEveryView) {
  connect("cable 20 vf=0.88 loss=0.072 fault=8:0.2 antenna 860 rl=20 bw=120");
  const DeltaCase cases[] = {
      {OBJECT_VSWR, VIEW_VSWR, false, "D1: %.1fMHz/%.2f"},
      {OBJECT_VSWR, VIEW_RL, false, "D1: %.1fMHz/%.2fdB"},
      {OBJECT_CABLE, VIEW_CABLE, false, "D1: %.1fMHz/%.2fdB"},
      {OBJECT_IGAIN, VIEW_GAIN, false, "D1: %.1fMHz/%.2fdB"},
      {OBJECT_ILOSS, VIEW_LOSS, false, "D1: %.1fMHz/%.2fdB"},
      {OBJECT_DTF, DTF_DISPLAY_VSWR, false, "D1: %.1fM/%.2f"},
      {OBJECT_DTF, DTF_DISPLAY_RL, false, "D1: %.1fM/%.2fdB"},
      {OBJECT_DTF, DTF_DISPLAY_RL, true, "D1: %.1fft/%.2fdB"},
  };
  constexpr int kFrom = 120, kSteps = 37;
  for (const DeltaCase& c : cases) {
    SCOPED_TRACE(c.cell);
    uiSetObject(c.object);
    if (c.object == OBJECT_VSWR) vswrSetScaleType(c.view);
    if (c.object == OBJECT_DTF) {
      dtfGet()->nDisplay = c.view;
      dtfGet()->nUnit = c.feet ? DTF_UNIT_FEET : DTF_UNIT_METRE;
    }
    sweepAndHold();
    markerOneOn(s);
    markerGet(0)->point = kFrom;
    if (!markerIsDelta(0)) s.key(KEY_SOFT2);  // 403 delta on
    ASSERT_EQ(markerIsDelta(0), 1);
    s.dial(true, kSteps);
    ASSERT_EQ(markerGetPoint(0), kFrom + kSteps);
    const std::vector<float> data = shown();
    const float step = c.object == OBJECT_DTF ? dtfGet()->fStopDistance / 500.0f : stepF();
    const float dx = float(kSteps) * step * (c.feet ? 3.28f : 1.0f);
    EXPECT_EQ(cell(0), format(c.cell, dx, data[kFrom + kSteps] - data[kFrom]));
    s.key(KEY_SOFT2);  // delta off again
    s.key(KEY_ESC);
  }
}

TEST_F(Analysis, DtfPeakMarkerStandsOnTheFaultAndReadsItsReturnLoss) {
  connect("cable 30 vf=0.88 loss=0.05 fault=20:0.1 load");
  s.key(KEY_MODE_DTF);
  ASSERT_EQ(uiGetObject(), OBJECT_DTF);
  dtfGet()->nDisplay = DTF_DISPLAY_RL;
  sweepAndHold();
  markerOneOn(s);
  s.key(KEY_6);  // the peak of a display drawn downwards: the strongest reflection
  const float step = dtfGet()->fStopDistance / 500.0f;
  float distance = 0, value = 0;
  ASSERT_EQ(markerGetDistance(0, &distance, &value), 1);
  EXPECT_NEAR(distance, 20.0f, step + 0.3f);  // within one display step of the fault (plus the DTF's resolution)
  // rho 0.1 is 20 dB; the display compensates the cable's loss.
  EXPECT_NEAR(value, 20.0f, 1.5f);
  EXPECT_EQ(value, shown()[std::size_t(markerGetPoint(0))]);
  EXPECT_EQ(cell(0), format("M1: %.1fm/%.2fdB", markerGetPoint(0) * step, value));
  s.png("markers-dtf");
}

TEST_F(Analysis, SixMarkersTouchAndTheSmithMarkerAreDrawn) {
  connect("cable 20 vf=0.88 loss=0.072 antenna 860 rl=20 bw=120");
  sweepAndHold();
  s.key(KEY_4);
  // M1..M6 selected from menus 450/460 and switched on, spread over the sweep.
  const int points[] = {20, 60, 100, 140, 180, 230};
  static const std::uint8_t kSelect[] = {KEY_SOFT0, KEY_SOFT1, KEY_SOFT2, KEY_SOFT3, KEY_SOFT4};
  for (int n = 0; n < MARKER_COUNT; ++n) {
    s.key(KEY_SOFT0);  // 401: the selection menu 450
    if (n < 5) {
      s.key(kSelect[n]);  // 451-455
    } else {
      s.key(KEY_SOFT5);  // "More": menu 460
      s.key(KEY_SOFT0);  // 461
    }
    ASSERT_EQ(markerGetCurrent(), n);
    ASSERT_EQ(menuscCurrentMenuId(), 400);
    s.key(KEY_SOFT1);
    ASSERT_EQ(markerIsOn(), 1);
    markerGet(n)->point = std::int16_t(points[n]);
  }
  // A touch in the chart moves the current marker (M6) to the column.
  s.tap(137 + 300, 200);
  s.passes(2);
  EXPECT_NEAR(markerGetPoint(5), 300 * vswrGet()->points / 500, 1);
  // M2 becomes a delta marker after moving.
  s.key(KEY_SOFT0);
  s.key(KEY_SOFT1);
  ASSERT_EQ(markerGetCurrent(), 1);
  s.key(KEY_SOFT2);
  s.dial(true, 20);
  s.passes(2);
  const std::vector<float> data = shown();
  for (int n = 0; n < MARKER_COUNT; ++n) {
    if (n == 1) continue;
    const int p = markerGetPoint(n);
    EXPECT_EQ(cell(n), format(("M" + std::to_string(n + 1) + ": %.1fMHz/%.2f").c_str(),
                              xAt(p), data[std::size_t(p)]));
  }
  EXPECT_EQ(cell(1).substr(0, 3), "D2:");
  // The glyph's tip of M1 lands on its data point: a red inner triangle around it.
  SDL_Surface* back = uiGetBuffer();
  int red = 0;
  const int x = int(markerGetPoint(0) * 500.0f / float(vswrGet()->points - 1) + 139);
  for (int y = 58; y < 390; ++y)
    for (int dx = -2; dx <= 2; ++dx) red += uiGetPixel(back, x + dx, y) == uiGetColor565(COLOR_RED);
  EXPECT_GT(red, 3);
  s.png("markers-six-delta-table");

  // The Smith marker: on in menu 470, at a typed frequency, in the Smith view.
  s.key(KEY_SOFT0);
  s.key(KEY_SOFT5);
  s.key(KEY_SOFT1);  // 462 Smith Marker
  ASSERT_EQ(menuscCurrentMenuId(), 470);
  s.key(KEY_SOFT0);  // 471 on
  EXPECT_EQ(statusGet()->smithMarkerOn, 1u);
  s.queueKey(KEY_SOFT1);  // 472 frequency
  s.queueText("860");
  s.queueKey(KEY_ENTER);
  s.passes(3);
  EXPECT_NEAR(statusGet()->smithMarkerMHz, 860.0f, stepMHz() / 2 + 0.01);
  statusGet()->smithView = 1;
  s.passes(2);
  s.png("markers-smith");
}

TEST_F(Analysis, PositionsAtTheEdgesOfTheSweepAndSearchesOnPlantedData) {
  ASSERT_NE(vswrSetStartFREQ(100.004), 0);
  ASSERT_NE(vswrSetStopFREQ(300.006), 0);
  ASSERT_EQ(markerOn(1), 1);
  // Rounded start 100.00 and stop 300.01 are accepted; 0.005 MHz beyond is not.
  EXPECT_EQ(markerSetFreq(100.00f), 1);
  EXPECT_EQ(markerGetPoint(0), 0);
  EXPECT_EQ(markerSetFreq(300.01f), 1);
  EXPECT_EQ(markerGetPoint(0), vswrGet()->points - 1);
  EXPECT_EQ(markerSetFreq(99.995f), 0);
  EXPECT_EQ(markerSetFreq(300.015f), 0);
  EXPECT_EQ(markerGetPoint(0), vswrGet()->points - 1);
  EXPECT_EQ(markerOn(2), 0);
  // Stepping wraps at both ends.
  EXPECT_EQ(markerStepUp(), 0);
  EXPECT_EQ(markerStepDown(), vswrGet()->points - 1);

  // Searches on a stored slot the marker reads: all invalid, then two equal maxima.
  const int n = vswrGet()->points;
  std::vector<float> data(std::size_t(n), -2e7f);
  traceSelect(1);
  traceCatch(1, nullptr, data.data(), n, 1, 0, 0);
  traceSelect(0);
  markerSetSlot(0, 1);
  markerGet(0)->point = 77;
  markerPeak(n);
  EXPECT_EQ(markerGetPoint(0), 0);
  data.assign(std::size_t(n), 1.0f);
  data[30] = data[90] = 5.0f;
  data[60] = -3.0f;
  data[61] = -3.0f;
  traceSelect(1);
  traceCatch(1, nullptr, data.data(), n, 1, 0, 0);
  traceSelect(0);
  markerPeak(n);
  EXPECT_EQ(markerGetPoint(0), 30);
  markerValley(n);
  EXPECT_EQ(markerGetPoint(0), 60);
  // Right of the last maximum nothing is found and the marker stays.
  markerGet(0)->point = 90;
  EXPECT_EQ(markerNextPeakRight(data.data(), n, 0), 0);
  EXPECT_EQ(markerGetPoint(0), 90);
  EXPECT_EQ(markerNextPeakLeft(data.data(), 0), 30);
}

TEST_F(Analysis, RescaleKeepsTheMarkersOnTheSamePartOfTheTrace) {
  s.key(KEY_3);  // menu 200
  ASSERT_EQ(menuscCurrentMenuId(), 200);
  s.key(KEY_SOFT0);  // 201: 501 points
  ASSERT_EQ(vswrGet()->points, 501);
  markerOn(1);
  markerGet(0)->point = 400;
  markerSelect(1);
  markerGet(1)->point = 300;  // off: not moved
  statusGet()->smithMarkerPoint = 100;
  s.key(KEY_SOFT1);  // 202: 251 points
  ASSERT_EQ(vswrGet()->points, 251);
  EXPECT_EQ(markerGetPoint(0), 200);
  EXPECT_EQ(markerGetPoint(1), 300);
  EXPECT_EQ(statusGet()->smithMarkerPoint, 50);
  s.key(KEY_SOFT4);  // 206: 1001 points
  EXPECT_EQ(markerGetPoint(0), 800);
}

TEST_F(Analysis, MarkersComeBackFromATraceHeaderClampedToItsPoints) {
  stTRACEMARKERS h{};
  h.mode = OBJECT_VSWR;
  h.startMHz = 100;
  h.spanMHz = 200;
  h.points = 201;
  for (auto& p : h.freq) p = MARKER_NONE;
  for (auto& p : h.distance) p = MARKER_NONE;
  markerLoadFromTrace(h);
  for (int n = 0; n < MARKER_COUNT; ++n) EXPECT_EQ(markerGet(n)->on, 0) << n;

  h.freq[0] = 15000;   // 150 MHz: point 50
  h.freq[2] = 90000;   // 900 MHz: past the stop, clamped to the last point
  h.freq[3] = 5000;    // below the start: point 0
  markerLoadFromTrace(h);
  EXPECT_EQ(markerGet(0)->on, 1);
  EXPECT_EQ(markerGetPoint(0), 50);
  EXPECT_EQ(markerGetPoint(2), 200);
  EXPECT_EQ(markerGetPoint(3), 0);
  EXPECT_EQ(markerGet(1)->on, 0);
  EXPECT_EQ(markerGetCurrent(), 3);
  EXPECT_EQ(markerGetSlot(2), traceGetCurrent());

  // A damaged header: no span, no points.
  markerAllOff();
  h.spanMHz = 0;
  markerLoadFromTrace(h);
  EXPECT_EQ(markerGetPoint(0), 0);
  markerAllOff();
  h.spanMHz = 200;
  h.points = 0;
  markerLoadFromTrace(h);
  EXPECT_EQ(markerGet(0)->on, 0);

  // A DTF header counts in its distance range over 501 points.
  uiSetObject(OBJECT_DTF);
  stTRACEMARKERS d = h;
  d.mode = MARKER_TRACE_DTF_MODE;
  d.startDistance = 0;
  d.stopDistance = 50;
  d.distance[1] = 2000;  // 20 m: point 200
  d.distance[4] = 1000000;
  markerLoadFromTrace(d);
  EXPECT_EQ(markerGetPoint(1), 200);
  EXPECT_EQ(markerGetPoint(4), 500);
  d.stopDistance = 0;
  markerLoadFromTrace(d);
  EXPECT_EQ(markerGetPoint(1), 0);
  uiSetObject(OBJECT_VSWR);
}

}  // namespace
