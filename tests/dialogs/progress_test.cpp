// The progress box: refresh interval, clamping and cancel by ESC.
#include <string>
#include <vector>

#include "boxes.h"
#include "core/global.h"
#include "display/font.h"
#include "display/ui.h"
#include "menu/keypad.h"
#include "services/progress.h"
#include "sim/instrument.h"

namespace {

constexpr int kX = 230, kY = 170;

TEST_F(Boxes, ProgressRedrawsOnEveryTenthCall) {
  prgsStart(100, 1, 10, "Copying traces");
  for (int call = 1; call <= 35; ++call) {
    ASSERT_EQ(prgsDraw(uiGetBuffer(), kX, kY), 1);
    EXPECT_EQ(prgsRedraws(), unsigned(call / 10)) << call;
  }
  EXPECT_FLOAT_EQ(prgsPercent(), 35.0f);
}

// Finished once the position went past the total: reaching it exactly is not yet the end.
TEST_F(Boxes, ProgressClampsAtTheTotalAndFinishesPastIt) {
  struct Case {
    std::uint32_t total, step;
    std::vector<int> results;
    std::vector<float> percents;
  };
  const Case cases[] = {
      {5, 2, {1, 1, 0, 0}, {40, 80, 100, 100}},
      {4, 2, {1, 1, 0, 0}, {50, 100, 100, 100}},
      {3, 1, {1, 1, 1, 0}, {33.333332f, 66.666664f, 100, 100}},
  };
  for (const Case& c : cases) {
    prgsStart(c.total, c.step, 1, "Copying");
    for (std::size_t call = 0; call < c.results.size(); ++call) {
      EXPECT_EQ(prgsDraw(uiGetBuffer(), kX, kY), c.results[call]) << c.total << "/" << c.step << " call " << call;
      EXPECT_FLOAT_EQ(prgsPercent(), c.percents[call]) << c.total << "/" << c.step << " call " << call;
    }
  }
}

TEST_F(Boxes, ProgressIntervalLongerThanTheTotalRedrawsEveryCall) {
  prgsStart(3, 1, 50, "Copying");
  prgsDraw(uiGetBuffer(), kX, kY);
  EXPECT_EQ(prgsRedraws(), 1u);
}

TEST_F(Boxes, EscCancelsOnARedraw) {
  prgsStart(100, 1, 2, "Copying");
  sim::board().pushKey(KEY_ESC);
  EXPECT_EQ(prgsDraw(uiGetBuffer(), kX, kY), 1);  // not a redraw: the key waits
  EXPECT_EQ(prgsDraw(uiGetBuffer(), kX, kY), PRGS_CANCEL);
}

TEST_F(Boxes, PictureOfTheProgressBox) {
  showMeasurement();
  prgsStart(200, 1, 1, "Copying traces to USB");
  prgsSetSubTitle("T12.csv");
  for (int call = 0; call < 124; ++call) prgsDraw(uiGetBuffer(), kX, kY);
  // The box shows itself through its own rectangle: take the back surface of the next frame.
  requestPng("progress_box");
  uiUpdateScreen();
  savePng("progress_box");
  EXPECT_FLOAT_EQ(prgsPercent(), 62.0f);
  EXPECT_GT(textShown("progress_box", msgboxTitleFont(4), kX + 14, kY + 7, "Copying traces to USB", COLOR_WHITE),
            0.98);
  EXPECT_GT(textShown("progress_box", systemGetFont(0), kX + 14, kY + 96, "T12.csv", COLOR_WHITE), 0.98);
  // The bar: 123 of 200 steps drawn of 228 pixels (140), as of the last redraw.
  auto blue = [](int dx) {
    return uiGetPixel(uiGetBuffer(), kX + 14 + dx, kY + 51 + 13) == uiGetColor565(COLOR_BLUE);
  };
  EXPECT_TRUE(blue(0));
  EXPECT_TRUE(blue(139));
  EXPECT_FALSE(blue(141));
}

}  // namespace
