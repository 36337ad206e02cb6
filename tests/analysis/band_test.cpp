// Band markers: placed with the dial and by touch in their menus, their
// edge rules, and the band table's frequencies.
#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/fixture.h"

namespace {

std::string edge(int i, int stop) {
  char text[48] = {};
  bandmarkerFormatEdge(i, stop, text, sizeof text);
  return text;
}

std::string mhzText(const char* name, double mhz) {
  char text[48];
  std::snprintf(text, sizeof text, "%s%.1fMHz", name, mhz);
  return text;
}

double pixelMHz(int pixel) {
  const stVSWR* v = vswrGet();
  return v->start / 1e6 + (double(v->stop) - v->start) / 1e6 / 500.0 * pixel;
}

// Marker menu, then "Band Marker" (405) into menu 360.
void openBandMenu(Scenario& s) {
  s.key(KEY_4);
  s.key(KEY_SOFT4);
  ASSERT_EQ(menuscCurrentMenuId(), 360);
}

TEST_F(Analysis, BandMarkersMoveWithTheDialAndTouchAndShowTheirBand) {
  EXPECT_EQ(edge(0, 0), "Start -- MHz");
  openBandMenu(s);
  EXPECT_EQ(bandmarkerActive(), 1);
  s.key(KEY_SOFT0);  // 361: B1 on
  ASSERT_EQ(bandmarkerGet(0)->on, 1);
  // One sweep point per detent; the dial moves the start edge.
  const int perDetent = std::max(1, 500 / (vswrGet()->points - 1));
  s.dial(true, 10);
  EXPECT_EQ(bandmarkerGet(0)->start, 50 + 10 * perDetent);
  EXPECT_EQ(bandmarkerGet(0)->stop, 101);
  EXPECT_EQ(edge(0, 0), mhzText("Start ", pixelMHz(50 + 10 * perDetent)));
  EXPECT_EQ(edge(0, 1), mhzText("Stop  ", pixelMHz(101)));
  // The marker does not move meanwhile.
  EXPECT_EQ(markerGetPoint(0), 0);

  // B2 on, its stop edge chosen in menu 370 (372), placed by touch.
  s.key(KEY_SOFT1);  // 362: B2 on and selected
  s.key(KEY_SOFT3);  // "More": menu 370
  ASSERT_EQ(menuscCurrentMenuId(), 370);
  s.key(KEY_SOFT1);  // 372: the stop edge
  EXPECT_EQ(bandmarkerGet(1)->editStop, 1);
  s.tap(140 + 350, 200);
  s.passes(2);
  EXPECT_NEAR(bandmarkerGet(1)->stop, 350, 1);
  EXPECT_EQ(bandmarkerGet(1)->start, 200);
  // A typed frequency sets the same edge (373).
  // Four fifths into the sweep: pixel 400.
  const stVSWR* v = vswrGet();
  const double typed = (v->start + (double(v->stop) - v->start) * 0.8) / 1e6;
  s.queueKey(KEY_SOFT2);
  s.queueText(std::to_string(int(typed)));
  s.queueKey(KEY_ENTER);
  s.passes(3);
  const int pixel = int((int(typed) - v->start / 1e6) / ((double(v->stop) - v->start) / 1e6) * 500 + 0.5);
  EXPECT_EQ(bandmarkerGet(1)->stop, pixel);
  s.key(KEY_ESC);
  s.passes(2);
  s.png("band-markers");

  // Outside the band-marker menus the dial moves the marker again.
  s.key(KEY_ESC);
  s.key(KEY_ESC);
  EXPECT_EQ(bandmarkerActive(), 0);
}

struct EdgeCase {
  int points, steps, expectStart, expectStop;
  bool stopEdge, right;
};

TEST_F(Analysis, BandMarkerEdgesKeepTheirDistanceAndLimitsAtEveryPointCount) {
  const EdgeCase cases[] = {
      {501, 500, 498, 500, false, true},   // start at most 498, the stop pushed along
      {251, 100, 0, 101, false, false},    // 2 pixels a detent, down to 0
      {61, 5, 59, 61, true, false},        // 8 pixels a detent: the stop pushes the start (from 90) back
      {1001, 600, 50, 500, true, true},    // 1 pixel a detent, stop at most 500
      {126, 30, 0, 2, true, false},        // the stop at least 2, the start 2 below it
  };
  openBandMenu(s);
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.points);
    vswrSetSurveyPoint(c.points);
    bandmarkerClear(0);
    bandmarkerSetOn(0, 1);
    if (c.points == 61) bandmarkerSetEdge(0, 90);  // the start edge
    bandmarkerSetEditStop(0, c.stopEdge ? 1 : 0);
    for (int i = 0; i < c.steps; ++i) c.right ? bandmarkerMoveRight(0) : bandmarkerMoveLeft(0);
    const stBANDMARKER* b = bandmarkerGet(0);
    EXPECT_EQ(b->start, c.expectStart);
    EXPECT_EQ(b->stop, c.expectStop);
    EXPECT_GE(b->stop, b->start + 2);
  }
}

}  // namespace
