// Box titles in Chinese: the title face is Korean-coded, so Chinese titles
// take the face the language's text uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boxes.h"
#include "core/global.h"
#include "core/mainloop.h"
#include "display/font.h"
#include "display/ui.h"
#include "menu/msgbox.h"
#include "menu/progress.h"
#include "support/headless.h"
#include "support/testroot.h"

namespace {

std::string encode(const std::u16string& text, int language, int oem) {
  std::vector<std::uint16_t> utf16(text.begin(), text.end());
  utf16.push_back(0);
  char out[128];
  textConvert(out, utf16.data(), sizeof out, textEncodingFor(language, oem));
  return out;
}

class ChineseBoxes : public ::testing::Test {
 protected:
  void SetUp() override {
    useHeadlessDisplay();
    std::vector<unsigned char> settings(1716, 0);
    settings[1] = 50;
    settings[12] = 3;  // language: Chinese with the own OEM
    settings[1484] = 2;
    const int cal[4] = {0, 91, 645, -364};
    for (int i = 0; i < 4; ++i) {
      settings[1676 + 2 * i] = static_cast<unsigned char>(cal[i]);
      settings[1677 + 2 * i] = static_cast<unsigned char>(cal[i] >> 8);
    }
    root.writeFile("/korvale/system_opt.dat", settings);
    testing::internal::CaptureStdout();
    const int started = mainInit();
    const std::string console = testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 1) << console;
    ASSERT_EQ(msgboxInit(), 1);
    ASSERT_EQ(prgsInit(), 1);
  }
  void TearDown() override {
    msgboxFree();
    prgsFree();
    releaseAnalyzer();
  }
  TestRoot root;
};

TEST_F(ChineseBoxes, TitlesUseTheChineseFace) {
  ASSERT_EQ(textEncodingFor(systemGetLanguage(), systemGetOEM()), ENC_EUC_CN);
  EXPECT_EQ(msgboxTitleFont(4), systemGetFont(3));
  EXPECT_NE(systemGetFont(4), systemGetFont(3));
  const std::string title = encode(u"正在复制", 3, 0);
  const std::string body = encode(u"删除所有轨迹?", 3, 0);
  for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(mainPass(pass == 0));
  msgboxDraw(MSGBOX_COMMON, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, title.c_str(), body.c_str(), "", 0);
  snapshot("common_box_chinese")();
  prgsStart(10, 1, 1, title.c_str());
  prgsSetSubTitle(body.c_str());
  for (int call = 0; call < 4; ++call) prgsDraw(uiGetBuffer(), 230, 170);
  snapshot("progress_box_chinese")();
}

}  // namespace
