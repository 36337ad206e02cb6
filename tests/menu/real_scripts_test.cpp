// The instrument's own menu and error scripts of every language, loaded with
// the program's reader and compared with an independent reading (iconv of
// the whole file, then plain splitting).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/global.h"
#include "services/errorscript.h"
#include "menu/menuscript.h"
#include "scriptfile.h"

namespace {

// Each language and oem pair is put into the system settings, then the script files those settings
// name are loaded by the program's reader and read a second time by a plain split of the converted
// text. The two readings are compared record by record. The encoding named here serves only the
// second reading, so a wrong choice of encoding in the program shows up as differing texts.
struct Combination {
  int language, oem;
  const char* encoding;
};
// Languages 3 and 4 appear twice because their encoding depends on the oem as well.
const Combination kCombinations[] = {
    {0, OEM_OWN, "EUC-KR"},      {1, OEM_OWN, "EUC-KR"},  {2, OEM_OWN, "ISO-8859-1"}, {3, OEM_OWN, "GB2312"},
    {3, OEM_ZOLT, "ISO-8859-1"}, {4, OEM_OWN, "SHIFT_JIS"}, {4, OEM_ZOLT, "ISO-8859-1"}, {5, OEM_OWN, "ISO-8859-1"},
};

// Empty fields are kept, and the rest after the last separator is always added: "a,b," gives "a",
// "b" and "".
std::vector<std::string> split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t start = 0, at;
  while ((at = s.find(sep, start)) != std::string::npos) {
    out.push_back(s.substr(start, at - start));
    start = at + sep.size();
  }
  out.push_back(s.substr(start));
  return out;
}

// The file's lines in the language's encoding, without their CR LF.
std::vector<std::string> independentLines(const TestRoot& root, const char* path, const char* encoding) {
  // The first two bytes are the place of the byte order mark. Converting from UTF-16LE would keep
  // the mark as a character and spoil the tag of the first record.
  const std::string raw = root.readText(path);
  EXPECT_GE(raw.size(), 2u);
  return split(menutest::convert(raw.substr(2), encoding, "UTF-16LE"), "\r\n");
}

class RealScripts : public ::testing::TestWithParam<Combination> {
 protected:
  void SetUp() override {
    // The oem is in place before the language is set; the tests read the script paths from
    // systemGet() only after both.
    systemGet()->oem = std::uint32_t(GetParam().oem);
    testing::internal::CaptureStdout();
    systemSetLanguage(GetParam().language);
    testing::internal::GetCapturedStdout();
  }
  void TearDown() override {
    testing::internal::CaptureStdout();
    menuscFree();
    testing::internal::GetCapturedStdout();
  }
  TestRoot root;
};

TEST_P(RealScripts, MenuTreeMatchesTheFile) {
  const Combination c = GetParam();
  testing::internal::CaptureStdout();
  ASSERT_EQ(menuscInit(systemGet()->menuScript, c.language), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "no record refused";
  ASSERT_NE(menuscGetCurrent(), nullptr);
  EXPECT_EQ(menuscGetCurID(), 1000);

  int menus = 0, items = 0, valueRecords = 0;
  for (const std::string& line : independentLines(root, systemGet()->menuScript, c.encoding)) {
    // Short lines and lines with "//" anywhere are skipped, as the reader drops them too.
    if (line.size() < 3 || line.find("//") != std::string::npos) continue;
    const std::vector<std::string> f = split(line, ",");
    if (f[0] == "CEM") {
      ++menus;
      const stMENU* m = menuscFindMenu(std::atoi(f[1].c_str()));
      ASSERT_NE(m, nullptr) << line;
      EXPECT_EQ(m->title, f[2]);
      // count is the number of items stored, so equality means the declared places were all
      // filled.
      EXPECT_EQ(m->count, std::atoi(f[3].c_str())) << line;
    } else if (f[0] == "ADM") {
      ++items;
      const stMENUITEM* it = menuscFindItem(std::atoi(f[1].c_str()));
      ASSERT_NE(it, nullptr) << line;
      EXPECT_EQ(it->prevId, std::atoi(f[3].c_str()));
      EXPECT_EQ(it->nextId, std::atoi(f[4].c_str()));
      EXPECT_EQ(it->label, f[5]);
      EXPECT_EQ(it->kind, std::atoi(f[6].c_str()));
      // A record without the eighth field gets colour 1.
      EXPECT_EQ(it->textColor, f.size() > 7 ? std::atoi(f[7].c_str()) : 1);
    } else if (f[0] == "MDM") {
      ++valueRecords;
      const stMENUITEM* it = menuscFindItem(std::atoi(f[1].c_str()));
      ASSERT_NE(it, nullptr) << line;
      const int n = std::atoi(f[2].c_str());
      EXPECT_EQ(it->valueCount, n);
      // A count of 0 or 1 still carries one value in field 3, hence at least one comparison.
      for (int k = 0; k < (n > 1 ? n : 1); ++k) EXPECT_EQ(it->values[k], f[3 + k]) << line;
    } else {
      ADD_FAILURE() << "unexpected record " << line;
    }
  }
  int treeMenus = 0;
  // The lookups above cannot notice extra menus; walking the list does.
  for (const stMENU* m = menuscGetFirst(); m; m = m->next) ++treeMenus;
  EXPECT_EQ(treeMenus, menus);
  // Lower bounds keep an empty or cut-off file from passing with hardly a comparison made.
  EXPECT_GT(menus, 50);
  EXPECT_GT(items, 200);
  EXPECT_GT(valueRecords, 50);
}

TEST_P(RealScripts, ErrorTextsMatchTheFile) {
  const Combination c = GetParam();
  testing::internal::CaptureStdout();
  ASSERT_EQ(errscInit(systemGet()->errorScript, c.language), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  int texts = 0;
  for (const std::string& line : independentLines(root, systemGet()->errorScript, c.encoding)) {
    if (line.find("//") != std::string::npos) continue;
    const std::size_t bracket = line.find(']');
    if (bracket == std::string::npos) continue;
    ++texts;
    // atoi stops at the bracket, so the whole line can be passed for its index.
    EXPECT_EQ(errscGetText(std::atoi(line.c_str())), line.substr(bracket + 1)) << line;
  }
  EXPECT_GT(texts, 100);
  EXPECT_STRNE(errscGetText(329), "");
}

// Test names must be unique and may hold only letters, digits and underscores, so they are built
// from the two numbers.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, RealScripts, ::testing::ValuesIn(kCombinations),
                         [](const ::testing::TestParamInfo<Combination>& info) {
                           return "lang" + std::to_string(info.param.language) + "_oem" +
                                  std::to_string(info.param.oem);
                         });

}  // namespace
