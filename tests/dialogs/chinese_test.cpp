// Box titles in Chinese: the title face is Korean-coded, so Chinese titles
// take the face the language's text uses.
#include <string>
#include <vector>

#include "boxes.h"
#include "core/global.h"
#include "display/font.h"
#include "display/ui.h"
#include "menu/msgbox.h"
#include "services/progress.h"

namespace {

// Turns UTF-16 text into the EUC-CN bytes the boxes take. textConvert is given no length, hence
// the added terminating zero. The result has to fit into 128 bytes, at two bytes per Chinese
// character.
std::string chinese(const std::u16string& text) {
  std::vector<std::uint16_t> utf16(text.begin(), text.end());
  utf16.push_back(0);
  char out[128];
  textConvert(out, utf16.data(), sizeof out, ENC_EUC_CN);
  return out;
}

class ChineseBoxes : public Boxes {
 protected:
  void prepareRoot() override {
    // Fields not set here stay zero, among them the OEM word at 1372, which makes the language
    // code mean Chinese. Setting only the lowest byte of a word is enough for small values.
    std::vector<unsigned char> settings(SYSTEM_FILE_SIZE, 0);
    settings[1] = 50;  // backlight
    settings[12] = LANG_CHINESE_FRENCH;  // with the own OEM: Chinese
    settings[1484] = 2;  // model
    const std::int16_t cal[4] = {0, 91, 645, -364};
    for (int i = 0; i < 4; ++i) {
      settings[1676 + 2 * i] = static_cast<unsigned char>(cal[i]);
      // The shift keeps the sign, so -364 is stored as 94 FE.
      settings[1677 + 2 * i] = static_cast<unsigned char>(cal[i] >> 8);
    }
    root.writeFile("/korvale/system_opt.dat", settings);
  }
};

TEST_F(ChineseBoxes, TitlesUseTheChineseFace) {
  ASSERT_EQ(textEncodingFor(systemGetLanguage(), systemGetOEM()), ENC_EUC_CN);
  EXPECT_EQ(msgboxTitleFont(4), systemGetFont(3));
  // If both slots held the same face, the pixel check below could not tell which one drew the
  // title.
  EXPECT_NE(systemGetFont(4), systemGetFont(3));
  const std::string title = chinese(u"正在复制");
  const std::string body = chinese(u"删除所有轨迹?");
  showMeasurement();
  requestPng("common_box_chinese");
  msgboxDraw(MSGBOX_COMMON, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, title.c_str(), body.c_str(), "", 0);
  savePng("common_box_chinese");
  EXPECT_GT(textShown("common_box_chinese", systemGetFont(3), MSGBOX_INPUT_X + 25, MSGBOX_INPUT_Y + 8, title,
                      COLOR_BLACK),
            0.98)
      << "the Chinese face draws the title";
  showMeasurement();
  prgsStart(10, 1, 1, title.c_str());
  prgsSetSubTitle(body.c_str());
  for (int call = 0; call < 3; ++call) prgsDraw(uiGetBuffer(), 230, 170);
  // prgsDraw only fills the buffer. Asking for the picture just before uiUpdateScreen makes sure
  // that the finished box is the frame stored.
  requestPng("progress_box_chinese");
  uiUpdateScreen();
  savePng("progress_box_chinese");
  EXPECT_GT(textShown("progress_box_chinese", systemGetFont(3), 230 + 14, 170 + 7, title, COLOR_WHITE), 0.98);
  EXPECT_GT(textShown("progress_box_chinese", systemGetFont(0), 230 + 14, 170 + 96, body, COLOR_WHITE), 0.98);
}

}  // namespace
