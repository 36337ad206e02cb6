// The band tables and the favourites file, laid out byte by byte by the
// test: the built-in list against the documented one, the file's whole
// records, damaged and unterminated files, adding, deleting and the
// crash-safe rewrite, and the band name's two display lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "dtf/band.h"
#include "support/testroot.h"

namespace {

using Image = std::vector<unsigned char>;
const char* const kFile = "/korvale/save/band_favorite.dat";

// The documented band list, one band a line: name|start|stop (MHz). Read
// apart from the program's table, which must match it row for row.
constexpr const char* kDocumentedBands = R"(
AWS 1700 UP|1710.00|1755.00
AWS 1700 DOWN|2110.00|2150.00
AWS 1700 FULL|1710.00|2150.00
BlueTooth US&Europe|2400.00|2484.00
BlueTooth JAPAN|2472.00|2492.00
C450 P UP|453.00|464.00
C450 P DOWN|463.00|474.00
C450 P FULL|453.00|474.00
C450 SA UP|465.00|470.00
C450 SA DOWN|455.00|460.00
C450 SA FULL|455.00|470.00
CDMA CHINA UP|872.00|915.00
CDMA CHINA DOWN|917.00|960.00
CDMA CHINA FULL|872.00|960.00
CELLULAR UP|824.00|849.00
CELLULAR DOWN|869.00|894.00
CELLULAR FULL|824.00|894.00
CELLULAR 700 UP|776.00|794.00
CELLULAR 700 DOWN|746.00|764.00
CELLULAR 700 FULL|746.00|794.00
DCS GSM 1800 UP|1710.00|1785.00
DCS GSM 1800 DOWN|1805.00|1880.00
DCS GSM 1800 FULL|1710.00|1880.00
DMB|2592.50|2692.50
GSM 900 UP|880.00|915.00
GSM 900 DOWN|925.00|960.00
GSM 900 FULL|880.00|960.00
GSM-R China 900 UP|885.00|889.00
GSM-R China 900 DOWN|930.00|934.00
GSM-R China 900 FULL|885.00|934.00
IEEE 802.11 FH|2402.00|2495.00
IEEE 802.11 DS|2412.00|2484.00
IEEE 802.11b/g|2400.00|2484.00
IMT2000 UMTS WCDMA UP|1920.00|1980.00
IMT2000 UMTS WCDMA DOWN|2110.00|2170.00
IMT2000 UMTS WCDMA FULL|1920.00|2170.00
ISM 2.4GHz|2400.00|2484.00
JTACS/NTAC  JPN ARIB UP|887.00|925.00
JTACS/NTAC  JPN ARIB DOWN|832.00|870.00
JTACS/NTAC  JPN ARIB FULL|832.00|925.00
NMT 411 UP|411.00|420.00
NMT 411 DOWN|421.00|430.00
NMT 411 FULL|411.00|430.00
NMT 451 UP|450.00|460.00
NMT 451 DOWN|460.00|470.00
NMT 451 FULL|450.00|470.00
NMT 451 20kHz CDMA2k UP|451.00|484.00
NMT 451 20kHz CDMA2k DOWN|461.00|494.00
NMT 451 20kHz CDMA2k FULL|451.00|494.00
NMT 450 20kHz CDMA2k UP|411.00|458.00
NMT 450 20kHz CDMA2k DOWN|421.00|468.00
NMT 450 20kHz CDMA2k FULL|411.00|468.00
NMT 900 UP|890.00|915.00
NMT 900 DOWN|935.00|960.00
NMT 900 FULL|890.00|960.00
PCS GSM 1900 UP|1850.00|1910.00
PCS GSM 1900 DOWN|1930.00|1990.00
PCS GSM 1900 FULL|1850.00|1990.00
PCS KOREA UP|1750.00|1780.00
PCS KOREA DOWN|1840.00|1870.00
PCS KOREA FULL|1750.00|1870.00
PDC 800 UP|898.00|940.00
PDC 800 DOWN|843.00|885.00
PDC 800 FULL|843.00|940.00
PDC 1500 UP|1525.00|1549.00
PDC 1500 DOWN|1477.00|1501.00
PDC 1500 FULL|1477.00|1549.00
PHS|1895.00|1918.00
SMR 800 UP|806.00|821.00
SMR 800 DOWN|851.00|866.00
SMR 800 FULL|806.00|866.00
SMR 1500 UP|1453.00|1465.00
SMR 1500 DOWN|1501.00|1513.00
SMR 1500 FULL|1453.00|1513.00
TACS/ETACS UP|872.00|915.00
TACS/ETACS DOWN|917.00|960.00
TACS/ETACS FULL|872.00|960.00
Tetra|380.00|430.00
)";

struct Row {
  std::string name, start, stop;
};

std::vector<Row> documented() {
  std::vector<Row> rows;
  std::istringstream in(kDocumentedBands);
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) continue;
    const auto a = line.find('|'), b = line.rfind('|');
    rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  return rows;
}

// One record at the documented offsets: name 0, start 40, stop 60; fields
// are copied as given, so a field may fill its width with no NUL.
void putRecord(Image& im, std::size_t index, const std::string& name, const std::string& start,
               const std::string& stop) {
  const std::size_t o = index * 80;
  if (im.size() < o + 80) im.resize(o + 80, 0);
  std::memcpy(&im[o], name.data(), std::min<std::size_t>(name.size(), 40));
  std::memcpy(&im[o + 40], start.data(), std::min<std::size_t>(start.size(), 20));
  std::memcpy(&im[o + 60], stop.data(), std::min<std::size_t>(stop.size(), 20));
}

Image records(int count) {
  Image im;
  for (int i = 0; i < count; ++i) putRecord(im, std::size_t(i), "FAV " + std::to_string(i), "100.00", "200.00");
  return im;
}

Image readFile(const TestRoot& root) {
  const std::string text = root.readText(kFile);
  return Image(text.begin(), text.end());
}

class Bands : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::remove(root.at(kFile));
    bandListInit();
  }
  // Loads the image as the favourites file; the console of the load.
  std::string load(const Image& im) {
    root.writeFile(kFile, im);
    testing::internal::CaptureStdout();
    loaded = bandFavoriteLoad(kFile);
    return testing::internal::GetCapturedStdout();
  }
  std::string favoriteName(int i) {
    stBAND b;
    return bandFavoriteGetEntry(i, b) ? b.name : "<none>";
  }
  TestRoot root;
  int loaded = -1;
};

TEST_F(Bands, BuiltinTableIsTheDocumentedList) {
  const std::vector<Row> rows = documented();
  ASSERT_EQ(rows.size(), 78u);
  ASSERT_EQ(bandGetCount(), 78);
  for (int i = 0; i < 78; ++i) {
    stBAND b;
    ASSERT_TRUE(bandGetEntry(i, b));
    const Row& r = rows[std::size_t(i)];
    EXPECT_EQ(b.name, r.name) << "row " << i + 1;
    EXPECT_EQ(b.start, r.start) << r.name;
    EXPECT_EQ(b.stop, r.stop) << r.name;
  }
  stBAND b;
  EXPECT_FALSE(bandGetEntry(78, b));
  EXPECT_FALSE(bandGetEntry(-1, b));
  EXPECT_EQ(bandFind("JTACS/NTAC  JPN ARIB FULL"), 39);
  EXPECT_EQ(bandFind("JTACS/NTAC JPN ARIB FULL"), -1);
}

// Whole records only, at most the table's 100; what is left over is ignored
// and reported, and the lists stay usable.
TEST_F(Bands, FavoritesFileReadsWholeRecordsOnly) {
  struct Case {
    const char* what;
    Image image;
    int count;
    bool damaged;
  };
  Image partial = records(99);
  partial.resize(99 * 80 + 30, 'x');  // the last record broken off
  Image odd = records(3);
  odd.resize(250);
  const Case cases[] = {
      {"99 whole records", records(99), 99, false},
      {"99 and a broken record", partial, 99, true},
      {"250 bytes", odd, 3, true},
      {"more than the table holds", records(104), 100, true},
      {"empty", Image{}, 0, false},
  };
  for (const Case& c : cases) {
    const std::string console = load(c.image);
    EXPECT_EQ(bandFavoriteGetCount(), c.count) << c.what;
    EXPECT_EQ(loaded, c.count > 0 ? 1 : 0) << c.what;
    EXPECT_EQ(bandFavoriteDamaged(), c.damaged) << c.what;
    EXPECT_EQ(console.find("damaged") != std::string::npos, c.damaged) << c.what << ": " << console;
    if (c.count > 0) {
      EXPECT_NE(console.find("Band Count  " + std::to_string(c.count) + "\r\n"), std::string::npos) << console;
      EXPECT_EQ(favoriteName(c.count - 1), "FAV " + std::to_string(c.count - 1)) << c.what;
    }
    stBAND past;
    EXPECT_FALSE(bandFavoriteGetEntry(c.count, past)) << c.what;
  }
  std::filesystem::remove(root.at(kFile));
  testing::internal::CaptureStdout();
  EXPECT_EQ(bandFavoriteInit(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("Band Count"), std::string::npos);
}

// Fields that fill their width with no NUL are cut inside the field: the
// name never runs into the frequencies.
TEST_F(Bands, UnterminatedFieldsAreCutToTheirField) {
  Image im;
  putRecord(im, 0, std::string(40, 'N'), std::string(20, '1'), std::string(20, '2'));
  putRecord(im, 1, "SECOND", "300.00", "400.00");
  load(im);
  ASSERT_EQ(bandFavoriteGetCount(), 2);
  stBAND b;
  ASSERT_TRUE(bandFavoriteGetEntry(0, b));
  EXPECT_EQ(std::string(b.name), std::string(39, 'N'));
  EXPECT_EQ(std::string(b.start), std::string(19, '1'));
  EXPECT_EQ(std::string(b.stop), std::string(19, '2'));
  EXPECT_EQ(favoriteName(1), "SECOND");
}

TEST_F(Bands, AddingStopsAtNinetyNine) {
  load(records(98));
  ASSERT_EQ(bandFavoriteAdd("DMB", 2592.5f, 2692.5f), 1);
  EXPECT_EQ(bandFavoriteGetCount(), 99);
  Image file = readFile(root);
  ASSERT_EQ(file.size(), 99u * 80);
  // The new record at its offsets, frequencies as "%.2f", NUL-padded.
  Image expected = records(98);
  putRecord(expected, 98, "DMB", "2592.50", "2692.50");
  EXPECT_EQ(file, expected);
  EXPECT_EQ(bandFavoriteAdd("Tetra", 380, 430), 0);
  EXPECT_EQ(bandFavoriteGetCount(), 99);
  EXPECT_EQ(readFile(root), expected);
}

TEST_F(Bands, DeletingRemovesTheFirstOfThatNameAndRewritesTheFile) {
  Image im;
  putRecord(im, 0, "A", "1.00", "2.00");
  putRecord(im, 1, "TWIN", "3.00", "4.00");
  putRecord(im, 2, "TWIN", "5.00", "6.00");
  load(im);
  EXPECT_EQ(bandFavoriteDelete("TWI"), 0);  // exact names only
  EXPECT_EQ(bandFavoriteDelete("TWIN"), 1);
  Image expected;
  putRecord(expected, 0, "A", "1.00", "2.00");
  putRecord(expected, 1, "TWIN", "5.00", "6.00");
  EXPECT_EQ(readFile(root), expected);
  // The freed record is empty again.
  stBAND b;
  EXPECT_FALSE(bandFavoriteGetEntry(2, b));
  EXPECT_EQ(bandFavoriteDelete("A"), 1);
  EXPECT_EQ(bandFavoriteDelete("TWIN"), 1);
  EXPECT_EQ(bandFavoriteGetCount(), 0);
  ASSERT_TRUE(root.exists(kFile));
  EXPECT_TRUE(readFile(root).empty());
  EXPECT_EQ(bandFavoriteInit(), 0);
}

// The file is replaced whole through a temporary copy: when the new copy
// cannot be written the old file stays as it was and the change stays in
// memory.
TEST_F(Bands, AFailedWriteLeavesTheOldFile) {
  Image im;
  putRecord(im, 0, "KEEP", "1.00", "2.00");
  load(im);
  std::filesystem::create_directory(root.at(std::string(kFile) + ".new"));  // the temporary cannot be created
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(root.at("/korvale/save"))) out.push_back(e.path().filename());
    return out;
  };
  const std::vector<std::string> before = names();
  testing::internal::CaptureStdout();
  EXPECT_EQ(bandFavoriteAdd("DMB", 2592.5f, 2692.5f), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("band favorite file open fail!\r"), std::string::npos);
  EXPECT_EQ(readFile(root), im);
  EXPECT_EQ(bandFavoriteGetCount(), 2);
  EXPECT_EQ(names().size(), before.size());
}

TEST(BandName, LongNamesTakeTwoLines) {
  struct Case {
    const char* name;
    const char* line1;
    const char* line2;
  };
  const Case cases[] = {
      {"PHS", "PHS", ""},
      {"GSM 900 UP", "GSM 900 UP", ""},  // 10 characters stay on one line
      {"BlueTooth JAPAN", "BlueTooth", "JAPAN"},
      {"CDMA CHINA DOWN", "CDMA CHINA", "DOWN"},
      {"IMT2000 UMTS WCDMA FULL", "IMT2000 UMTS", "WCDMA FULL"},
      {"JTACS/NTAC  JPN ARIB UP", "JTACS/NTAC JPN", "ARIB UP"},
      {"NMT 451 20kHz CDMA2k DOWN", "NMT 451 20kHz", "CDMA2k DOWN"},
      {"A1 B2 C3 D4 E5 F6", "A1 B2 C3", "D4 E5 F6"},
      // Beyond six words the new band still gets its own name, never the last band's.
      {"A1 B2 C3 D4 E5 F6 G7", "A1 B2 C3 D4", "E5 F6 G7"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST", ""},
  };
  for (const Case& c : cases) {
    const stBANDNAME n = bandSplitName(c.name);
    EXPECT_EQ(n.line1, c.line1) << c.name;
    EXPECT_EQ(n.line2, c.line2) << c.name;
    EXPECT_EQ(n.line3, "") << c.name;
  }
}

}  // namespace
