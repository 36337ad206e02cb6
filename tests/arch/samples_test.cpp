// Files the analyzer writes, kept after the test in <build>/arch-samples: the
// ARM build's copies must equal the desktop build's byte for byte (the cross
// build's ArchFiles.SameAsDesktop compares them).
#include <filesystem>
#include <string>

#include "../measure/fixture.h"
#include "dtf/cable.h"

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

}  // namespace
