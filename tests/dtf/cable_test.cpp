// Cable list and the custom cable file, laid out byte by byte by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dtf/cable.h"
#include "support/testroot.h"

namespace {

using Image = std::vector<unsigned char>;
const char* const kFile = "/korvale/save/dtf_favorite.dat";

void putText(Image& im, std::size_t o, const char* s) { std::memcpy(&im[o], s, std::strlen(s)); }

// One record at the documented offsets: name 0, velocity 40, losses 60 and 80.
void putRecord(Image& im, std::size_t index, const char* name, const char* v, const char* l1,
               const char* l2) {
  const std::size_t o = index * 100;
  if (im.size() < o + 100) im.resize(o + 100, 0);
  putText(im, o, name);
  putText(im, o + 40, v);
  putText(im, o + 60, l1);
  putText(im, o + 80, l2);
}

Image readFile(const TestRoot& root) {
  const std::string text = root.readText(kFile);
  return Image(text.begin(), text.end());
}

class CustomCables : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(root.at(kFile).c_str());
    dtfFavoriteLoad();
  }
  TestRoot root;
};

TEST(CableList, BuiltInRows) {
  EXPECT_EQ(cableBuiltinCount(), 114u);
  EXPECT_STREQ(cableBuiltinGet(0).name, "310801");
  EXPECT_STREQ(cableBuiltinGet(113).name, "VXL7-50 1 5/8\"");
  const int i = cableBuiltinFind(DTF_DEFAULT_CABLE);
  ASSERT_GE(i, 0);
  const stCABLEROW& row = cableBuiltinGet(std::size_t(i));
  EXPECT_STREQ(row.name, "HFC-12D(1/2\")");
  EXPECT_STREQ(row.velocity, "0.88");
  EXPECT_STREQ(row.loss1G, "0.072");
  EXPECT_STREQ(row.loss2G, "0.107");
  EXPECT_STREQ(cableBuiltinGet(std::size_t(cableBuiltinFind("RG17, 17A"))).loss2G, "-");
  EXPECT_EQ(cableBuiltinFind("no such cable"), -1);
}

TEST(CableList, FeetShowLossesPerFoot) {
  const stCABLEROW& lmr = cableBuiltinGet(std::size_t(cableBuiltinFind("LMR400")));
  stCABLETEXT feet = cableDisplayRow(lmr.name, lmr.velocity, lmr.loss1G, lmr.loss2G, true);
  EXPECT_EQ(feet.name, "LMR400");
  EXPECT_EQ(feet.velocity, "0.850");
  EXPECT_EQ(feet.loss1G, "0.04116");
  EXPECT_EQ(feet.loss2G, "0.05976");
  stCABLETEXT metres = cableDisplayRow(lmr.name, lmr.velocity, lmr.loss1G, lmr.loss2G, false);
  EXPECT_EQ(metres.velocity, "0.85");
  EXPECT_EQ(metres.loss2G, "0.196");
  const stCABLEROW& rg = cableBuiltinGet(std::size_t(cableBuiltinFind("RG213")));
  EXPECT_EQ(cableDisplayRow(rg.name, rg.velocity, rg.loss1G, rg.loss2G, true).loss2G, "-");
  EXPECT_EQ(cableDisplayRow("X", "0.8", "0.1", "0", true).loss2G, "-");
}

TEST_F(CustomCables, LoadReadsWholeRecordsOnly) {
  Image im;
  putRecord(im, 0, "MY CABLE", "0.87", "0.05", "0.08");
  putRecord(im, 1, "OTHER", "0.66", "0.4", "-");
  im.resize(250, 0x55);  // a torn third record
  root.writeFile(kFile, im);
  testing::internal::CaptureStdout();
  EXPECT_EQ(dtfFavoriteLoad(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "favorite count 2\r\n");
  ASSERT_EQ(dtfFavoriteCount(), 2);
  const stDTFFAVORITE a = dtfFavoriteGet(0), b = dtfFavoriteGet(1);
  EXPECT_STREQ(a.name, "MY CABLE");
  EXPECT_STREQ(a.velocity, "0.87");
  EXPECT_STREQ(a.loss1G, "0.05");
  EXPECT_STREQ(a.loss2G, "0.08");
  EXPECT_STREQ(b.name, "OTHER");
  EXPECT_STREQ(b.loss2G, "-");
  EXPECT_STREQ(dtfFavoriteGet(2).name, "");
  EXPECT_STREQ(dtfFavoriteGet(-1).name, "");
  EXPECT_TRUE(dtfFavoriteHasName("OTHER"));
  EXPECT_FALSE(dtfFavoriteHasName("OTHE"));
}

TEST_F(CustomCables, MissingFileGivesAnEmptyList) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(dtfFavoriteLoad(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(dtfFavoriteCount(), 0);
}

TEST_F(CustomCables, UnterminatedFieldsAndOversizedFilesStayBounded) {
  Image im(150 * 100, 'A');  // no NUL anywhere, 150 records
  root.writeFile(kFile, im);
  testing::internal::CaptureStdout();
  dtfFavoriteLoad();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "favorite count 100\r\n");
  EXPECT_EQ(dtfFavoriteCount(), 100);
  EXPECT_EQ(std::string(dtfFavoriteGet(99).name), std::string(39, 'A'));
  EXPECT_EQ(std::string(dtfFavoriteGet(0).velocity), std::string(19, 'A'));
  // The hundred-and-first is refused and the file stays as it was.
  EXPECT_EQ(dtfFavoriteAdd("ONE MORE", "0.8", "0.1", "-"), 0);
  EXPECT_EQ(dtfFavoriteCount(), 100);
  EXPECT_EQ(readFile(root).size(), 15000u);
}

TEST_F(CustomCables, AddWritesRecordsAtTheirOffsets) {
  EXPECT_EQ(dtfFavoriteAdd("FIRST", "0.88", "0.072", "0.107"), 1);
  const std::string longName(60, 'N');
  EXPECT_EQ(dtfFavoriteAdd(longName.c_str(), "0.66", "0.4", "-"), 1);
  Image want;
  putRecord(want, 0, "FIRST", "0.88", "0.072", "0.107");
  putRecord(want, 1, std::string(39, 'N').c_str(), "0.66", "0.4", "-");
  EXPECT_EQ(readFile(root), want);

  dtfFavoriteLoad();
  ASSERT_EQ(dtfFavoriteCount(), 2);
  EXPECT_STREQ(dtfFavoriteGet(0).loss2G, "0.107");
  EXPECT_EQ(std::string(dtfFavoriteGet(1).name), std::string(39, 'N'));
}

TEST_F(CustomCables, DeleteRemovesTheFirstMatchOnly) {
  ASSERT_EQ(dtfFavoriteAdd("TWICE", "0.8", "0.1", "0.2"), 1);
  ASSERT_EQ(dtfFavoriteAdd("KEEP", "0.8", "0.1", "0.2"), 1);
  ASSERT_EQ(dtfFavoriteAdd("TWICE", "0.8", "0.3", "0.4"), 1);
  EXPECT_EQ(dtfFavoriteDelete("TWICE", "0.9"), 0);  // the velocity must match too
  EXPECT_EQ(dtfFavoriteDelete("NONE", "0.8"), 0);
  EXPECT_EQ(dtfFavoriteDelete("TWICE", "0.8"), 1);
  Image want;
  putRecord(want, 0, "KEEP", "0.8", "0.1", "0.2");
  putRecord(want, 1, "TWICE", "0.8", "0.3", "0.4");
  EXPECT_EQ(readFile(root), want);
  ASSERT_EQ(dtfFavoriteCount(), 2);
  EXPECT_STREQ(dtfFavoriteGet(1).loss1G, "0.3");
}

TEST_F(CustomCables, WriteFailureKeepsTheChangeInMemory) {
  std::filesystem::remove_all(root.at("/korvale/save"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(dtfFavoriteAdd("LOST", "0.8", "0.1", "-"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "dtf favorite file open fail!\r");
  EXPECT_EQ(dtfFavoriteCount(), 1);
  EXPECT_STREQ(dtfFavoriteGet(0).name, "LOST");
}

TEST_F(CustomCables, SaveWritesTheListToAnyPath) {
  ASSERT_EQ(dtfFavoriteAdd("COPY", "0.8", "0.1", "-"), 1);
  ASSERT_EQ(dtfFavoriteSave("/korvale/save/copy.dat"), 1);
  EXPECT_EQ(root.readText("/korvale/save/copy.dat"), root.readText(kFile));
}

}  // namespace
