// Factory reset on the booted analyzer: the menu items that show reset
// settings, the sweep and the DTF defaults set again while the DTF worker
// sweeps, and the hardware facts of start-up kept.
#include <gtest/gtest.h>

#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "menu/menu.h"
#include "menu/menuscript.h"
#include "menu/settings.h"
#include "support/scenario.h"

namespace {

TEST(FactoryReset, SetsTheItemsTheSweepAndTheDtfAgain) {
  Scenario sc;
  ASSERT_TRUE(sc.booted()) << sc.console();
  stSYSTEM* s = systemGet();
  s->rfSourceFrequency = 2500.0f;
  s->rfSourceLevel = 5;
  s->setting2041 = 1;
  menuUpdateItem(18101, 0, "2500.0MHz", MENU_UPDATE_TEXT);
  menuUpdateItem(18102, 0, "5 dBm", MENU_UPDATE_TEXT);
  menuUpdateItem(2041, 1, "", MENU_UPDATE_INDEX);
  vswrSetSurveyPoint(61);
  vswrGet()->scale[VIEW_VSWR] = stSCALE{10, 1, 9};
  vswrGet()->limitOn[0] = 1;
  {
    const auto lock = dtfLock();
    dtfGet()->rlScale = stSCALE{30, 0, 30};
    dtfGet()->limitState = 1;
  }
  dtfSetSurveyPoint(251);
  // The worker sweeps while the reset runs.
  uiSetObject(OBJECT_DTF);
  sc.passes(3);
  const unsigned sweepsBefore = dtfCompletedSweeps();
  ASSERT_EQ(statusGet()->biasSensePresent, 1u);

  systemFactoryReset();

  EXPECT_EQ(menuscFindItem(18101)->values[0], "1000.0MHz");
  EXPECT_EQ(menuscFindItem(18102)->values[0], "-25 dBm");
  EXPECT_EQ(menuscFindItem(2041)->valueIndex, 0);
  EXPECT_EQ(s->setting2041, 0);
  const stVSWR* v = vswrGet();
  EXPECT_EQ(v->points, 251);
  EXPECT_EQ(v->view, VIEW_VSWR);
  EXPECT_FLOAT_EQ(v->scale[VIEW_VSWR].top, 5.0f);
  EXPECT_EQ(v->limitOn[0], 0);
  // Span 860 MHz about the old centre, then centre 100 MHz: the span shrinks to the lower limit.
  EXPECT_EQ(v->start, 25000000u);
  EXPECT_EQ(v->stop, 175000000u);
  {
    const auto lock = dtfLock();
    const stDTF* d = dtfGet();
    EXPECT_EQ(d->surveyPoint, 501u);
    EXPECT_FLOAT_EQ(d->rlScale.top, 60.0f);
    EXPECT_EQ(d->limitState, 0u);
    EXPECT_FLOAT_EQ(d->fStopDistance, 30.0f);
    EXPECT_FLOAT_EQ(d->fVelocity, 0.88f);
    EXPECT_EQ(d->nWindow, 0u);
  }
  EXPECT_EQ(statusGet()->biasSensePresent, 1u);
  // The worker goes on sweeping with the new plan.
  EXPECT_TRUE(dtfThreadAlive());
  for (int i = 0; i < 400 && dtfCompletedSweeps() == sweepsBefore; ++i) sc.passes(1);
  EXPECT_GT(dtfCompletedSweeps(), sweepsBefore);
}

}  // namespace
