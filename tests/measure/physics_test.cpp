// The measurement against the simulated board's physics: a calibration with
// the three standards, then devices whose reflection follows from circuit
// theory; the factory tables; resonance, cable loss and the lost reference.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fixture.h"
#include "core/events.h"
#include "support/headless.h"

namespace {

constexpr double kZ0 = 50.0;

double vswrOfLoad(double ohms) {
  const double g = std::fabs((ohms - kZ0) / (ohms + kZ0));
  return (1 + g) / (1 - g);
}

class Physics : public Measure {
 protected:
  void SetUp() override {
    Measure::SetUp();
    useHeadlessDisplay();
    testing::internal::CaptureStdout();
    ASSERT_EQ(uiInit(), 1);  // calibrations pump events
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override { releaseAnalyzer(); }

  void plan(double startMHz, double stopMHz, int points) {
    vswrSetStopFREQ(stopMHz);
    vswrSetStartFREQ(startMHz);
    vswrSetStopFREQ(stopMHz);
    ASSERT_EQ(vswrSetSurveyPoint(points), 1);
    ASSERT_EQ(vswrGet()->start, std::uint32_t(startMHz * 1e6));
    ASSERT_EQ(vswrGet()->stop, std::uint32_t(stopMHz * 1e6));
  }

  void connect(const char* device) {
    std::string error;
    ASSERT_TRUE(sim::board().setDevice(device, &error)) << error;
  }

  // Open, short and load, each measured with its standard connected.
  void measureReflectionStandards() {
    connect("open");
    ASSERT_EQ(vswrCalOpen(), 1);
    connect("short");
    ASSERT_EQ(vswrCalShort(), 1);
    connect("load");
    ASSERT_EQ(vswrCalLoad(), 1);
  }

  void calibrate() {
    testing::internal::CaptureStdout();
    measureReflectionStandards();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(vswrGet()->calValid[CAL_SET_REFLECTION], 1);
    ASSERT_EQ(vswrCalState(), CAL_STATE_ON);
  }

  // One whole sweep through the per-pass batches.
  void sweep() {
    vswrGet()->currentPoint = 0;
    vswrSetHold(false);
    systemGet()->singleSweep = 1;
    testing::internal::CaptureStdout();
    for (int pass = 0; pass < 100 && !vswrGetHold(); ++pass) vswrDraw();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(vswrGetHold()) << "the sweep did not complete";
  }

  double frequencyMHz(int i) { return vswrPointFrequency(i) / 1e6; }
};

TEST_F(Physics, CalibratedLoadsReadTheirVswrAcrossTheBand) {
  plan(25, 4000, 101);
  calibrate();
  for (double ohms : {25.0, 50.0, 100.0, 150.0}) {
    SCOPED_TRACE(ohms);
    connect(("load " + std::to_string(ohms)).c_str());
    sweep();
    const stVSWR* v = vswrGet();
    double worst = 0;
    for (int i = 0; i < v->points; ++i) {
      worst = std::max(worst, std::fabs(v->vswr[i] - vswrOfLoad(ohms)));
      EXPECT_NEAR(v->returnLoss[i], -20 * std::log10(std::max(std::fabs((ohms - kZ0) / (ohms + kZ0)), 1e-3)),
                  ohms == 50.0 ? 60.0 : 0.2)
          << frequencyMHz(i);
    }
    EXPECT_LT(worst, 0.05);
  }
}

TEST_F(Physics, FactoryTablesServeWithoutAUserCalibration) {
  plan(25, 4000, 101);
  ASSERT_EQ(vswrCalState(), CAL_STATE_OFF);
  for (double ohms : {25.0, 100.0, 150.0}) {
    SCOPED_TRACE(ohms);
    connect(("load " + std::to_string(ohms)).c_str());
    sweep();
    for (int i = 0; i < vswrGet()->points; ++i)
      EXPECT_NEAR(vswrGet()->vswr[i], vswrOfLoad(ohms), 0.1) << frequencyMHz(i);  // a 100 kHz table grid
  }
}

TEST_F(Physics, AntennaResonanceLiesAtItsFrequency) {
  plan(1500, 2100, 251);
  calibrate();
  connect("antenna 1800 rl=25 bw=100");
  sweep();
  const stVSWR* v = vswrGet();
  int best = 0;
  for (int i = 1; i < v->points; ++i)
    if (v->returnLoss[i] > v->returnLoss[best]) best = i;
  EXPECT_NEAR(frequencyMHz(best), 1800.0, v->step / 1e6);
  EXPECT_NEAR(v->returnLoss[best], 25.0, 1.0);
}

TEST_F(Physics, CableLossOfAShortedCableIsItsOneWayLoss) {
  plan(200, 3000, 101);
  calibrate();
  uiSetObject(OBJECT_CABLE);
  vswrSetScaleType(VIEW_CABLE);
  connect("cable 30 vf=0.88 loss=0.1 short");
  sweep();
  const stVSWR* v = vswrGet();
  for (int i = 0; i < v->points; i += 10) {
    const double expected = 30 * 0.1 * std::sqrt(frequencyMHz(i) / 1000.0);
    EXPECT_NEAR(v->cableLoss[i], expected, 0.15) << frequencyMHz(i);
  }
}

TEST_F(Physics, SmallReflectionsAreShapedBeforeTheyAreStored) {
  plan(800, 900, 51);
  calibrate();
  const double gamma = 0.005;
  connect(("load " + std::to_string(kZ0 * (1 + gamma) / (1 - gamma))).c_str());
  sweep();
  const double shaped = std::pow(gamma, 1.9) / std::pow(0.01, 0.9);  // m / (0.01 / m)^0.9
  for (int i = 0; i < vswrGet()->points; i += 10)
    EXPECT_NEAR(std::abs(vswrGet()->corrected[i]), shaped, 0.25 * shaped) << frequencyMHz(i);
}

TEST_F(Physics, LostReferenceStopsTheCalibrationAndKeepsTheOldStandard) {
  plan(800, 900, 51);
  calibrate();
  const std::string before = root.readText("/korvale/vswr_open.csv");
  const cplx slot = vswrGet()->cal[CAL_OPEN][500];
  sim::BoardFaults faults = sim::board().faults();
  faults.deadSource = true;
  sim::board().setFaults(faults);
  connect("open");
  testing::internal::CaptureStdout();
  EXPECT_EQ(vswrCalOpen(), CAL_NO_REFERENCE);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(root.readText("/korvale/vswr_open.csv"), before);
  EXPECT_EQ(vswrGet()->cal[CAL_OPEN][500], slot);
  EXPECT_EQ(vswrGet()->standardDone[STD_OPEN], 0);
  EXPECT_EQ(vswrGet()->calValid[CAL_SET_REFLECTION], 1) << "the old calibration is still whole";
  EXPECT_FALSE(vswrGetHold());
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
  // A point without reference carries the marker value after the retries.
  cplx out;
  vswrMeasure(&out, 850e6);
  EXPECT_FLOAT_EQ(out.imag(), NO_REFERENCE_IM);
}

// Insertion loss: the seven-sweep calibration, then an attenuator between the
// ports reads its loss; the port-1 sweeps become the reflection standards.
TEST_F(Physics, InsertionLossCalibrationAndAnAttenuator) {
  uiSetObject(OBJECT_ILOSS);
  vswrSetScaleType(VIEW_LOSS);
  plan(100, 3000, 51);
  testing::internal::CaptureStdout();
  measureReflectionStandards();
  connect("thru");
  ASSERT_EQ(vswrCalThru(), 1);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("Thru Cal OK...\n\r"), std::string::npos);
  const stVSWR* v = vswrGet();
  EXPECT_EQ(v->calValid[CAL_SET_LOSS], 1);
  EXPECT_EQ(v->calValid[CAL_SET_REFLECTION], 1);
  EXPECT_EQ(root.readText("/korvale/vswr_open.csv"), root.readText("/korvale/vswr_open_l1.csv"));
  EXPECT_EQ(v->cal[CAL_OPEN][77], v->cal[CAL_L_OPEN1][77]);
  for (double db : {0.0, 20.0, 40.0}) {
    SCOPED_TRACE(db);
    connect(db == 0 ? "thru" : ("attenuator " + std::to_string(db)).c_str());
    sweep();
    for (int i = 0; i < v->points; i += 5) EXPECT_NEAR(v->returnLoss[i], -db, 0.3) << frequencyMHz(i);
  }
}

// Insertion gain: the seven sweeps with ATT1 on, then an amplifier reads its
// gain; the thru leaves the gain scale at +50 / -80 dB, and the calibration
// counts only while ATT2 stays as it was at calibration time.
TEST_F(Physics, InsertionGainCalibrationAndItsAttenuatorSetting) {
  uiSetObject(OBJECT_IGAIN);
  vswrSetScaleType(VIEW_GAIN);
  plan(100, 3000, 51);
  stVSWR* v = vswrGet();
  v->scale[VIEW_GAIN] = stSCALE{10, -10, 20};
  testing::internal::CaptureStdout();
  measureReflectionStandards();
  connect("thru");
  ASSERT_EQ(vswrCalThru(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(v->calValid[CAL_SET_GAIN], 1);
  EXPECT_EQ(v->calValid[CAL_SET_REFLECTION], 0) << "only an insertion-loss set serves reflection";
  EXPECT_FLOAT_EQ(v->scale[VIEW_GAIN].top, 50.0f);
  EXPECT_FLOAT_EQ(v->scale[VIEW_GAIN].bottom, -80.0f);
  EXPECT_EQ(vswrCalState(), CAL_STATE_ON);
  for (double db : {0.0, 20.0}) {
    SCOPED_TRACE(db);
    connect(db == 0 ? "thru" : ("amplifier " + std::to_string(db)).c_str());
    sweep();
    for (int i = 0; i < v->points; i += 5) EXPECT_NEAR(v->returnLoss[i], db, 0.5) << frequencyMHz(i);
  }
  // ATT2 switched after the calibration: off; switched back: on again.
  statusGet()->att2Setting = 1;
  EXPECT_EQ(vswrCalState(), CAL_STATE_OFF);
  statusGet()->att2Setting = 0;
  EXPECT_EQ(vswrCalState(), CAL_STATE_ON);
  uiSetObject(OBJECT_ILOSS);
  EXPECT_EQ(vswrCalState(), CAL_STATE_OFF) << "the loss set was never calibrated";
}

// Raw-dump mode measures without the reference check: a dead source does
// not stop the sweep at its first point (ESC at the third point ends it).
int _pumpRuns = 0;
int escAtThirdPoint() { return ++_pumpRuns == 3 ? 0x34 : 0; }

TEST_F(Physics, RawDumpSkipsTheReferenceCheck) {
  plan(800, 900, 51);
  sim::BoardFaults faults = sim::board().faults();
  faults.deadSource = true;
  sim::board().setFaults(faults);
  connect("short");
  eventSetPump(escAtThirdPoint);
  testing::internal::CaptureStdout();
  vswrSetRawDump(true);
  const int withDump = vswrCalShort();
  const int runsWithDump = _pumpRuns;
  vswrSetRawDump(false);
  _pumpRuns = 0;
  const int without = vswrCalShort();
  testing::internal::GetCapturedStdout();
  eventSetPump(nullptr);
  EXPECT_EQ(withDump, 0) << "cancelled, not stopped by the reference";
  EXPECT_EQ(runsWithDump, 3);
  EXPECT_EQ(without, CAL_NO_REFERENCE);
  EXPECT_EQ(_pumpRuns, 1);
}

}  // namespace
