// Files the analyzer writes, kept after the test in <build>/arch-samples: the
// ARM build's copies must equal the desktop build's byte for byte (the cross
// build's ArchFiles.SameAsDesktop compares them).
#include <filesystem>
#include <string>

#include <cmath>

#include "../measure/fixture.h"
#include "analysis/state.h"
#include "analysis/trace.h"
#include "dtf/band.h"
#include "dtf/cable.h"
#include "dtf/dtf.h"
#include "storage/tracefile.h"

namespace fs = std::filesystem;

namespace {

class ArchSamples : public MeasureOnDisplay {
 protected:
  void SetUp() override {
    MeasureOnDisplay::SetUp();
    fs::create_directories(kSamples);
  }
  // Copies a file of the instrument into the samples.
  void keep(const std::string& instrumentPath) {
    ASSERT_TRUE(root.exists(instrumentPath)) << instrumentPath;
    const fs::path to = fs::path(kSamples) / fs::path(instrumentPath).filename();
    fs::copy_file(root.at(instrumentPath), to, fs::copy_options::overwrite_existing);
  }
  const std::string kSamples = std::string(MOONFISH_BINARY_DIR) + "/arch-samples";
};

TEST_F(ArchSamples, SettingsFile) {
  stSYSTEM* s = systemGet();
  s->backlight = 3;
  s->dateFormat = 2;
  s->keySound = 0;
  s->dtfOffset = -1.25f;
  s->hardwareCode = 0x89ABCDEFu;
  ASSERT_EQ(systemSave(), 1);
  keep("/korvale/system_opt.dat");
}

TEST_F(ArchSamples, CalibrationSet) {
  vswrSetStartFREQ(700.0);
  vswrSetStopFREQ(1100.0);
  testing::internal::CaptureStdout();
  const int results[] = {vswrCalOpen(), vswrCalShort(), vswrCalLoad()};
  testing::internal::GetCapturedStdout();
  for (int r : results) ASSERT_EQ(r, 1);
  for (const char* f : {"/korvale/vswr_open.csv", "/korvale/vswr_short.csv", "/korvale/vswr_load.csv"}) keep(f);
}

TEST_F(ArchSamples, CustomCableFile) {
  ASSERT_EQ(dtfFavoriteAdd("FEEDER-A", "0.88", "6.46", "9.50"), 1);
  ASSERT_EQ(dtfFavoriteAdd("JUMPER \xC5\xBD", "0.8", "20.1", "30"), 1);
  keep(DTF_FAVORITE_FILE);
}

// A trace of a resonance written as a file: the image code, floats scaled to
// integers and the run-length code.
TEST_F(ArchSamples, TraceFile) {
  ASSERT_EQ(traceInit(), 1);
  stTRACE* t = traceGetMutable(0);
  t->mode = OBJECT_VSWR;
  t->points = 251;
  t->state = TRACE_HOLDS_DATA;
  t->view = VIEW_RL;
  t->startMHz = t->xStart = 810.0f;
  t->stopMHz = t->xStop = 910.0f;
  t->top = 60.0f, t->bottom = 0.0f, t->range = 60.0f;
  for (int i = 0; i < t->points; ++i) {
    const float x = float(i - 125) / 20.0f;
    t->complexData[i] = cplx(0.5f / (1 + x * x), 0.3f * x / (1 + x * x));
    t->data[i] = -20.0f * std::log10(std::abs(t->complexData[i]) + 1e-3f);
  }
  const std::uint8_t when[8] = {26, 12, 15, 8, 30, 5, 0, 0};
  std::copy(std::begin(when), std::end(when), t->time);
  std::snprintf(t->label, sizeof t->label, "SITE7.tra");
  TraceImage image{};
  ASSERT_EQ(traceBuildFileImage(0, image), 1);
  ASSERT_EQ(traceFileWrite("/korvale/save/trace/arch.tra", image, false), 1);
  keep("/korvale/save/trace/arch.tra");
}

// A setup with a changed plan, DTF cable and limits: every record field by field.
TEST_F(ArchSamples, SetupFile) {
  // Accepted (a set bit reports the calibration grid left behind).
  ASSERT_NE(vswrSetStopFREQ(1880.0), 0);
  ASSERT_NE(vswrSetStartFREQ(1710.0), 0);
  vswrGet()->limitVswr = 1.35f;
  vswrGet()->lowerGain = -12.5f;
  dtfGet()->fVelocity = 0.82f;
  dtfGet()->fCableLoss = 0.0646f;
  testing::internal::CaptureStdout();
  const int saved = stateSave("/korvale/save/state/arch.sta", STATE_WHERE_INTERNAL);
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(saved, 1);
  keep("/korvale/save/state/arch.sta");
}

TEST_F(ArchSamples, BandFavourites) {
  ASSERT_EQ(bandFavoriteAdd("SITE 12 LTE B3", 1710.0f, 1785.0f), 1);
  ASSERT_EQ(bandFavoriteAdd("TETRA", 380.25f, 399.95f), 1);
  keep(BAND_FAVORITE_FILE);
}

}  // namespace
