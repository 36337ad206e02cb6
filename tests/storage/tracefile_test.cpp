// Trace files: the run-length code at its edges, the image round trip, files
// written and read by an independent encoder, the old layout, and files that
// must be refused because they came damaged or hostile from a stick.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/global.h"
#include "storage/file.h"
#include "storage/rlcode.h"
#include "storage/tracefile.h"
#include "support/testroot.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The path is fixed when the test is built, so the source tree must still be there when it runs.
const std::string kOracle = std::string(MOONFISH_SOURCE_DIR) + "/tests/storage/trace_oracle.py";

// The result is 0 only if the script ran and reported success, so callers assert 0 before they use
// its output.
int runOracle(const std::string& args) { return std::system(("python3 " + kOracle + " " + args).c_str()); }

// A file that cannot be opened gives an empty vector, which then fails the caller's comparison.
Bytes readHostFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A full trace with every field set, so that a field written to the wrong
// offset or not at all shows in the round trip.
stTRACEFILE sampleTrace() {
  // Zeroing first gives unset bytes a known value and leaves a terminator behind the 40 characters
  // put into bandName below.
  stTRACEFILE r{};
  std::strcpy(r.date, "20261215");
  std::strcpy(r.time, "235960");
  std::strcpy(r.label, "antenna_sector_3.tra");
  std::strcpy(r.modeName, "DTF");
  std::strcpy(r.maker, "Korvale");
  std::strcpy(r.model, "KV4000");
  std::strcpy(r.version, "3.101");
  std::strcpy(r.none, "None");
  std::strcpy(r.serial, "SN1234567");
  r.dtfFlag = 2;
  r.scaleCode = 4;
  r.modeCode = 14;
  std::strcpy(r.signature, "NV2");
  r.unit = 1;
  r.dateFormat = 2;
  r.sweepStatus = 0x5A;
  r.calOn = 1;
  std::strcpy(r.calDate, "20261214093000");
  r.mean = -1234;
  r.maxDistance = 125000;
  r.dtfStart = 150;
  r.dtfStop = 5000;
  r.points = TRACE_MAX_POINTS;
  std::memset(r.bandName, 'B', 40);  // a full field carries no NUL
  r.startHz = 25000000;
  r.stopHz = 4000000000u;
  r.spanHz = r.stopHz - r.startHz;
  std::strcpy(r.userName, "field team north");
  r.velocity = 880;
  r.loss1G = 1234;
  r.loss2G = 2345;
  r.scaleTop = 6000;
  r.scaleBottom = -100;
  r.hold = 1;
  r.limitOn = 1;
  for (int i = 0; i < 3; ++i) r.limit[i] = 100 * (i + 1);
  // Markers 0 to 5 carry values and later ones the "no marker" value. The one frequency delta sits
  // at index 2 and the one distance delta at index 3, so swapping the two lists would show.
  for (int i = 0; i < TRACE_MARKERS; ++i) {
    r.markerFreq[i] = i < 6 ? 10000u + std::uint32_t(i) : TRACE_NO_MARKER;
    r.markerDist[i] = i < 6 ? 200u + std::uint32_t(i) : TRACE_NO_MARKER;
    r.deltaFreq[i] = i == 2;
    r.deltaDist[i] = i == 3;
    r.deltaFreqValue[i] = i == 2 ? 777u : TRACE_NO_MARKER;
    r.deltaDistValue[i] = i == 3 ? 888u : TRACE_NO_MARKER;
  }
  for (int k = 0; k < TRACE_MAX_POINTS; ++k) {
    r.freq[k] = 2500u + 397u * std::uint32_t(k);
    // The multipliers scatter the values over -1000000 to 1000000 with both signs. For k = 1000,
    // 7919000 % 2000001 = 1918997, which gives 918997.
    r.re[k] = (k * 7919) % 2000001 - 1000000;
    r.im[k] = -((k * 104729) % 2000001 - 1000000);
  }
  r.view = 1;
  r.window = 4;
  r.statusMarkerValue = 1234;
  r.biasTeeOn = 1;
  for (int j = 0; j < TRACE_BAND_MARKERS; ++j) {
    r.bandStart[j] = 100000u * std::uint32_t(j + 1);
    r.bandStop[j] = 100000u * std::uint32_t(j + 1) + 5000u;
  }
  r.bandOn = 5;
  r.smithView = 1;
  r.statusMarkerPoint = 321;
  return r;
}

// Encoding also serves as the comparison: two records are equal in the tests when their images
// are.
TraceImage imageOf(const stTRACEFILE& r) {
  TraceImage image;
  traceFileEncode(r, image);
  return image;
}

class TraceFile : public ::testing::Test {
 protected:
  TestRoot root;
  // hostFile gives the path that the Python script can open, and path gives the instrument path
  // that the trace functions expect.
  std::string hostFile(const std::string& name) const { return root.at(std::string(TRACE_FOLDER) + name); }
  std::string path(const std::string& name) const { return std::string(TRACE_FOLDER) + name; }
  // This writes the compressed image straight to disk, past traceFileWrite, so that tests can
  // plant images with bad contents.
  void writeImageFile(const std::string& name, const TraceImage& image) const {
    const Bytes code = fileCompress(image.data(), image.size());
    root.writeFile(path(name), code);
  }
};

TEST(RunLength, EqualBytesGiveFiveBytesWithTheLowestUnusedMarker) {
  for (std::uint8_t b : {std::uint8_t(0), std::uint8_t(5), std::uint8_t(0xFF)}) {
    const Bytes image(TRACE_IMAGE_SIZE, b);
    // The marker has to be a value that is absent from the data if there is one: 0 for images of 5
    // or 0xFF, but 1 for an image of zeros.
    const std::uint8_t marker = b == 0 ? 1 : 0;
    // The first byte names the marker, and the rest is one run. The set top bit of 0xB1 announces
    // a two-byte count: 0xB15F without that bit is 0x315F = 12639, one less than the 12640 bytes
    // of the image.
    EXPECT_EQ(fileCompress(image.data(), image.size()), (Bytes{marker, marker, 0xB1, 0x5F, b})) << int(b);
    Bytes back;
    // The decoder gets the literal code and not the compressor's output, so an error shared by
    // both cannot cancel out.
    const Bytes code{marker, marker, 0xB1, 0x5F, b};
    ASSERT_TRUE(fileDecompress(code.data(), code.size(), TRACE_IMAGE_SIZE, back));
    EXPECT_EQ(back, image);
  }
}

TEST(RunLength, ShortAndLongRunsOfTheMarkerItself) {
  // Values 1..255 in turn, so the three zeros make 0 the rarest value and the marker.
  Bytes image(TRACE_IMAGE_SIZE);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = std::uint8_t(i % 255 + 1);
  image[100] = image[101] = image[102] = 0;  // exactly three marker bytes
  const Bytes code = fileCompress(image.data(), image.size());
  ASSERT_EQ(code[0], 0);
  // One byte names the marker, the other bytes stay plain, and the three zeros shrink to two
  // bytes. The count is stored less one, so 3 becomes 2, and no value byte follows because a count
  // this small stands for the marker itself.
  EXPECT_EQ(code.size(), 1 + (image.size() - 3) + 2);
  EXPECT_EQ(code[101], 0);  // marker, then 100 plain bytes, then the run
  EXPECT_EQ(code[102], 2);
  Bytes back;
  ASSERT_TRUE(fileDecompress(code.data(), code.size(), TRACE_IMAGE_SIZE, back));
  EXPECT_EQ(back, image);

  // Four marker bytes among them are a long run: marker, 3, marker.
  image[103] = 0;
  const Bytes longer = fileCompress(image.data(), image.size());
  ASSERT_EQ(longer[0], 0);
  // From a stored count of 3 upwards a value byte follows, so four zeros need three bytes. The run
  // starts at 101, after the header and 100 plain bytes.
  EXPECT_EQ(Bytes(longer.begin() + 101, longer.begin() + 104), (Bytes{0, 3, 0}));
  ASSERT_TRUE(fileDecompress(longer.data(), longer.size(), TRACE_IMAGE_SIZE, back));
  EXPECT_EQ(back, image);
}

TEST(RunLength, DamagedCodesAreRefusedWithinTheLimit) {
  // Each code that is not empty names 9 as its marker. 0x81 needs a second count byte, and 0x81
  // 0x00 is a run of 257 that still lacks its value. 0xB1 0x60 asks for 12641 bytes, one too many;
  // 0xB1 0x5F fills the image exactly, and the plain 1 after it oversteps.
  const struct {
    const char* what;
    Bytes code;
  } cases[] = {
      {"empty", {}},
      {"ends after the marker", {9, 1, 2, 9}},
      {"ends after a one-byte count", {9, 1, 9, 10}},
      {"ends inside a two-byte count", {9, 9, 0x81}},
      {"ends before the value of a two-byte count", {9, 9, 0x81, 0x00}},
      {"claims more than an image", {9, 9, 0xB1, 0x60, 7}},
      {"runs past the image in small steps", {9, 9, 0xB1, 0x5F, 7, 1}},
  };
  for (const auto& c : cases) {
    Bytes out;
    EXPECT_FALSE(fileDecompress(c.code.data(), c.code.size(), TRACE_IMAGE_SIZE, out)) << c.what;
    // A refused code may leave part of its output behind, but never more than the limit.
    EXPECT_LE(out.size(), TRACE_IMAGE_SIZE) << c.what;
  }
}

TEST_F(TraceFile, ImageRoundTripsByteForByteThroughTheFile) {
  const stTRACEFILE original = sampleTrace();
  const TraceImage image = imageOf(original);
  testing::internal::CaptureStdout();
  ASSERT_EQ(traceFileWrite(path("rt.tra"), image, false), 1);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("enter...verify...\n\r"), std::string::npos);
  EXPECT_NE(console.find("compSize "), std::string::npos);

  // An independent decoder gives the image back.
  const std::string decoded = root.at("/tmp/rt.img");
  // The script decodes the file without the program's own decompressor, so matching errors in
  // writer and reader cannot hide each other.
  ASSERT_EQ(runOracle("decode " + hostFile("rt.tra") + " " + decoded), 0);
  EXPECT_EQ(readHostFile(decoded), Bytes(image.begin(), image.end()));

  stTRACEFILE read{};
  ASSERT_EQ(traceFileOpen(path("rt.tra"), read), TRACE_FILE_OK);
  // Encoding the record again and comparing whole images covers every stored field at once; the
  // checks below pin single values and offsets.
  EXPECT_EQ(imageOf(read), image);
  EXPECT_STREQ(read.label, "antenna_sector_3.tra");
  EXPECT_EQ(std::string(read.bandName), std::string(40, 'B'));
  EXPECT_EQ(read.re[1000], original.re[1000]);
  EXPECT_EQ(read.im[1000], original.im[1000]);
  // The fixed bytes and the little-endian fields at their offsets.
  EXPECT_EQ(image[227], 2);
  EXPECT_EQ(image[228], 1);
  // The point count is stored twice, at 271 and 275, and a file whose two counts differ is
  // refused.
  EXPECT_EQ(bytes::getU32(image.data(), 271), 1001u);
  EXPECT_EQ(bytes::getU32(image.data(), 275), 1001u);
  // The imaginary parts start at 8493 with four bytes each, so point 1000 lies at 12493 and ends
  // just before the view byte at 12497.
  EXPECT_EQ(bytes::getI32(image.data(), 8493 + 4 * 1000), original.im[1000]);
  EXPECT_EQ(bytes::getU16(image.data(), 12636), 321);
  // 305000 is the stop of the third band marker: 100000 x 3 + 5000.
  EXPECT_EQ(bytes::getU32(image.data(), 12614 + 16), 305000u);
}

TEST_F(TraceFile, FileOfAnIndependentEncoderDecodes) {
  ASSERT_EQ(runOracle("current " + hostFile("oracle.tra")), 0);
  stTRACEFILE r{};
  ASSERT_EQ(traceFileOpen(path("oracle.tra"), r), TRACE_FILE_OK);
  EXPECT_STREQ(r.date, "20261215");
  EXPECT_STREQ(r.time, "101112");
  EXPECT_STREQ(r.label, "site7.tra");
  EXPECT_STREQ(r.modeName, "VSWR");
  EXPECT_EQ(traceObjectOfCode(r.modeCode), OBJECT_VSWR);
  EXPECT_TRUE(traceSignatureCurrent(r.signature));
  EXPECT_EQ(r.points, 201u);
  EXPECT_EQ(r.startHz, 100000000u);
  EXPECT_EQ(r.spanHz, 200000000u);
  EXPECT_EQ(r.velocity, 880);
  EXPECT_EQ(r.view, 1);
  EXPECT_EQ(r.window, 1u);
  EXPECT_EQ(r.markerFreq[0], 15000u);
  EXPECT_EQ(r.markerFreq[1], TRACE_NO_MARKER);
  for (int k : {0, 100, 200}) {
    // Stored frequencies count in 10 kHz: 10000 is the 100 MHz start, and k = 200 gives 30000, the
    // 300 MHz end of the 200 MHz span.
    EXPECT_EQ(r.freq[k], 10000u + 100u * std::uint32_t(k));
    EXPECT_EQ(r.re[k], 1000 * k - 50000);
    EXPECT_EQ(r.im[k], -7 * k);
  }
}

TEST_F(TraceFile, OldLayoutConvertsFieldByField) {
  ASSERT_EQ(runOracle("old " + hostFile("old.tra")), 0);
  TraceImage image;
  // The read already turns the old layout into a current image, so the decoder below needs to know
  // only one layout.
  ASSERT_EQ(traceFileRead(path("old.tra"), image), 1);
  stTRACEFILE r{};
  traceFileDecode(image, r);
  EXPECT_STREQ(r.date, "20251114");
  EXPECT_STREQ(r.time, "030405");
  EXPECT_STREQ(r.label, "old_site.tra");
  EXPECT_STREQ(r.modeName, "Old Trace File");
  EXPECT_STREQ(r.maker, "Undefined");
  EXPECT_STREQ(r.model, "N/A");
  EXPECT_STREQ(r.userName, "N/A");
  EXPECT_STREQ(r.signature, "OV1");
  EXPECT_FALSE(traceSignatureCurrent(r.signature));
  EXPECT_EQ(r.dtfFlag, 2);
  EXPECT_EQ(r.scaleCode, 3);
  EXPECT_EQ(r.modeCode, 14);
  EXPECT_EQ(r.calOn, 1);
  EXPECT_STREQ(r.calDate, "200XXXXX000000");
  EXPECT_EQ(r.dtfStart, 0);
  EXPECT_EQ(r.dtfStop, 5000);
  EXPECT_EQ(r.points, 201u);
  EXPECT_EQ(r.startHz, 800000000u);
  EXPECT_EQ(r.stopHz, 1000000000u);
  EXPECT_EQ(r.spanHz, 200000000u);
  // The small addition matters because the result is cut to an integer: 0.88 as a float lies just
  // below 0.88 and would give 879.
  EXPECT_EQ(r.velocity, 880);     // (0.88 + 0.0001) x 1000
  EXPECT_EQ(r.loss1G, 500);       // 0.05 x 10000, nothing added
  EXPECT_EQ(r.loss2G, 0);
  // The product is about 12531.6 and is cut, not rounded. The 1 MHz is the point spacing, 200 MHz
  // over 200 steps.
  EXPECT_EQ(r.maxDistance, 12531);  // 0.88 x 149.9 / 1 MHz x 0.95 x 100
  EXPECT_EQ(r.scaleTop, 300);
  EXPECT_EQ(r.scaleBottom, 100);
  EXPECT_EQ(r.limitOn, 1);
  EXPECT_EQ(r.limit[0], 150);
  EXPECT_EQ(r.limit[2], 250);
  for (int k : {0, 64, 200}) {
    EXPECT_EQ(r.freq[k], std::uint32_t((800 + k) * 100));
    // The integer division cuts as well: k = 64 gives 200, and k = 200 gives 412 from 412.5.
    EXPECT_EQ(r.re[k], 100 + k * 25 / 16) << k;  // displayed value x 100: 1 + k / 64
    EXPECT_EQ(r.im[k], 0);
  }
  for (int i = 0; i < TRACE_MARKERS; ++i) {
    EXPECT_EQ(r.markerFreq[i], TRACE_NO_MARKER);
    EXPECT_EQ(r.markerDist[i], TRACE_NO_MARKER);
    EXPECT_EQ(r.deltaFreqValue[i], TRACE_NO_MARKER);
    EXPECT_EQ(r.deltaFreq[i], 0);
  }
  EXPECT_EQ(r.view, 0);
}

// Damaged and hostile files: the load refuses them and fills nothing.
TEST_F(TraceFile, BadFilesAreRefusedWithTheirCodes) {
  const TraceImage good = imageOf(sampleTrace());
  // Each case starts from the same good image and changes only the bytes at one offset, so the
  // refusal can be traced to that field. The bytes must fit inside the image, as the copy does not
  // check.
  auto edited = [&](std::size_t offset, std::vector<std::uint8_t> bytes) {
    TraceImage image = good;
    std::copy(bytes.begin(), bytes.end(), image.begin() + long(offset));
    return image;
  };
  // Date and time are digits from offset 0, which puts the month at 4, the hour at 8 and the
  // minute at 10. Counts are little-endian: 0xEA, 0x03 is 1002, one above the maximum, and 0xE8,
  // 0x03 is 1000 against the 1001 in the other copy.
  const struct {
    const char* what;
    TraceImage image;
    int load, check;
  } cases[] = {
      {"month 13", edited(4, {'1', '3'}), TRACE_INVALID, TRACE_INVALID},
      {"hour 25", edited(8, {'2', '5'}), TRACE_INVALID, TRACE_INVALID},
      {"minute 61", edited(10, {'6', '1'}), TRACE_INVALID, TRACE_INVALID},
      {"month not digits", edited(4, {'1', ':'}), TRACE_INVALID, TRACE_INVALID},
      {"no points", edited(271, {0, 0, 0, 0}), TRACE_INVALID, TRACE_INVALID},
      {"1002 points", edited(271, {0xEA, 0x03, 0, 0}), TRACE_INVALID, TRACE_INVALID},
      {"point counts differ", edited(275, {0xE8, 0x03, 0, 0}), TRACE_INVALID, TRACE_INVALID},
      {"unknown mode", edited(226, {15}), TRACE_INVALID, TRACE_INVALID},
      {"unknown scale", edited(224, {7}), TRACE_INVALID, TRACE_INVALID},
      {"view 8", edited(12497, {8}), TRACE_INVALID, TRACE_INVALID},
      {"window 5", edited(12598, {5, 0, 0, 0}), TRACE_INVALID, TRACE_INVALID},
      {"unit 2", edited(232, {2}), TRACE_INVALID, TRACE_INVALID},
      {"date format 3", edited(233, {3}), TRACE_INVALID, TRACE_INVALID},
      {"unknown signature", edited(229, {'N', 'V', '3'}), TRACE_BAD_SIGNATURE, TRACE_BAD_SIGNATURE},
  };
  for (const auto& c : cases) {
    writeImageFile("bad.tra", c.image);
    stTRACEFILE r{};
    // The marker text shows whether a refused load wrote to the caller's record.
    std::strcpy(r.label, "untouched");
    testing::internal::CaptureStdout();
    EXPECT_EQ(traceFileOpen(path("bad.tra"), r), c.load) << c.what;
    EXPECT_EQ(traceFileCheck(path("bad.tra")), c.check) << c.what;
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(r.label, "untouched") << c.what;
  }
  // The unedited image passes by the same route, so the refusals above come from the edits and not
  // from how the files were planted.
  writeImageFile("good.tra", good);
  EXPECT_EQ(traceFileCheck(path("good.tra")), TRACE_FILE_OK);
}

TEST_F(TraceFile, UnreadableFilesAreRefusedBeforeUse) {
  const Bytes valid = fileCompress(imageOf(sampleTrace()).data(), TRACE_IMAGE_SIZE);
  Bytes oversized = valid;
  // One byte over the size limit is enough for a refusal, although the file begins with a valid
  // code.
  oversized.resize(TRACE_FILE_MAX_BYTES + 1, 0x11);
  Bytes damaged = valid;
  damaged.resize(damaged.size() - 2);  // the last run loses its count or value
  // This code decompresses without error, but 12000 bytes match neither the current nor the old
  // image size.
  Bytes shortImage = fileCompress(Bytes(12000, 1).data(), 12000);
  Bytes oldWithHugeCount(TRACE_OLD_IMAGE_SIZE, 0);
  bytes::putI16(oldWithHugeCount.data(), 4, 30000);  // an old record claiming 30000 points
  const Bytes oldCode = fileCompress(oldWithHugeCount.data(), oldWithHugeCount.size());
  // The last case holds a valid trace and is refused for its name alone.
  const struct {
    const char* what;
    const char* name;
    Bytes file;
  } cases[] = {
      {"30001 bytes", "big.tra", oversized},
      {"damaged run", "cut.tra", damaged},
      {"neither image size", "short.tra", shortImage},
      {"old layout past its arrays", "old.tra", oldCode},
      {"not a trace name", "trace.sta", valid},
  };
  for (const auto& c : cases) {
    root.writeFile(path(c.name), c.file);
    stTRACEFILE r{};
    testing::internal::CaptureStdout();
    EXPECT_EQ(traceFileOpen(path(c.name), r), TRACE_READ_FAILED) << c.what;
    // The two entry points report the same bad file differently: opening gives TRACE_READ_FAILED,
    // checking gives TRACE_INVALID.
    EXPECT_EQ(traceFileCheck(path(c.name)), TRACE_INVALID) << c.what;
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find("Verify Error..."), std::string::npos) << c.what;
    EXPECT_NE(console.find("Corrupted File...\n\r"), std::string::npos) << c.what;
  }
  stTRACEFILE r{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(traceFileOpen(path("missing.tra"), r), TRACE_READ_FAILED);
  testing::internal::GetCapturedStdout();
}

TEST_F(TraceFile, TextFieldsAreTerminatedWhateverTheFileHolds) {
  TraceImage image = imageOf(sampleTrace());
  // Label and mode name fill their 80 bytes without a NUL, and decoding keeps 79 characters to
  // make room for the terminator. The user name takes 40 bytes in the file but has space for a
  // terminator in the record, so all 40 survive.
  std::fill(image.begin() + 14, image.begin() + 94 + 80, std::uint8_t('x'));  // label and mode name full
  std::fill(image.begin() + 331, image.begin() + 371, std::uint8_t('u'));
  stTRACEFILE r{};
  traceFileDecode(image, r);
  EXPECT_EQ(std::strlen(r.label), 79u);
  EXPECT_EQ(std::strlen(r.modeName), 79u);
  EXPECT_EQ(std::strlen(r.userName), 40u);
}

TEST_F(TraceFile, InternalStorageHoldsAtMost400Traces) {
  const TraceImage image = imageOf(sampleTrace());
  // The limit counts files by name, so one-byte fillers are enough. With one place left, the first
  // write below succeeds and the second returns 0 without creating a file.
  for (int i = 0; i < TRACE_MAX_INTERNAL - 1; ++i) root.writeText(path("t" + std::to_string(i) + ".tra"), "x");
  testing::internal::CaptureStdout();
  EXPECT_EQ(traceFileWrite(path("last.tra"), image, false), 1);
  EXPECT_EQ(traceFileWrite(path("refused.tra"), image, false), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(root.exists(path("last.tra")));
  EXPECT_FALSE(root.exists(path("refused.tra")));
}

TEST_F(TraceFile, StickWithoutRoomOrMountRefusesTheWrite) {
  // Writing .keep creates the folder on the host, so the refusal comes from the missing mount and
  // not from a missing folder.
  root.writeText("/mnt/usb/SavedTrace/.keep", "");
  EXPECT_EQ(traceFileWrite("/mnt/usb/SavedTrace/a.tra", imageOf(sampleTrace()), true), 0);
  EXPECT_FALSE(root.exists("/mnt/usb/SavedTrace/a.tra"));
}

TEST(TraceLabel, DefaultIsShownAsCurrent) {
  // Only the name after the last slash is shown, and default.tra is the one name here that gets
  // replaced.
  EXPECT_EQ(traceFileLabel("/korvale/save/trace/default.tra"), "current.tra");
  EXPECT_EQ(traceFileLabel("/mnt/usb/SavedTrace/site.tra"), "site.tra");
  EXPECT_EQ(traceFileLabel("plain.tra"), "plain.tra");
}

}  // namespace
