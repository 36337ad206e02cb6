// The in-memory snapshot the recall view returns through: plan, DTF
// settings, power meter, markers and band markers come back as they were.
#include <gtest/gtest.h>

#include "analysis/marker.h"
#include "analysis/state.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "power/powermeter.h"
#include "support/scenario.h"

namespace {

// Each test sets values through the program's own setters, saves, changes them and loads, so that
// a value the load skips shows up as a mismatch. The fixture boots a complete Scenario first, and
// the tests then work on the settings that the getters expose. The second test also moves the
// start-up state, because the load treats the mode and the band markers differently until start-up
// has completed.
class Snapshot : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

TEST_F(Snapshot, RestoresWhatChangedSinceItWasTaken) {
  ASSERT_GT(vswrSetStartFREQ(800.0), 0);
  ASSERT_GT(vswrSetStopFREQ(1000.0), 0);
  ASSERT_EQ(dtfSetVelocity(0.66f), 1);
  ASSERT_EQ(dtfSetWindow(1), 1);
  uiSetObject(OBJECT_DTF);
  markerSelect(2);
  ASSERT_EQ(markerOn(1), 1);
  markerGet(2)->point = 123;
  bandmarkerSetOn(1, 1);
  pmGet()->extOffset = 12.5f;
  stateSaveNOverlay();

  ASSERT_GT(vswrSetStartFREQ(100.0), 0);
  ASSERT_GT(vswrSetStopFREQ(3000.0), 0);
  ASSERT_EQ(dtfSetVelocity(0.9f), 1);
  ASSERT_EQ(dtfSetWindow(0), 1);
  markerAllOff();
  bandmarkerSetOn(1, 0);
  pmGet()->extOffset = 0;
  uiSetObject(OBJECT_VSWR);

  ASSERT_EQ(stateLoadNOverlay(), 1);
  // The setters take MHz and these fields hold Hz, so 800.0 reads back as 800000000. The centre is
  // never set here; it must agree with the restored edges, (800 + 1000) / 2 = 900 MHz.
  EXPECT_EQ(vswrGet()->start, 800000000u);
  EXPECT_EQ(vswrGet()->stop, 1000000000u);
  EXPECT_EQ(vswrGet()->centre, 900000000u);
  EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.66f);
  EXPECT_EQ(dtfGet()->nWindow, 1u);
  EXPECT_EQ(uiGetObject(), OBJECT_DTF);
  EXPECT_EQ(markerGetCurrent(), 2);
  EXPECT_EQ(markerGet(2)->on, 1);
  EXPECT_EQ(markerGet(2)->point, 123);
  EXPECT_EQ(bandmarkerGet(1)->on, 1);
  EXPECT_FLOAT_EQ(pmGet()->extOffset, 12.5f);
  s.passes(3);
}

TEST_F(Snapshot, BeforeStartUpCompletedModeAndBandMarkersStay) {
  uiSetObject(OBJECT_DTF);
  bandmarkerSetOn(0, 1);
  ASSERT_EQ(dtfSetVelocity(0.66f), 1);
  stateSaveNOverlay();
  uiSetObject(OBJECT_VSWR);
  bandmarkerSetOn(0, 0);
  ASSERT_EQ(dtfSetVelocity(0.9f), 1);

  stateResetStartup();
  ASSERT_EQ(stateLoadNOverlay(), 1);
  EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.66f);
  EXPECT_EQ(uiGetObject(), OBJECT_VSWR);
  EXPECT_EQ(vswrGet()->mode, OBJECT_VSWR) << "the sweep's copy of the mode";
  EXPECT_EQ(bandmarkerGet(0)->on, 0);

  // Completing start-up and loading the same snapshot again now brings back the mode and the band
  // marker, so the first load did not use the snapshot up.
  stateLoadLast();
  ASSERT_TRUE(stateStartupComplete());
  ASSERT_EQ(stateLoadNOverlay(), 1);
  EXPECT_EQ(uiGetObject(), OBJECT_DTF);
  EXPECT_EQ(bandmarkerGet(0)->on, 1);
}

}  // namespace
