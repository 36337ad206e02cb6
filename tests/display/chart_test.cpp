// Line plots in the chart area: the clamp rows, the point counts and the
// two directions; the colour table's edges.
#include <gtest/gtest.h>

#include <SDL.h>

#include <limits>
#include <vector>

#include "display/chart.h"
#include "display/ui.h"

namespace {

class Chart : public ::testing::Test {
 protected:
  void SetUp() override {
    surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 800, 480, 16, 0xF800, 0x07E0, 0x001F, 0);
  }
  void TearDown() override { SDL_FreeSurface(surface); }
  // Rows lit in one column.
  std::vector<int> rowsAt(int x) const {
    std::vector<int> rows;
    for (int y = 0; y < surface->h; ++y)
      if (uiGetPixel(surface, x, y)) rows.push_back(y);
    return rows;
  }
  int litPixels() const {
    int n = 0;
    for (int y = 0; y < surface->h; ++y)
      for (int x = 0; x < surface->w; ++x) n += uiGetPixel(surface, x, y) != 0;
    return n;
  }
  SDL_Surface* surface = nullptr;
  SDL_Rect rect{CHART_X, CHART_Y, CHART_W, CHART_H};
};

TEST_F(Chart, ValuesBeyondTheScaleAreClampedToTheChartRows) {
  const float data[2] = {100.0f, -100.0f};  // scale 0..10
  chartDraw2DLine(surface, data, &rect, 0xFFFF, 0, 2, 10, 0, 0, 0);
  EXPECT_EQ(rowsAt(CHART_X).front(), 58);
  EXPECT_EQ(rowsAt(CHART_X + CHART_W).back(), 388);
  SDL_FillRect(surface, nullptr, 0);
  chartDraw2DLineNoClip(surface, data, &rect, 0xFFFF, 0, 2, 1000, 0, 0, 0);
  EXPECT_EQ(rowsAt(CHART_X).front(), 388 - 33);  // 100 of 1000 over 330 rows, no clamp
}

// Values a setup file from a stick can bring: far beyond any row, no number
// at all, or a scale of no height. They end at the edge they lie beyond.
TEST_F(Chart, ValuesNoRowCanHoldEndAtTheirEdge) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    float value, range;
    int row;
  } cases[] = {
      {"far above", 1e30f, 10, 58},   {"far below", -1e30f, 10, 388}, {"infinite below", -inf, 10, 388},
      {"not a number", nan, 10, 388}, {"scale of no height", 5, 0, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SDL_FillRect(surface, nullptr, 0);
    const float data[2] = {c.value, c.value};
    chartDraw2DLine(surface, data, &rect, 0xFFFF, 0, 2, c.range, 0, 0, 0);
    EXPECT_EQ(rowsAt(CHART_X + 200), std::vector<int>{c.row});
  }
  // Unclamped, a value far below runs down off the surface, not up.
  SDL_FillRect(surface, nullptr, 0);
  const float falling[2] = {0.0f, -1e30f};
  chartDraw2DLineNoClip(surface, falling, &rect, 0xFFFF, 0, 2, 10, 0, 0, 0);
  EXPECT_EQ(rowsAt(CHART_X).front(), 388);
  EXPECT_TRUE(rowsAt(CHART_X + 250).empty());
}

TEST_F(Chart, CountTwoSpansTheWidthAndCountOneDrawsNothing) {
  const float flat[2] = {5.0f, 5.0f};
  chartDraw2DLine(surface, flat, &rect, 0xFFFF, 0, 2, 10, 0, 0, 0);
  EXPECT_EQ(rowsAt(CHART_X), std::vector<int>{223});
  EXPECT_EQ(rowsAt(CHART_X + 499), std::vector<int>{223});
  EXPECT_TRUE(rowsAt(CHART_X + 500).empty());
  SDL_FillRect(surface, nullptr, 0);
  chartDraw2DLine(surface, flat, &rect, 0xFFFF, 0, 1, 10, 0, 0, 0);
  EXPECT_EQ(litPixels(), 0);
}

TEST_F(Chart, DirectionOneHangsFromTheTopEdge) {
  const float data[2] = {3.0f, 3.0f};
  chartDraw2DLine(surface, data, &rect, 0xFFFF, 0, 2, 10, 0, 3.0f, 1);
  EXPECT_EQ(rowsAt(CHART_X + 200), std::vector<int>{58});
  SDL_FillRect(surface, nullptr, 0);
  const float deeper[2] = {8.0f, 8.0f};
  chartDraw2DLine(surface, deeper, &rect, 0xFFFF, 0, 2, 10, 0, 3.0f, 1);
  EXPECT_EQ(rowsAt(CHART_X + 200), std::vector<int>{58 + 165});
}

TEST_F(Chart, ProgressLineFollowsTheSweep) {
  uiSetColor(5, 0, 255, 0);
  chartDrawSweepProgress(surface, 125, 251, false);
  EXPECT_EQ(rowsAt(CHART_X), (std::vector<int>{390, 391}));
  EXPECT_FALSE(rowsAt(CHART_X + 248).empty());  // 125 x 500 / 251 = 249 pixels
  EXPECT_TRUE(rowsAt(CHART_X + 249).empty());
  chartDrawSweepProgress(surface, 0, 251, true);
  EXPECT_FALSE(rowsAt(CHART_X + 500).empty());
}

TEST(Colours, SlotsPastTheTable) {
  uiSetColor(0, 255, 255, 255);
  uiSetColor(48, 1, 2, 3);  // ignored
  EXPECT_EQ(uiGetColor(48), 0x00FFFFFFu);
  EXPECT_EQ(uiGetColor565(48), 0u);
  uiSetColor(20, 0x12, 0x34, 0x56);
  EXPECT_EQ(uiGetColor(20), 0x00563412u);
  EXPECT_EQ(uiGetColor565(20), std::uint32_t((0x12 >> 3) << 11 | (0x34 >> 2) << 5 | (0x56 >> 3)));
}

}  // namespace
