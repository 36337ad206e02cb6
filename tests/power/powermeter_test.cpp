// The power meter's arithmetic: the legacy detector conversion checked against
// the simulated sensor's own detector law, the calibration download's decoding
// with its damage checks, the watt texts, and the setters' limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "power/powermeter.h"
#include "sim/powersensor.h"
#include "support/testroot.h"

namespace {

class PowerMeter : public ::testing::Test {
 protected:
  void SetUp() override {
    stPM* pm = pmGet();
    pm->extOffset = pm->zeroOffset = 0;
    pm->model = 0;
    pm->calLoaded = 0;
    pm->frequency = 1000;
  }
  // The sensor's download as it lands in the file: run-length coded.
  void writeDownload(const std::vector<std::uint8_t>& coded) {
    root.writeFile(PM_TEMP_CAL_FILE, coded);
  }
  void loadSensorTables(bool peak) {
    pmSetKind(peak ? PM_KIND_PEAK : PM_KIND_AVERAGE);
    writeDownload(sim::legacy::runLengthEncode(sim::legacy::calibrationImage(peak)));
    ASSERT_EQ(pmLoadDetectorCal(PM_CAL_DECODED), 1);
  }
  TestRoot root;
};

// The tables of the simulated sensor turn its detector values back into the
// power it saw, over the band and the level range of each detector kind.
TEST_F(PowerMeter, DetectorValuesConvertBackToThePowerTheSensorSaw) {
  for (bool peak : {true, false}) {
    loadSensorTables(peak);
    const double top = peak ? 10 : 5, bottom = peak ? -55 : -34;
    for (double mhz : {40.0, 1000.0, 1987.5, peak ? 3900.0 : 2950.0}) {
      for (double dbm = bottom; dbm <= top; dbm += 3.7) {
        const unsigned d = sim::legacy::detector(peak, dbm, mhz);
        // The average kind's readings carry the 0.5 dB the display pass takes off.
        const double expected = peak ? dbm : dbm + 0.5;
        EXPECT_NEAR(pmDetectorToDbm(mhz, d), expected, 0.02) << (peak ? "peak " : "average ") << mhz << " MHz";
      }
    }
  }
}

TEST_F(PowerMeter, ZeroAndExternalOffsetsAddToTheConvertedPower) {
  loadSensorTables(true);
  const unsigned d = sim::legacy::detector(true, -20, 1000);
  pmSetZeroOffset(150);
  EXPECT_NEAR(pmDetectorToDbm(1000, d), -18.5, 0.02);
  ASSERT_EQ(pmSetExtOffset(10), 1);
  EXPECT_NEAR(pmDetectorToDbm(1000, d), -8.5, 0.02);
  EXPECT_EQ(pmSetExtOffset(61), 0);
  EXPECT_EQ(pmSetExtOffset(-1), 0);
  EXPECT_FLOAT_EQ(pmGet()->extOffset, 10);
}

// A reply that switches the kind after the frequency was set for the other:
// every table index follows the clamped frequency (ASan watches the reads).
TEST_F(PowerMeter, FrequenciesPastTheTablesUseTheirLastEntries) {
  loadSensorTables(false);
  const unsigned d = sim::legacy::detector(false, -10, 2995);
  pmGet()->frequency = 4000;
  pmSetKind(PM_KIND_AVERAGE);
  EXPECT_FLOAT_EQ(pmGet()->frequency, 3000.0f) << "the kind narrows model 0's range";
  EXPECT_NEAR(pmDetectorToDbm(4000, d), pmDetectorToDbm(2995, d), 1e-9);
  EXPECT_NEAR(pmDetectorToDbm(2995, d), -9.5, 0.05);
}

TEST_F(PowerMeter, DamagedDownloadsAreRefusedAndTheTablesKept) {
  loadSensorTables(true);
  const unsigned d = sim::legacy::detector(true, -20, 1000);
  const double before = pmDetectorToDbm(1000, d);
  std::vector<std::uint8_t> coded = sim::legacy::runLengthEncode(sim::legacy::calibrationImage(true));
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> cut(coded.begin(), coded.begin() + long(coded.size() / 2));
  // Broken off right after a run's marker, before the tables are full.
  std::size_t lastMarker = coded.size() / 2;
  while (lastMarker > 1 && coded[lastMarker] != coded[0]) --lastMarker;
  ASSERT_GT(lastMarker, 1u);
  std::vector<std::uint8_t> dangling(coded.begin(), coded.begin() + long(lastMarker) + 1);
  const Case cases[] = {{"decodes short of the tables", cut},
                        {"ends inside a run", dangling},
                        {"longer than the download buffer", std::vector<std::uint8_t>(PM_DOWNLOAD_BYTES + 1, 7)}};
  for (const Case& c : cases) {
    writeDownload(c.bytes);
    EXPECT_EQ(pmLoadDetectorCal(PM_CAL_DECODED), 0) << c.what;
    EXPECT_DOUBLE_EQ(pmDetectorToDbm(1000, d), before) << c.what;
  }
}

// The last packet of a download is padded: decoding stops at the end of the
// tables, whatever follows (here a run that would overrun them).
TEST_F(PowerMeter, DecodingStopsAtTheEndOfTheTables) {
  loadSensorTables(true);
  std::vector<std::uint8_t> coded = sim::legacy::runLengthEncode(sim::legacy::calibrationImage(false));
  coded.insert(coded.end(), {coded[0], 0xFF, 0xFF, 0x55});
  coded.resize(coded.size() + 40, 0);
  writeDownload(coded);
  pmSetKind(PM_KIND_AVERAGE);
  ASSERT_EQ(pmLoadDetectorCal(PM_CAL_DECODED), 1);
  EXPECT_NEAR(pmDetectorToDbm(1000, sim::legacy::detector(false, -20, 1000)), -19.5, 0.02);
}

TEST_F(PowerMeter, WattTextsFollowTheirDecades) {
  struct Case {
    double dbm;
    const char* text;
  };
  const Case cases[] = {{-75, "Abs. Value : 0.03nW"},   {-60, "Abs. Value : 1.00nW"},
                        {-30, "Abs. Value : 1.00uW"},   {-20, "Abs. Value : 10.00uW"},
                        {0, "Abs. Value : 1.00mW"},     {30, "Abs. Value : 1.00W"},
                        {60, "Abs. Value : 1.00KW"}};
  for (const Case& c : cases) EXPECT_EQ(pmWattText(c.dbm, true), c.text) << c.dbm;
  EXPECT_EQ(pmWattText(0, false), "Abs. Value : ---mW");
}

TEST_F(PowerMeter, SettersKeepTheirLimits) {
  pmSetPower(7000);
  EXPECT_FLOAT_EQ(pmGet()->power, 60.0f);
  pmSetKind(PM_KIND_AVERAGE);
  pmSetDetector(1000);
  EXPECT_EQ(pmGet()->detector, 1500);
  EXPECT_EQ(pmGet()->rowsPerBand, 21u);
  pmSetKind(PM_KIND_PEAK);
  pmSetDetector(1000);
  EXPECT_EQ(pmGet()->detector, 1000);
  pmGet()->frequency = 100;
  pmSetModel(4);
  EXPECT_FLOAT_EQ(pmGet()->frequency, 300.0f);
  EXPECT_EQ(pmSetFrequency(200), 0);
  EXPECT_EQ(pmSetFrequency(3800), 1);
  pmSetModel(99);
  EXPECT_EQ(pmSetFrequency(1000), PM_UNKNOWN_MODEL);
  EXPECT_EQ(pmModelText(4, 3), "Model: ZT431A");
  EXPECT_EQ(pmModelText(99, 0), "Model: --");
  EXPECT_EQ(pmTypeText(6), "Type: Directional");
}

}  // namespace
