// Which data set is on screen: the four accessors by mode and view, and the
// chart of the reflection screens drawing what they name (the diagnostic
// phase and amplitude views included).
#include <SDL.h>

#include <string>

#include "display/chart.h"
#include "dtf/dtf.h"
#include "fixture.h"
#include "measure/survey.h"
#include "support/scenario.h"

namespace {

using Survey = Measure;

TEST_F(Survey, AccessorsFollowModeAndView) {
  stVSWR* v = vswrGet();
  stDTF* d = dtfGet();
  v->points = 126;
  v->average[VIEW_CABLE] = 12.5f;
  d->vswrScale = stSCALE{3.0f, 1.0f, 2.0f};
  d->rlScale = stSCALE{50.0f, 10.0f, 40.0f};
  d->fMeanRl = 21.0f;
  const float* dtfVswr = d->vswrDisplay;
  const float* dtfRl = d->rlDisplay;
  const struct {
    int mode, view, dtfDisplay;
    int scaleType, invert;
    const float* data;
    int count;
    float top, bottom;
    const cplx* complexData;
  } cases[] = {
      {OBJECT_VSWR, VIEW_VSWR, 0, 0, 0, v->vswr, 126, 5, 1, v->corrected},
      {OBJECT_VSWR, VIEW_RL, 0, 1, 1, v->returnLoss, 126, 60, 0, v->corrected},
      {OBJECT_VSWR, VIEW_BOTH, 0, 2, 0, v->returnLoss, 126, 60, 0, v->corrected},
      {OBJECT_VSWR, VIEW_PHASE, 0, 3, 0, vswrPhaseArray(), 126, 1, 0, v->corrected},
      {OBJECT_VSWR, VIEW_AMPL, 0, 4, 0, vswrAmplitudeArray(), 126, 130, 30, v->corrected},
      {OBJECT_VSWR, VIEW_CABLE, 0, 5, 1, v->returnLoss, 126, 60, 0, v->corrected},
      {OBJECT_DTF, VIEW_VSWR, 0, 0, 0, dtfVswr, 501, 3, 1, d->corrected},
      {OBJECT_DTF, VIEW_VSWR, 1, 1, 1, dtfRl, 501, 50, 10, d->corrected},
      {OBJECT_DTF, VIEW_AMPL, 1, 4, 1, dtfRl, 501, 50, 10, d->corrected},  // view 4 wins the scale type
      {OBJECT_CABLE, VIEW_CABLE, 0, 5, 1, v->cableLoss, 126, 30, 0, v->corrected},
      {OBJECT_CABLE, VIEW_AMPL, 0, 4, 1, v->cableLoss, 126, 30, 0, v->corrected},
      {OBJECT_ILOSS, VIEW_LOSS, 0, 7, 0, v->returnLoss, 126, 10, -70, v->corrected},
      {OBJECT_IGAIN, VIEW_GAIN, 0, 6, 0, v->returnLoss, 126, 50, -80, v->corrected},
      {OBJECT_POWER, VIEW_VSWR, 0, 0, 0, v->returnLoss, 126, 60, 0, nullptr},
      {OBJECT_RFSOURCE, VIEW_RL, 0, 0, 0, v->returnLoss, 126, 60, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " view " << c.view << " dtf " << c.dtfDisplay);
    uiSetObject(c.mode);
    v->view = c.view;
    d->nDisplay = c.dtfDisplay;
    EXPECT_EQ(globalGetScaleType(), c.scaleType);
    EXPECT_EQ(globalSurveyIsInvert(), c.invert);
    EXPECT_EQ(globalGetCplxData(), c.complexData);
    int count = -1;
    float top = -1, bottom = -1;
    EXPECT_EQ(globalGetSurveyInfo(&count, &top, &bottom, nullptr), c.data);
    EXPECT_EQ(count, c.count);
    EXPECT_FLOAT_EQ(top, c.top);
    EXPECT_FLOAT_EQ(bottom, c.bottom);
  }
  float mean = 0;
  uiSetObject(OBJECT_CABLE);
  globalGetSurveyInfo(nullptr, nullptr, nullptr, &mean);
  EXPECT_FLOAT_EQ(mean, 12.5f);
  uiSetObject(OBJECT_DTF);
  d->nDisplay = DTF_DISPLAY_RL;
  globalGetSurveyInfo(nullptr, nullptr, nullptr, &mean);
  EXPECT_FLOAT_EQ(mean, 21.0f);
}

TEST(SurveyDeath, AMissingDtfContextIsAProgrammingError) {
  EXPECT_DEATH(
      {
        globalSetDtfSource(nullptr);
        globalGetScaleType();
      },
      "pDTF in globalGetScaleType");
}

// Pixels of one colour slot inside the chart rectangle.
int chartPixels(int slot) {
  SDL_Surface* s = uiGetBuffer();
  const Uint16 colour = Uint16(uiGetColor565(slot));
  int n = 0;
  SDL_LockSurface(s);
  for (int y = CHART_Y; y <= CHART_BOTTOM_ROW; ++y)
    for (int x = CHART_X; x < CHART_X + CHART_W; ++x)
      n += static_cast<const Uint16*>(s->pixels)[y * s->pitch / 2 + x] == colour ? 1 : 0;
  SDL_UnlockSurface(s);
  return n;
}

// Diagnostic views on the booted analyzer: a sweep, then the chart.
class DiagnosticViews : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sc.booted()) << sc.console();
    vswrSetDiagnosticLogging(true);
    vswrSetSurveyPoint(61);
  }
  void TearDown() override {
    vswrSetDiagnosticLogging(false);
    vswrSetAmplitudeHold(false);
  }
  // Passes until one sweep completed (61 points at 40 a pass), the screen drawn.
  void sweep() { sc.passes(4); }
  Scenario sc;
};

TEST_F(DiagnosticViews, PhaseViewDrawsTheNormalisedPhase) {
  vswrSetScaleType(VIEW_PHASE);
  sweep();
  sc.png("view3_phase");
  // The phase of the default antenna turns over the sweep: a trace, not a flat line.
  EXPECT_GT(chartPixels(COLOR_YELLOW), CHART_W);
  for (int i = 0; i < 61; ++i) {
    EXPECT_GE(vswrPhaseArray()[i], 0.0f);
    EXPECT_LE(vswrPhaseArray()[i], 1.0f);
  }
}

TEST_F(DiagnosticViews, AmplitudeViewDrawsTheTestLevelAndItsRunningExtremes) {
  vswrSetScaleType(VIEW_AMPL);
  sweep();
  EXPECT_GT(chartPixels(COLOR_YELLOW), CHART_W / 2);
  EXPECT_EQ(chartPixels(COLOR_BLUE), 0);
  vswrSetAmplitudeHold(true);
  EXPECT_FLOAT_EQ(vswrAmplitudeMax()[VSWR_HOLD_POINTS - 1], VSWR_HOLD_MAX_START);
  EXPECT_FLOAT_EQ(vswrAmplitudeMin()[VSWR_HOLD_POINTS - 1], VSWR_HOLD_MIN_START);
  sweep();
  // A matched load reflects far less than the antenna: the maximum (blue)
  // stays at the antenna's level above the live trace.
  ASSERT_TRUE(sim::board().setDevice("load"));
  sweep();
  sc.png("view4_amplitude");
  EXPECT_GT(chartPixels(COLOR_BLUE), CHART_W / 2);
  for (int i = 0; i < 61; ++i) {
    EXPECT_LE(vswrAmplitudeMin()[i], vswrAmplitudeArray()[i]);
    EXPECT_GE(vswrAmplitudeMax()[i], vswrAmplitudeArray()[i]);
    EXPECT_GT(vswrAmplitudeArray()[i], 30.0f);  // a live level, inside the view's scale
  }
}

}  // namespace
