// The setup image read back: the file decoded independently, the two older
// generations, and files from outside (a stick, the PC) whose values no
// setter would take, each refused with the setup left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "analysis/marker.h"
#include "analysis/state.h"
#include "analysis/state_layout.h"
#include "core/bytes.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "power/powermeter.h"
#include "storage/file.h"
#include "storage/rlcode.h"
#include "support/scenario.h"

namespace {

using namespace stateimg;
using Bytes = std::vector<std::uint8_t>;

// Checks what a saved setup file contains and which files a load accepts. stateEncode gives the
// live setup as a flat byte image, the tests change bytes at the offsets of the layout header,
// writeImage compresses the result into this one probe file, and stateLoad reads it back. A
// refused load must leave a fresh stateEncode equal to the one taken before it. A sweep position
// out of range is the exception: it is reset and the rest of the file is taken. Each test boots
// its own analyzer through the fixture.
constexpr const char* kFile = "/korvale/save/state/probe.sta";
// A separate decoder script run with python3, so an error shared by the program's own encoder and
// decoder cannot hide.
const std::string kOracle = std::string(MOONFISH_SOURCE_DIR) + "/tests/storage/trace_oracle.py";
// The power meter part follows the DTF part directly and the markers follow the power meter, so a
// change in either size moves the later offsets.
constexpr std::size_t kPmAt = DTF_AT + DTF_SIZE, kMarkerAt = kPmAt + PM_SIZE;

Bytes readHostFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Compresses the image correctly whatever its values are, so a refused load is due to the content
// or size and not to a broken code. A failed assertion here leaves only this helper, and the
// calling test runs on.
void writeImage(const Bytes& image) { ASSERT_EQ(fileWriteCompressed(kFile, image.data(), image.size(), true), 1); }

class SetupImage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  Scenario s;
};

TEST_F(SetupImage, SavedFileDecodesIndependentlyToTheCurrentImageSize) {
  ASSERT_GT(vswrSetStopFREQ(1880.0), 0);
  ASSERT_GT(vswrSetStartFREQ(1710.0), 0);
  ASSERT_EQ(vswrSetSurveyPoint(126), 1);
  ASSERT_EQ(stateSave(kFile, STATE_WHERE_INTERNAL), 1);
  const std::string decoded = s.root().folder() + "/decoded.bin";
  ASSERT_EQ(std::system(("python3 " + kOracle + " decode " + s.root().at(kFile) + " " + decoded).c_str()), 0);
  const Bytes image = readHostFile(decoded);
  // The size is written out as a number on purpose of the check: a layout change that alters the
  // file format fails here even if the constants agree with each other.
  ASSERT_EQ(image.size(), 200760u);
  // The setters take MHz and the image holds whole Hz, so 1710.0 becomes 1710000000.
  EXPECT_EQ(bytes::getU32(image.data(), SW_START), 1710000000u);
  EXPECT_EQ(bytes::getU32(image.data(), SW_STOP), 1880000000u);
  EXPECT_EQ(bytes::getI32(image.data(), SW_POINTS), 126);
}

TEST_F(SetupImage, OlderGenerationsRestoreWhatTheyHold) {
  ASSERT_GT(vswrSetStopFREQ(2170.0), 0);
  ASSERT_GT(vswrSetStartFREQ(1920.0), 0);
  ASSERT_EQ(dtfSetVelocity(0.79f), 1);
  markerTable(0)[1].on = 1;
  pmGet()->extOffset = 30.0f;
  // Taken after the five settings above, so these are the values each older image should bring
  // back, as far as it holds them.
  const Bytes current = stateEncode();

  struct Case {
    const char* name;
    Bytes image;
    bool holdsPmAndMarkers;
  };
  Bytes oldDtf = current;  // the DTF part 16 bytes shorter, the rest follows it
  // Removing the 16 bytes moves everything behind the DTF part forward: 200760 - 16 = 200744. A
  // loader that used the current offsets would read the power meter and markers from the wrong
  // place.
  oldDtf.erase(oldDtf.begin() + long(DTF_AT + DTF_SIZE_OLD), oldDtf.begin() + long(DTF_AT + DTF_SIZE));
  const Case cases[] = {
      {"200744", oldDtf, true},
      {"198060", Bytes(current.begin(), current.begin() + long(IMAGE_SIZE_SWEEP_DTF)), false},
  };
  for (const Case& c : cases) {
    // The case name doubles as the expected size in bytes, so a layout change cannot quietly turn
    // the case into some other size.
    ASSERT_EQ(c.image.size(), std::size_t(std::atoi(c.name)));
    // The live setup is moved away from the saved values, so a load that restored nothing would
    // show. Start goes down before stop because the range was 1920 to 2170 MHz, and a stop of 200
    // MHz set first would lie below the start.
    ASSERT_GT(vswrSetStartFREQ(100.0), 0);
    ASSERT_GT(vswrSetStopFREQ(200.0), 0);
    ASSERT_EQ(dtfSetVelocity(0.6f), 1);
    markerTable(0)[1].on = 0;
    pmGet()->extOffset = 3.0f;
    writeImage(c.image);
    ASSERT_EQ(stateLoad(kFile, IMAGE_SIZE), 1) << c.name;
    EXPECT_EQ(vswrGet()->start, 1920000000u) << c.name;
    EXPECT_EQ(vswrGet()->stop, 2170000000u) << c.name;
    EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.79f) << c.name;
    // The 198060-byte image ends before these parts, so the live values set above, marker off and
    // offset 3.0, must remain.
    EXPECT_EQ(markerTable(0)[1].on, c.holdsPmAndMarkers ? 1 : 0) << c.name;
    EXPECT_FLOAT_EQ(pmGet()->extOffset, c.holdsPmAndMarkers ? 30.0f : 3.0f) << c.name;
  }
}

TEST_F(SetupImage, TextsWithoutTheirEndAreCutInsideTheirFields) {
  Bytes image = stateEncode();
  // Fills the whole field including the place of the closing zero, so a plain string copy would
  // run on into the next field.
  std::memset(image.data() + DTF_AT + DT_CABLE_NAME, 'A', DTF_CABLE_NAME);
  std::memset(image.data() + SW_REFL_GRID + GRID_DATE, 'B', VSWR_LABEL);
  std::memset(image.data() + kMarkerAt + MK_TABLES + MR_LABEL, 'C', 30);
  writeImage(image);
  ASSERT_EQ(stateLoad(kFile, IMAGE_SIZE), 1);
  EXPECT_EQ(std::string(dtfGet()->szCableName), std::string(DTF_CABLE_NAME - 1, 'A'));
  EXPECT_EQ(std::string(vswrGet()->reflGrid.date), std::string(VSWR_LABEL - 1, 'B'));
  // The field has 30 bytes and all were overwritten; the load keeps 29 characters and gives the
  // last byte to the closing zero.
  EXPECT_EQ(std::string(markerTable(0)[0].label), std::string(29, 'C'));
  s.passes(2);
}

using Mutation = std::function<void(Bytes&)>;
// The offset and value are captured by copy, because the mutation runs long after this call has
// returned.
Mutation i32At(std::size_t o, std::int32_t v) {
  return [=](Bytes& b) { bytes::putI32(b.data(), o, v); };
}
Mutation i16At(std::size_t o, std::int16_t v) {
  return [=](Bytes& b) { bytes::putI16(b.data(), o, v); };
}
Mutation f32At(std::size_t o, float v) {
  return [=](Bytes& b) { bytes::putF32(b.data(), o, v); };
}
// The index is not checked, so the offset must lie inside the full-size image.
Mutation byteAt(std::size_t o, std::uint8_t v) {
  return [=](Bytes& b) { b[o] = v; };
}
// Cuts the image or pads it with zeros, which leaves the remaining fields valid and makes the size
// the only thing wrong.
Mutation resize(std::size_t n) {
  return [=](Bytes& b) { b.resize(n, 0); };
}

TEST_F(SetupImage, HostileImagesChangeNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The fifth record of the first marker table, index 4, so the checks must reach beyond the first
  // record.
  const std::size_t marker5 = kMarkerAt + MK_TABLES + 4 * MR_SIZE;
  struct Case {
    const char* name;
    Mutation mutate;
  };
  // Many values sit just past a limit. The band mask 8 is 1 << 3, one bit above the three band
  // markers' bits 0 to 2, and 198061 is one byte more than an accepted size, so sizes must match
  // exactly.
  const Case cases[] = {
      {"points 1000", i32At(SW_POINTS, 1000)},
      {"view 99", i32At(SW_VIEW, 99)},
      {"mode 5", i32At(SW_MODE, 5)},
      {"start at stop", [](Bytes& b) { bytes::putU32(b.data(), SW_START, bytes::getU32(b.data(), SW_STOP)); }},
      {"scale without range", f32At(SW_SCALE + 2 * F32, 0.0f)},
      {"sweep limit not a number", f32At(SW_LIMITS, nan)},
      {"cal valid 2", byteAt(SW_CAL_VALID, 2)},
      {"calibration grid step 0",
       [](Bytes& b) {
         // Start and stop are given a proper range of 100 to 200 MHz, which leaves the zero step
         // as the only fault in the grid.
         bytes::putU32(b.data(), SW_REFL_GRID + GRID_START, 100000000);
         bytes::putU32(b.data(), SW_REFL_GRID + GRID_STOP, 200000000);
         bytes::putU32(b.data(), SW_REFL_GRID + GRID_STEP, 0);
       }},
      {"bias voltage 13", i32At(SW_SYS_BIAS_VOLTAGE, 13)},
      {"DTF points 1000", i32At(DTF_AT + DT_SURVEY_POINT, 1000)},
      {"DTF window 9", i32At(DTF_AT + DT_WINDOW, 9)},
      {"DTF unit 2", i32At(DTF_AT + DT_UNIT, 2)},
      {"DTF display 7", i32At(DTF_AT + DT_DISPLAY, 7)},
      {"DTF velocity 0", f32At(DTF_AT + DT_VELOCITY, 0.0f)},
      {"DTF stop distance not a number", f32At(DTF_AT + DT_STOP_DISTANCE, nan)},
      {"DTF distance limit 0", i32At(DTF_AT + DT_DISTANCE_LIMIT, 0)},
      {"power meter kind 2", byteAt(kPmAt + PM_KIND, 2)},
      {"power meter rows 99", i32At(kPmAt + PM_ROWS, 99)},
      {"power meter model 3", i16At(kPmAt + PM_MODEL, 3)},
      {"power meter display mode 4", i32At(kPmAt + PM_DISPLAY_MODE, 4)},
      {"power meter frequency 5 GHz", f32At(kPmAt + PM_FREQUENCY, 5000.0f)},
      {"power meter scale upside down", f32At(kPmAt + PM_SCALE_MAX, -100.0f)},
      {"marker point 1001", i16At(marker5 + MR_POINT, 1001)},
      {"marker reference point negative", i16At(marker5 + MR_REF_POINT, -1)},
      {"current marker 6", i32At(kMarkerAt + MK_CURRENT_COPY + 8, 6)},
      {"band marker stop 501", i32At(kMarkerAt + MK_BAND_STOP, 501)},
      {"band marker start past its stop", i32At(kMarkerAt + MK_BAND_START + 4, 400)},
      {"band mask bit 3", i32At(kMarkerAt + MK_BAND_MASK, 8)},
      {"selected band marker 3", i32At(kMarkerAt + MK_BAND_SELECTED, 3)},
      {"size 200000", resize(200000)},
      {"size 198061", resize(IMAGE_SIZE_SWEEP_DTF + 1)},
      {"size 0", resize(0)},
  };
  const Bytes before = stateEncode();
  const int objectBefore = uiGetObject();
  for (const Case& c : cases) {
    Bytes image = before;
    c.mutate(image);
    // An image without bytes is not compressed but written as an empty file.
    if (image.empty()) {
      s.root().writeText(kFile, "");
    } else {
      writeImage(image);
    }
    EXPECT_EQ(stateLoad(kFile, IMAGE_SIZE), 0) << c.name;
    // Comparing the whole image also catches a load that had stored some parts before it met the
    // bad value.
    EXPECT_EQ(stateEncode(), before) << c.name;
    EXPECT_EQ(uiGetObject(), objectBefore) << c.name;
  }
  // The unmodified image is taken, so each refusal above came from its one change.
  writeImage(before);
  EXPECT_EQ(stateLoad(kFile, IMAGE_SIZE), 1);
}

// A state saved while the DTF sweeps holds the DTF's position, beyond the
// reflection sweep's points: the file is taken and the sweep starts again.
TEST_F(SetupImage, ASweepPositionOutsideTheSweepStartsItAgain) {
  const Bytes before = stateEncode();
  const std::int32_t points = bytes::getI32(before.data(), SW_POINTS);
  struct Case {
    std::int32_t current, measured, currentAfter, measuredAfter;
  };
  // The current point must lie in 0 to points - 1 and the measured count in 0 to points. One bad
  // value resets both, as with 3 and points + 1. The last case sits on both upper limits and is
  // kept.
  const Case cases[] = {{points + 171, 80, 0, 0}, {points, 0, 0, 0}, {-1, 0, 0, 0},
                        {3, points + 1, 0, 0},    {3, -1, 0, 0},     {points - 1, points, points - 1, points}};
  for (const Case& c : cases) {
    Bytes image = before;
    bytes::putI32(image.data(), SW_CURRENT_POINT, c.current);
    bytes::putI32(image.data(), SW_POINTS_MEASURED, c.measured);
    writeImage(image);
    ASSERT_EQ(stateLoad(kFile, IMAGE_SIZE), 1) << c.current << "/" << c.measured;
    EXPECT_EQ(vswrGet()->currentPoint.load(), c.currentAfter) << c.current << "/" << c.measured;
    EXPECT_EQ(vswrGet()->pointsMeasured, c.measuredAfter) << c.current << "/" << c.measured;
  }
}

TEST_F(SetupImage, DamagedAndOversizedFilesChangeNothing) {
  const Bytes before = stateEncode();
  writeImage(before);
  const Bytes file = readHostFile(s.root().at(kFile));
  // The cut below needs a last byte to remove.
  ASSERT_GT(file.size(), 4u);
  // The code of a zero-filled tail is a run: cut it, and the file ends inside it.
  s.root().writeFile(kFile, std::vector<unsigned char>(file.begin(), file.end() - 1));
  EXPECT_EQ(stateLoad(kFile, IMAGE_SIZE), 0);
  EXPECT_EQ(stateEncode(), before);

  Bytes longer = before;
  // The extra zeros compress without trouble, so only the decoded length, 100 bytes over the
  // limit, can cause the refusal.
  longer.resize(IMAGE_SIZE + 100, 0);
  writeImage(longer);
  EXPECT_EQ(stateLoad(kFile, IMAGE_SIZE), 0) << "more than the largest image";
  EXPECT_EQ(stateEncode(), before);

  fileRemove(kFile);
  EXPECT_EQ(stateLoad(kFile, IMAGE_SIZE), 0) << "missing";
}

}  // namespace
