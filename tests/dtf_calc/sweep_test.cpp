// The DTF worker on the simulated board: a cable with a fault shows the
// fault where the simulator put it, with the simulator's reflection and
// cable loss; the pass rules; the screen.
#include <cstdlib>
#include <string>
#include <vector>
#include <algorithm>

#include "app/mainloop.h"
#include "fixture.h"
#include "platform/display.h"

namespace {

constexpr double kFaultRl = 20.0;  // rho 0.1

class DtfSweep : public Dtf {
 protected:
  void run(const char* device) {
    ASSERT_TRUE(sim::board().setDevice(device));
    uiSetObject(OBJECT_DTF);
    ASSERT_TRUE(waitSweeps(2));
  }
  // The DTF cable model.
  void cable(float loss1G, float loss2G) {
    ASSERT_EQ(dtfSetCableLoss(loss1G), 1);
    ASSERT_EQ(dtfSetCableLoss2G(loss2G), 1);
  }
};

// The simulator's cable loses loss x sqrt(f / 1 GHz) dB per metre; the
// default sweep is centred on 860 MHz.
double twoWayLoss(double lossPerMetre, double metres) { return 2 * lossPerMetre * std::sqrt(0.86) * metres; }

TEST_F(DtfSweep, FaultAtTwentyMetresWithItsReturnLoss) {
  const float l = 0.05f;
  cable(l, l * std::sqrt(2.0f));  // loss growing with sqrt(f), as the simulated cable's
  run("cable 30 vf=0.88 loss=0.05 fault=20:0.1 load");
  const Peak compensated = strongest(1.0f);
  std::printf("fault %.2f m, %.2f dB\n", compensated.metres, compensated.rl);
  EXPECT_NEAR(compensated.metres, 20.0f, 30.0f / 500);
  // Rectangular window, filter ripple and the display quantisation: 0.5 dB.
  EXPECT_NEAR(compensated.rl, kFaultRl, 0.5);

  // Without compensation the fault reads the two-way cable loss deeper.
  cable(0, 0);
  ASSERT_TRUE(waitSweeps(2));
  const Peak raw = strongest(1.0f);
  std::printf("uncompensated %.2f m, %.2f dB\n", raw.metres, raw.rl);
  EXPECT_NEAR(raw.metres, 20.0f, 30.0f / 500);
  EXPECT_NEAR(raw.rl - compensated.rl, twoWayLoss(l, 20), 0.15);
}

TEST_F(DtfSweep, FaultAtEightyMetresWith1001Points) {
  ASSERT_EQ(dtfSetSurveyPoint(1001), 1);
  ASSERT_EQ(dtfSetDistance(100), 1);
  const float l = 0.05f;
  cable(l, l * std::sqrt(2.0f));
  run("cable 100 vf=0.88 loss=0.05 fault=80:0.1 load");
  const Peak p = strongest(1.0f);
  std::printf("fault %.2f m, %.2f dB\n", p.metres, p.rl);
  EXPECT_NEAR(p.metres, 80.0f, 100.0f / 500);
  EXPECT_NEAR(p.rl, kFaultRl, 0.5);
}

TEST_F(DtfSweep, HoldPauseAndModeStopTheWorker) {
  run("cable 30 vf=0.88 fault=20:0.1 load");
  // Nothing moves for 300 ms: neither the point index nor the sweep count.
  auto standsStill = [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // a point in flight ends, even on a busy machine
    const int point = pVSWR->currentPoint;
    const unsigned sweeps = dtfCompletedSweeps();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return point == pVSWR->currentPoint && sweeps == dtfCompletedSweeps();
  };
  vswrSetHold(true);
  EXPECT_TRUE(standsStill());
  vswrSetHold(false);
  EXPECT_TRUE(waitSweeps(1));
  dtfSetPause(true);
  EXPECT_TRUE(standsStill());
  dtfSetPause(false);
  EXPECT_TRUE(waitSweeps(1));
  uiSetObject(OBJECT_VSWR);
  EXPECT_TRUE(standsStill());
  testing::internal::CaptureStdout();
  dtfStop();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "------------------thread end!\r\n");
  EXPECT_FALSE(dtfThreadAlive());
}

// The Smith view keeps the sweep going (its samples are drawn) but shows
// no distance result.
TEST_F(DtfSweep, SmithViewSweepsWithoutCalculating) {
  run("cable 30 vf=0.88 fault=20:0.1 load");
  statusGet()->smithView = 1;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const unsigned sweeps = dtfCompletedSweeps();
  // Point 0 holds the worker for its settling wait and the rest of the
  // sweep is quick, so a point past 0 is looked for often, for a while.
  int furthest = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    furthest = std::max(furthest, int(pVSWR->currentPoint));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  EXPECT_GT(furthest, DTF_DISPLAY_POINTS / 2);
  EXPECT_EQ(dtfCompletedSweeps(), sweeps);
  statusGet()->smithView = 0;
  EXPECT_TRUE(waitSweeps(1));
}

// Setters from the main thread while the worker sweeps: every change
// restarts the sweep and the result that follows is the new plan's.
TEST_F(DtfSweep, ChangesWhileSweepingRestartTheSweep) {
  run("cable 60 vf=0.8 fault=45:0.1 load");
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(dtfSetDistance(i % 2 ? 40.0f : 50.0f), 1);
    ASSERT_EQ(dtfSetVelocity(i % 2 ? 0.88f : 0.8f), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
  }
  ASSERT_EQ(dtfSetVelocity(0.8f), 1);
  ASSERT_EQ(dtfSetDistance(50), 1);
  ASSERT_TRUE(waitSweeps(1));
  EXPECT_NEAR(strongest(1.0f).metres, 45.0f, 50.0f / 500);
}

TEST_F(Dtf, ScreenShowsTheFaultInsideTheChart) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  dtfStop();
  devhalClose();
  testing::internal::CaptureStdout();
  ASSERT_EQ(mainInit(), 1);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("vswr init ok!\r\ndtf init ok!\r\n"), std::string::npos);
  ASSERT_TRUE(sim::board().setDevice("cable 30 vf=0.88 loss=0.05 fault=20:0.1 load"));
  uiSetObject(OBJECT_DTF);
  const unsigned target = dtfCompletedSweeps() + 1;
  for (int pass = 0; pass < 3000 && dtfCompletedSweeps() < target; ++pass) ASSERT_TRUE(mainPass(pass == 0));
  ASSERT_GE(dtfCompletedSweeps(), target);
  ASSERT_TRUE(mainPass(false));
  const std::string png = root.at("/tmp/dtf.png");
  ASSERT_TRUE(platform::displaySavePng(uiGetBuffer(), png.c_str()));
  if (const char* keep = std::getenv("MOONFISH_KEEP_PNG")) platform::displaySavePng(uiGetBuffer(), keep);
  // The trace is yellow; the fault at 20 m is column 140 + 20 / 30 x 500.
  SDL_Surface* s = uiGetBuffer();
  const std::uint32_t yellow = uiGetColor565(3);
  int highest = 10000, inside = 0, outside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 100; x < 650; ++x) {
      if (uiGetPixel(s, x, y) != yellow) continue;
      const bool in = x >= 140 && x <= 640 && y >= 58 && y <= 388;
      (in ? inside : outside)++;
      if (in && x >= 460 && x <= 480) highest = std::min(highest, y);
    }
  EXPECT_GT(inside, 400);
  EXPECT_EQ(outside, 0);
  // 20 dB on the 0-60 dB scale drawn downwards: row 58 + 20 / 60 x 330.
  EXPECT_NEAR(highest, 58 + 110, 6);
  mainTeardown();
}

}  // namespace
