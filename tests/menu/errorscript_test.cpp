// The error script: record rules on small files and the loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/global.h"
#include "services/errorscript.h"
#include "scriptfile.h"

namespace {

// Small scripts go through errscInit, or single records straight into errscDecodeScript, and
// errscGetText then shows what was kept under each index. An index that holds nothing reads as an
// empty text, so a refused record and an unused slot look alike. The console text captured by
// load() tells the refusals that are reported from the silent ones.
constexpr const char* kPath = "/korvale/test_error.scr";

class ErrorScript : public ::testing::Test {
 protected:
  std::string load(const std::vector<std::string>& lines, int language = LANG_ENGLISH) {
    menutest::writeScript(root, kPath, lines);
    testing::internal::CaptureStdout();
    loaded = errscInit(kPath, language);
    return testing::internal::GetCapturedStdout();
  }
  TestRoot root;
  int loaded = -1;
};

TEST_F(ErrorScript, RecordRules) {
  // The longest text kept is 199 characters; 200 is refused and reported.
  const std::string text199(199, 'a'), text200(200, 'b');
  const std::string console = load({
      "// Error script: index]text",
      "12]word",
      " 13]with spaces ",
      "14]Value out of range // not a text",
      "no bracket here",
      "500]too far",
      "-3]negative",
      "15]" + text199,
      "16]" + text200,
      "439]last",
  });
  ASSERT_EQ(loaded, 1);
  EXPECT_STREQ(errscGetText(12), "word");
  // Blanks before the number are skipped, those after the text stay.
  EXPECT_STREQ(errscGetText(13), "with spaces ");
  EXPECT_STREQ(errscGetText(14), "");
  EXPECT_EQ(errscGetText(15), text199);
  EXPECT_STREQ(errscGetText(16), "");
  EXPECT_STREQ(errscGetText(439), "last");
  EXPECT_STREQ(errscGetText(440), "");
  EXPECT_STREQ(errscGetText(-3), "");
  // Only bad indexes and lengths are reported, in file order; the comment and bracketless lines
  // vanish silently.
  EXPECT_EQ(console,
            "error! script index 500\r\n"
            "error! script index -3\r\n"
            "error! script strlen 200\r\n");
}

TEST_F(ErrorScript, DecodedRecordsAndTheStoreLimit) {
  errscClear();
  errscDecodeScript("7]no line end");
  EXPECT_STREQ(errscGetText(7), "");
  errscDecodeScript("8]x\r\n");
  EXPECT_STREQ(errscGetText(8), "x");
  // After 440 stored texts nothing more is stored.
  errscClear();
  // Indexes 0 to 439 use up the store, so the later record for 5 cannot replace "t".
  for (int i = 0; i < ERRSC_TEXTS; ++i) errscDecodeScript((std::to_string(i) + "]t\r\n").c_str());
  errscDecodeScript("5]late\r\n");
  EXPECT_STREQ(errscGetText(5), "t");
}

TEST_F(ErrorScript, ReloadClearsAndMissingFileFails) {
  load({"20]first"});
  EXPECT_STREQ(errscGetText(20), "first");
  load({"21]second"});
  EXPECT_STREQ(errscGetText(20), "");
  EXPECT_STREQ(errscGetText(21), "second");
  EXPECT_EQ(errscInit("/korvale/none.scr", LANG_ENGLISH), 0);
}

TEST_F(ErrorScript, TextsInTheLanguageEncoding) {
  load({"30]값이 범위를 벗어났습니다."}, LANG_KOREAN);
  EXPECT_EQ(errscGetText(30), menutest::convert("값이 범위를 벗어났습니다.", "EUC-KR"));
}

}  // namespace
