// Cable list and the custom cable file, laid out byte by byte by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dtf/cable.h"
#include "support/testroot.h"

namespace {

using Image = std::vector<unsigned char>;
// Path as the instrument sees it; root.at() turns it into the real one below the test root.
const char* const kFile = "/korvale/save/dtf_favorite.dat";

// Copies the characters without a terminator and without a bounds check. The image must already
// reach past the text, and the zero bytes it was filled with end the string.
void putText(Image& im, std::size_t o, const char* s) { std::memcpy(&im[o], s, std::strlen(s)); }

// One record at the documented offsets: name 0, velocity 40, losses 60 and 80.
void putRecord(Image& im, std::size_t index, const char* name, const char* v, const char* l1,
               const char* l2) {
  // Records are 100 bytes each, so record 1 starts at 100 and has its velocity at 140 and its
  // losses at 160 and 180.
  const std::size_t o = index * 100;
  // Grows the image but never shrinks it, so an earlier record survives; the added bytes are zero
  // and serve as terminators and padding.
  if (im.size() < o + 100) im.resize(o + 100, 0);
  putText(im, o, name);
  putText(im, o + 40, v);
  putText(im, o + 60, l1);
  putText(im, o + 80, l2);
}

// Returns the file's raw bytes, so a comparison with a built image covers the padding as well as
// the texts.
Image readFile(const TestRoot& root) {
  const std::string text = root.readText(kFile);
  return Image(text.begin(), text.end());
}

// Starts each test with no custom cables. The list is program state that outlives a fixture, so
// deleting the file is not enough: the load that follows finds no file and empties what an earlier
// test left in memory.
class CustomCables : public ::testing::Test {
 protected:
  void SetUp() override {
    std::remove(root.at(kFile).c_str());
    dtfFavoriteLoad();
  }
  TestRoot root;
};

// The cable table as the instrument's documentation prints it, one row a
// line: name | velocity | loss at 1 GHz | loss at 2 GHz ("-": none). It is
// read here apart from the program's own table, which must match it row for
// row, in the same order.
constexpr const char* kDocumentedCables = R"(
| 310801 | 0.821 | 0.115 | - |
| 311201 | 0.82 | 0.18 | - |
| 311501 | 0.8 | 0.23 | - |
| 311601 | 0.8 | 0.262 | - |
| 311901 | 0.8 | 0.377 | - |
| 352001 | 0.8 | 0.377 | - |
| AVA5-50 7/8" | 0.91 | 0.037 | 0.055 |
| AVA7-50 1 5/8" | 0.92 | 0.022 | 0.034 |
| CR50 1070PE | 0.88 | 0.037 | 0.055 |
| CR50 1873PE | 0.88 | 0.022 | 0.0344 |
| CR50 540 PE | 0.88 | 0.069 | 0.103 |
| EC12-50 2 1/4 | 0.88 | 0.022 | 0.034 |
| EC4.5-50 5/8 | 0.88 | 0.056 | 0.083 |
| EC4-50 1/2 | 0.88 | 0.074 | 0.109 |
| EC5-50 7/8 | 0.88 | 0.041 | 0.061 |
| EC6-50 1 1/4 | 0.88 | 0.03 | 0.045 |
| EC7-50 1 5/8 | 0.88 | 0.025 | 0.038 |
| EFX2-50 | 0.85 | 0.121 | 0.178 |
| FLC 114-50J | 0.88 | 0.033 | 0.05 |
| FLC 12-50J | 0.88 | 0.072 | 0.11 |
| FLC 38-50J | 0.88 | 0.115 | 0.169 |
| FLC 78-50J | 0.88 | 0.041 | 0.061 |
| FLC158-50J | 0.88 | 0.025 | 0.038 |
| FSJ1-50A | 0.84 | 0.197 | 0.285 |
| FSJ2-50 | 0.83 | 0.134 | 0.196 |
| FSJ4-50B | 0.81 | 0.119 | 0.176 |
| HCC12-50J | 0.915 | 0.087 | 0.126 |
| HCC158-50J | 0.95 | 0.022 | 0.031 |
| HCC300-50J | 0.96 | 0.015 | - |
| HCC312-50J | 0.96 | 0.013 | - |
| HCC78-50J | 0.915 | 0.041 | 0.061 |
| HF 4 1/8" Cu2Y | 0.97 | 0.01 | - |
| HF 5" Cu2Y | 0.96 | 0.007 | - |
| HF 6 1/8" Cu2Y | 0.97 | 0.006 | - |
| HFC-12D(1/2") | 0.88 | 0.072 | 0.107 |
| HFC-22D(7/8") | 0.88 | 0.041 | 0.0609 |
| HFC-32D(1_1/4") | 0.88 | 0.0294 | 0.0443 |
| HFC-42D(1_5/8") | 0.87 | 0.0243 | 0.0371 |
| HJ12-50 | 0.931 | 0.019 | 0.029 |
| HJ4.5-50 | 0.92 | 0.054 | 0.079 |
| HJ4-50 | 0.914 | 0.092 | 0.137 |
| HJ5-50 | 0.916 | 0.042 | 0.063 |
| HJ7-50A | 0.921 | 0.023 | 0.034 |
| HL4RP-50A | 0.88 | 0.0226 | 0.0331 |
| LCF 78-50JA | 0.9 | 0.039 | 0.058 |
| LDF12-50 | 0.88 | 0.022 | 0.033 |
| LDF4.5-50 | 0.89 | 0.054 | 0.08 |
| LDF4-50A | 0.88 | 0.073 | 0.107 |
| LDF5-50A | 0.89 | 0.041 | 0.061 |
| LDF5-50B | 0.91 | 0.041 | 0.061 |
| LDF6-50 | 0.89 | 0.029 | 0.044 |
| LDF7-50A | 0.88 | 0.024 | 0.037 |
| LMR100 | 0.8 | 0.792 | 1.15 |
| LMR1200 | 0.88 | 0.044 | 0.065 |
| LMR1700 | 0.89 | 0.033 | 0.049 |
| LMR200 | 0.83 | 0.344 | 0.49 |
| LMR240 | 0.84 | 0.262 | 0.377 |
| LMR400 | 0.85 | 0.135 | 0.196 |
| LMR500 | 0.86 | 0.109 | 0.159 |
| LMR600 | 0.87 | 0.087 | 0.128 |
| LMR900 | 0.87 | 0.056 | 0.086 |
| HFASC 10D(2/5") | 0.85 | 0.1047 | 0.154 |
| HFASC 12D(1/2") | 0.88 | 0.0717 | 0.105 |
| HFSC 6D(1/4") | 0.81 | 0.195 | 0.285 |
| HFSC 10D(3/8") | 0.81 | 0.141 | 0.206 |
| HFSC 12D(1/2") | 0.81 | 0.112 | 0.164 |
| HFSC 22D(7/8") | 0.88 | 0.0442 | 0.0652 |
| RFCX 12D(1/2") | 0.88 | 0.084 | 0.124 |
| RFCX 22D(L)(1/2") | 0.88 | 0.05 | 0.082 |
| RFCX 33D(1-1/4") | 0.88 | 0.041 | 0.066 |
| RFCX 42D(1-5/8") | 0.87 | 0.032 | 0.0514 |
| RF 1/2 -50 | 0.88 | 0.0757 | 0.112 |
| RF 1/2 -50 BHF | 0.88 | 0.0757 | 0.112 |
| RF 1/2 -50 GHF | 0.88 | 0.0757 | 0.112 |
| RF 1 5/8" -50 | 0.88 | 0.0248 | 0.038 |
| RF 1 5/8" -50 BHF | 0.88 | 0.0248 | 0.038 |
| RF 1 5/8" -50 GHF | 0.88 | 0.0248 | 0.038 |
| RF 2 1/4" -50 | 0.88 | 0.021 | 0.034 |
| RF 2 1/4" -50 BHF | 0.88 | 0.021 | 0.034 |
| RF 2 1/4" -50 GHF | 0.88 | 0.021 | 0.034 |
| RF 5/8"-50 | 0.88 | 0.0518 | 0.0768 |
| RF 5/8"-50 BHF | 0.88 | 0.0518 | 0.0768 |
| RF 5/8"-50 GHF | 0.88 | 0.0518 | 0.0768 |
| RF 7/8"-50 | 0.88 | 0.0413 | 0.062 |
| RF 7/8"-50 BHF | 0.88 | 0.0413 | 0.062 |
| RF 7/8"-50 GHF | 0.88 | 0.0413 | 0.062 |
| RFF 3/8" -50 | 0.81 | 0.147 | 0.218 |
| RFF 3/8" -50 BHF | 0.81 | 0.147 | 0.218 |
| RFF 3/8" -50 GHF | 0.81 | 0.147 | 0.218 |
| RFF 7/8" -50 | 0.84 | 0.052 | 0.078 |
| RFF 7/8" -50 BHF | 0.84 | 0.052 | 0.078 |
| RFF 7/8" -50 GHF | 0.84 | 0.052 | 0.078 |
| RG142 | 0.659 | 0.443 | - |
| RG17, 17A | 0.659 | 0.18 | - |
| RG174 | 0.66 | 1.115 | - |
| RG178B | 0.695 | 1.509 | - |
| RG188 | 0.659 | 1.017 | - |
| RG213 | 0.659 | 0.292 | - |
| RG214 | 0.659 | 0.262 | - |
| RG223 | 0.659 | 0.476 | - |
| RG55, 55A, 55B | 0.659 | 0.541 | - |
| RG58, 58B | 0.659 | 0.456 | - |
| RG58A, 58C | 0.659 | 0.787 | - |
| RG8, 8A | 0.659 | 0.262 | - |
| RG9, 9A | 0.659 | 0.289 | - |
| RRF 1/2" -50 | 0.82 | 0.112 | 0.167 |
| RRF 1/2" -50 BHF | 0.82 | 0.112 | 0.167 |
| RRF 1/2" -50 GHF | 0.82 | 0.112 | 0.167 |
| VXL5-50 | 0.88 | 0.045 | 0.066 |
| VXL5-50 7/8" | 0.88 | 0.0136 | 0.0201 |
| VXL6-50 | 0.88 | 0.032 | 0.048 |
| VXL6-50 1 1/4" | 0.88 | 0.0097 | 0.0147 |
| VXL7-50 | 0.88 | 0.024 | 0.037 |
| VXL7-50 1 5/8" | 0.88 | 0.0074 | 0.0113 |
)";

// Strips spaces at both ends and keeps those inside, as in "RG17, 17A". For " LMR400 " the first
// kept index is 1 and the last 6, giving 6 characters. A cell of spaces alone returns early,
// because substr() would throw on npos.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Splits the table text into rows of trimmed cells. Everything stays text, so the comparison also
// covers how a number is written: "0.80" would not equal "0.8".
std::vector<std::vector<std::string>> documentedRows() {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(kDocumentedCables);
  for (std::string line; std::getline(in, line);) {
    // The raw string opens with a line break, which yields an empty first line.
    if (line.empty()) continue;
    std::vector<std::string> cells;
    // With the leading bar left in, the split would produce an empty first cell and shift the name
    // to index 1.
    std::istringstream cellsIn(line.substr(1, line.size() - 2));  // without the outer bars
    for (std::string cell; std::getline(cellsIn, cell, '|');) cells.push_back(trimmed(cell));
    rows.push_back(cells);
  }
  return rows;
}

// Compares the two tables by position, so a swapped pair of rows fails even if the contents are
// complete.
TEST(CableList, EveryBuiltInRowAsDocumented) {
  const auto rows = documentedRows();
  ASSERT_EQ(rows.size(), 114u);
  // Equal counts rule out extra rows on either side and keep the index valid for both tables in
  // the loop.
  ASSERT_EQ(cableBuiltinCount(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Has to stop the test on failure, since cells 0 to 3 are read without further checks.
    ASSERT_EQ(rows[i].size(), 4u) << "documented row " << i;
    const stCABLEROW& row = cableBuiltinGet(i);
    SCOPED_TRACE(rows[i][0]);
    EXPECT_EQ(row.name, rows[i][0]) << "row " << i;
    EXPECT_EQ(row.velocity, rows[i][1]);
    EXPECT_EQ(row.loss1G, rows[i][2]);
    EXPECT_EQ(row.loss2G, rows[i][3]);
    // Names are unique, so a name finds its own row.
    EXPECT_EQ(cableBuiltinFind(rows[i][0].c_str()), int(i));
  }
  EXPECT_EQ(cableBuiltinFind("no such cable"), -1);
  // The default cable must be a built-in one. The loop above has already shown that the name on
  // the right is found, so the two sides cannot agree merely by both being -1.
  EXPECT_EQ(cableBuiltinFind(DTF_DEFAULT_CABLE), cableBuiltinFind("HFC-12D(1/2\")"));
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
  // A missing second loss stays a dash instead of being converted as a number, and a loss of "0"
  // is shown as a dash too.
  EXPECT_EQ(cableDisplayRow(rg.name, rg.velocity, rg.loss1G, rg.loss2G, true).loss2G, "-");
  EXPECT_EQ(cableDisplayRow("X", "0.8", "0.1", "0", true).loss2G, "-");
}

TEST_F(CustomCables, LoadReadsWholeRecordsOnly) {
  Image im;
  putRecord(im, 0, "MY CABLE", "0.87", "0.05", "0.08");
  putRecord(im, 1, "OTHER", "0.66", "0.4", "-");
  // The two records fill 200 bytes, so this adds 50 bytes of non-zero filler: half a record, which
  // must not turn up as a third cable.
  im.resize(250, 0x55);  // a torn third record
  root.writeFile(kFile, im);
  testing::internal::CaptureStdout();
  // A damaged tail does not make the load fail; it still returns 1 for the records it kept.
  EXPECT_EQ(dtfFavoriteLoad(), 1);
  // The torn record is left out, and the console says so.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "favorite count 2\r\ndtf favorite file damaged: 250 bytes, 2 favorites kept\r\n");
  ASSERT_EQ(dtfFavoriteCount(), 2);
  const stDTFFAVORITE a = dtfFavoriteGet(0), b = dtfFavoriteGet(1);
  EXPECT_STREQ(a.name, "MY CABLE");
  EXPECT_STREQ(a.velocity, "0.87");
  EXPECT_STREQ(a.loss1G, "0.05");
  EXPECT_STREQ(a.loss2G, "0.08");
  EXPECT_STREQ(b.name, "OTHER");
  EXPECT_STREQ(b.loss2G, "-");
  // With two cables loaded, index 2 is the first past the end. Indexes outside the list, negative
  // ones included, give a record with an empty name.
  EXPECT_STREQ(dtfFavoriteGet(2).name, "");
  EXPECT_STREQ(dtfFavoriteGet(-1).name, "");
  EXPECT_TRUE(dtfFavoriteHasName("OTHER"));
  // The whole name has to match; a prefix is not enough.
  EXPECT_FALSE(dtfFavoriteHasName("OTHE"));
}

// SetUp has removed the file, so this load takes the path without one: it returns 0 and prints
// nothing, unlike a damaged file, which is reported.
TEST_F(CustomCables, MissingFileGivesAnEmptyList) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(dtfFavoriteLoad(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(dtfFavoriteCount(), 0);
}

TEST_F(CustomCables, UnterminatedFieldsAndOversizedFilesStayBounded) {
  // The size is an exact multiple of 100, so no record is torn here; the damage message comes from
  // the 50 records beyond the limit of 100.
  Image im(150 * 100, 'A');  // no NUL anywhere, 150 records
  root.writeFile(kFile, im);
  testing::internal::CaptureStdout();
  dtfFavoriteLoad();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "favorite count 100\r\ndtf favorite file damaged: 15000 bytes, 100 favorites kept\r\n");
  EXPECT_EQ(dtfFavoriteCount(), 100);
  // A name field has 40 bytes and a velocity field 20. Without a terminator in the file the text
  // is cut to 39 and 19 characters, leaving room for the NUL and keeping one field from running
  // into the next.
  EXPECT_EQ(std::string(dtfFavoriteGet(99).name), std::string(39, 'A'));
  EXPECT_EQ(std::string(dtfFavoriteGet(0).velocity), std::string(19, 'A'));
  // The hundred-and-first is refused and the file stays as it was.
  EXPECT_EQ(dtfFavoriteAdd("ONE MORE", "0.8", "0.1", "-"), 0);
  EXPECT_EQ(dtfFavoriteCount(), 100);
  // A refused add must not save either: writing back the 100 cables in memory would shrink the
  // file from 15000 to 10000 bytes.
  EXPECT_EQ(readFile(root).size(), 15000u);
}

// Each add writes the file at once, with no separate save, and creates it when it is absent.
TEST_F(CustomCables, AddWritesRecordsAtTheirOffsets) {
  EXPECT_EQ(dtfFavoriteAdd("FIRST", "0.88", "0.072", "0.107"), 1);
  // Longer than the 40-byte name field, so an unchecked copy would spill into the velocity at
  // offset 40.
  const std::string longName(60, 'N');
  EXPECT_EQ(dtfFavoriteAdd(longName.c_str(), "0.66", "0.4", "-"), 1);
  Image want;
  putRecord(want, 0, "FIRST", "0.88", "0.072", "0.107");
  putRecord(want, 1, std::string(39, 'N').c_str(), "0.66", "0.4", "-");
  // Compares every byte, so unused parts of the fields must be zero; leftovers behind a terminator
  // would fail here though the texts read correctly.
  EXPECT_EQ(readFile(root), want);

  // Reloading replaces the list in memory, so the checks below see what the file gives back.
  dtfFavoriteLoad();
  ASSERT_EQ(dtfFavoriteCount(), 2);
  EXPECT_STREQ(dtfFavoriteGet(0).loss2G, "0.107");
  EXPECT_EQ(std::string(dtfFavoriteGet(1).name), std::string(39, 'N'));
}

// The two cables named TWICE share their velocity and differ only in their losses, which tell
// afterwards which of them was removed.
TEST_F(CustomCables, DeleteRemovesTheFirstMatchOnly) {
  ASSERT_EQ(dtfFavoriteAdd("TWICE", "0.8", "0.1", "0.2"), 1);
  ASSERT_EQ(dtfFavoriteAdd("KEEP", "0.8", "0.1", "0.2"), 1);
  ASSERT_EQ(dtfFavoriteAdd("TWICE", "0.8", "0.3", "0.4"), 1);
  // A delete without a match returns 0 and must leave the list alone, as the final image confirms.
  EXPECT_EQ(dtfFavoriteDelete("TWICE", "0.9"), 0);  // the velocity must match too
  EXPECT_EQ(dtfFavoriteDelete("NONE", "0.8"), 0);
  EXPECT_EQ(dtfFavoriteDelete("TWICE", "0.8"), 1);
  // The first TWICE is gone, KEEP moves from record 1 to record 0, and the later TWICE follows it
  // without a gap.
  Image want;
  putRecord(want, 0, "KEEP", "0.8", "0.1", "0.2");
  putRecord(want, 1, "TWICE", "0.8", "0.3", "0.4");
  EXPECT_EQ(readFile(root), want);
  ASSERT_EQ(dtfFavoriteCount(), 2);
  EXPECT_STREQ(dtfFavoriteGet(1).loss1G, "0.3");
}

// A return of 0 from an add does not mean the list is unchanged. Here the cable is in memory and
// only the file is missing, whereas a full list refuses the cable altogether.
TEST_F(CustomCables, WriteFailureKeepsTheChangeInMemory) {
  // Without its directory the file cannot be created, which makes the open fail.
  std::filesystem::remove_all(root.at("/korvale/save"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(dtfFavoriteAdd("LOST", "0.8", "0.1", "-"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "dtf favorite file open fail!\r");
  EXPECT_EQ(dtfFavoriteCount(), 1);
  EXPECT_STREQ(dtfFavoriteGet(0).name, "LOST");
}

// The add has already written the standard file, so a save to another path must produce the same
// bytes. The path is given as the instrument sees it, like kFile.
TEST_F(CustomCables, SaveWritesTheListToAnyPath) {
  ASSERT_EQ(dtfFavoriteAdd("COPY", "0.8", "0.1", "-"), 1);
  ASSERT_EQ(dtfFavoriteSave("/korvale/save/copy.dat"), 1);
  EXPECT_EQ(root.readText("/korvale/save/copy.dat"), root.readText(kFile));
}

}  // namespace
