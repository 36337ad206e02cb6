// The progress box: refresh interval, clamping and cancel by ESC.
#include <string>

#include "boxes.h"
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

TEST_F(Boxes, ProgressClampsAtTheTotalAndFinishes) {
  prgsStart(5, 2, 1, "Copying");
  EXPECT_EQ(prgsDraw(uiGetBuffer(), kX, kY), 1);
  EXPECT_FLOAT_EQ(prgsPercent(), 40.0f);
  EXPECT_EQ(prgsDraw(uiGetBuffer(), kX, kY), 1);
  EXPECT_EQ(prgsDraw(uiGetBuffer(), kX, kY), 0);
  EXPECT_FLOAT_EQ(prgsPercent(), 100.0f);
  EXPECT_EQ(prgsDraw(uiGetBuffer(), kX, kY), 0);
  EXPECT_FLOAT_EQ(prgsPercent(), 100.0f);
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
}

}  // namespace
