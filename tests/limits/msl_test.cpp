// Multi-segment limit lines: a three-segment file loaded at the keys of the
// insertion-loss screen, drawn and judged against a band-pass filter; the
// file's image read to its size at most; the mode from the on bytes; pieces
// that draw nothing; a range without span.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/limit.h"
#include "analysis/msl.h"
#include "core/bytes.h"
#include "core/global.h"
#include "limits_support.h"
#include "menu/menuscript.h"
#include "sim/instrument.h"
#include "sim/usbstick.h"

namespace {

using namespace limits;

struct Segment {
  double startMHz, startLevel, stopMHz, stopLevel;
  bool on;
};

// The file image: ten 16-byte records (values x 100), then ten on bytes.
std::vector<unsigned char> image(const std::vector<std::pair<int, Segment>>& segments) {
  std::vector<unsigned char> bytes(MSL_FILE_BYTES, 0);
  for (const auto& [k, s] : segments) {
    const std::size_t o = std::size_t(k) * MSL_RECORD;
    bytes::putU32(bytes.data(), o, std::uint32_t(s.startMHz * 100 + 0.5));
    bytes::putI32(bytes.data(), o + 4, std::int32_t(std::lround(s.startLevel * 100)));
    bytes::putU32(bytes.data(), o + 8, std::uint32_t(s.stopMHz * 100 + 0.5));
    bytes::putI32(bytes.data(), o + 12, std::int32_t(std::lround(s.stopLevel * 100)));
    bytes[std::size_t(160 + k)] = s.on ? 1 : 0;
  }
  return bytes;
}

class Msl : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

TEST_F(Msl, ThreeSegmentFileIsDrawnAndJudged) {
  ASSERT_TRUE(sim::board().setDevice("filter centre=860 bw=30 port2"));
  s.key(KEY_MODE_CABLE);
  press(s, 17003);  // insertion loss
  ASSERT_EQ(uiGetObject(), OBJECT_ILOSS);
  sweep(s);
  s.key(KEY_DOT);  // autoscale
  const stVSWR* v = vswrGet();
  const auto [lo, hi] = std::minmax_element(v->returnLoss, v->returnLoss + v->points);
  ASSERT_GT(*hi - *lo, 10.0f) << "the filter's skirts";
  // Upper line far above everything; lower line at mid-height in two
  // segments with a connector between them.
  const double mid = (*lo + *hi) / 2, top = *hi + 20;
  s.root().writeFile("/korvale/save/msl/3.msl",
                     image({{0, {810, top, 910, top, true}},
                            {5, {810, mid, 850, mid, true}},
                            {6, {870, mid, 910, mid, true}}}));
  s.key(KEY_1);
  ASSERT_EQ(menu(), 900);
  enter(s, 903, "");  // the list holds the one file: Enter takes it
  EXPECT_EQ(mslMode(), MSL_BOTH);
  EXPECT_EQ(systemGet()->menuFlags[1], 1);
  EXPECT_NE(s.console().find("5, start(810.00 "), std::string::npos);
  press(s, 905);
  ASSERT_TRUE(vswrMultiLimitActive());
  sweep(s);
  int fails = 0, passes = 0;
  for (int i = 0; i < v->points; ++i) {
    const bool below = v->returnLoss[i] < float(mid);
    EXPECT_EQ(v->failMark[i], below ? VSWR_FAIL : VSWR_PASS) << "point " << i << " " << v->returnLoss[i];
    (below ? fails : passes)++;
  }
  EXPECT_GT(fails, 10);
  EXPECT_GT(passes, 10);
  // Both polylines reach every column; the lower one lies between the edges.
  EXPECT_NE(mslUpperRow(0), MSL_NO_ROW);
  EXPECT_NE(mslLowerRow(250), MSL_NO_ROW);
  EXPECT_GT(mslLowerRow(250), mslUpperRow(250));
  EXPECT_GT(countPixels(COLOR_RED), 50);
  EXPECT_GT(countPixels(COLOR_GREEN), 500);
  s.png("limits-msl-failing");

  // Switched off in the menu: no polylines, the single level takes over.
  press(s, 906);
  EXPECT_EQ(systemGet()->menuFlags[1], 0);
  EXPECT_FALSE(vswrMultiLimitActive());
}

// The recall menu's limit-line list reads the USB disk: without a disk
// nothing loads; with one the chosen file is loaded.
TEST_F(Msl, RecallListLoadsAFileFromTheStick) {
  s.key(KEY_1);
  const int before = mslMode();
  menuscOpen(700);
  ASSERT_EQ(menu(), 700);
  enter(s, 704, "");
  EXPECT_EQ(mslMode(), before);
  std::string error;
  ASSERT_TRUE(sim::usbInsert(s.root().folder(), error)) << error;
  s.root().writeFile("/mnt/usb/upper.msl", image({{0, {810, 5, 910, 5, true}}}));
  menuscOpen(700);
  ASSERT_EQ(menu(), 700);
  enter(s, 704, "");  // the list holds the one file: Enter takes it
  EXPECT_EQ(mslMode(), MSL_UPPER);
  EXPECT_EQ(systemGet()->menuFlags[1], 1);
}

TEST_F(Msl, FileImageIsReadToItsSizeAtMost) {
  // Longer than the record: the rest is never read.
  auto bytes = image({{1, {100, 5, 200, 5, true}}});
  bytes.resize(400, 0xFF);
  s.root().writeFile("/korvale/save/msl/long.msl", bytes);
  ASSERT_EQ(mslLoad("/korvale/save/msl/long.msl", 400), 1);
  EXPECT_EQ(mslMode(), MSL_UPPER);
  EXPECT_FLOAT_EQ(mslSegments()[1].stopMHz, 200.0f);
  // Shorter: the missing records are off.
  s.root().writeFile("/korvale/save/msl/short.msl", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 32));
  ASSERT_EQ(mslLoad("/korvale/save/msl/short.msl", 32), 1);
  EXPECT_EQ(mslMode(), MSL_NONE);
  // Missing: the previous table stays.
  ASSERT_EQ(mslLoad("/korvale/save/msl/long.msl", 400), 1);
  EXPECT_EQ(mslLoad("/korvale/save/msl/none.msl", 170), 0);
  EXPECT_EQ(mslMode(), MSL_UPPER);
}

TEST_F(Msl, LowerOnlyRepaintsBelowTheLowerLine) {
  s.root().writeFile("/korvale/save/msl/low.msl",
                     image({{0, {810, 0, 910, 0, false}}, {5, {810, -30, 910, -30, true}}}));
  ASSERT_EQ(mslLoad("/korvale/save/msl/low.msl", MSL_FILE_BYTES), 1);
  EXPECT_EQ(mslMode(), MSL_LOWER);
  EXPECT_TRUE(mslFails(860, -31));
  EXPECT_FALSE(mslFails(860, -29));
  EXPECT_FALSE(mslFails(950, -80));  // beyond the line's reach
  // Scale -70 .. 10 drawn upwards: -30 dB lies on row 388 - 40 x 330 / 80 = 223.
  mslDraw(uiGetBuffer(), stMSLRANGE{810, 910, -70, 10}, 1);
  EXPECT_EQ(mslUpperRow(100), MSL_NO_ROW);
  EXPECT_NEAR(mslLowerRow(100), 223, 1);
}

TEST_F(Msl, PiecesThatDrawNothing) {
  // A segment whose ends are the same point, and a range without span or height.
  s.root().writeFile("/korvale/save/msl/dot.msl", image({{0, {850, -10, 850, -10, true}}}));
  ASSERT_EQ(mslLoad("/korvale/save/msl/dot.msl", MSL_FILE_BYTES), 1);
  mslDraw(uiGetBuffer(), stMSLRANGE{810, 910, -70, 10}, 1);
  for (int c = 0; c < MSL_COLUMNS; ++c) ASSERT_EQ(mslUpperRow(c), MSL_NO_ROW) << c;
  s.root().writeFile("/korvale/save/msl/flat.msl", image({{0, {810, -10, 910, -10, true}}}));
  ASSERT_EQ(mslLoad("/korvale/save/msl/flat.msl", MSL_FILE_BYTES), 1);
  for (const stMSLRANGE& r : {stMSLRANGE{860, 860, -70, 10}, stMSLRANGE{810, 910, 10, 10}}) {
    mslDraw(uiGetBuffer(), r, 1);
    EXPECT_EQ(mslUpperRow(0), MSL_NO_ROW);
  }
}

}  // namespace
