// The analyzer starts in each language and OEM combination of the settings,
// with the fonts of that language, and draws text of that language.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/global.h"
#include "app/mainloop.h"
#include "device/device.h"
#include "display/font.h"
#include "display/ui.h"
#include "platform/display.h"
#include "support/headless.h"
#include "support/testroot.h"

namespace {

// Each table row becomes one test that writes a settings file, starts the analyzer inside the test
// process and checks that language and OEM were taken over. The row's sample word is then
// converted to the encoding of that language, drawn on a cleared buffer and judged by its lit
// pixels and width. The settings must be written before mainInit(), which reads them.
struct Combination {
  const char* name;
  int language, oem, model;
  std::u16string sample;  // a word of the language
};

// The language number alone is ambiguous: 3 is French with OEM 3 but Chinese with OEM 0, and 4 is
// German or Japanese likewise.
const Combination kCombinations[] = {
    {"English", 0, 0, 2, u"Frequency"},  {"Korean", 1, 0, 2, u"주파수 설정"},
    {"Portuguese", 2, 0, 2, u"Frequência"}, {"French", 3, 3, 4, u"Fréquence Étalonnage"},
    {"Chinese", 3, 0, 2, u"频率 校准"},    {"German", 4, 3, 4, u"Frequenz Kalibrierung Übersicht"},
    {"Japanese", 4, 0, 2, u"周波数 校正"}, {"Spanish", 5, 0, 2, u"Frecuencia Calibración"},
};

// Stores v low byte first, so 4 becomes 04 00 00 00; the vector must already reach o + 3.
void put32(std::vector<unsigned char>& im, std::size_t o, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) im[o + i] = static_cast<unsigned char>(v >> (8 * i));
}

class Languages : public ::testing::TestWithParam<Combination> {
 protected:
  void SetUp() override {
    useHeadlessDisplay();
  }
  // Runs after a failed assertion too, and before root is destroyed.
  void TearDown() override {
    releaseAnalyzer();
  }
  TestRoot root;
};

TEST_P(Languages, StartsWithItsFontsAndDrawsItsText) {
  const Combination& c = GetParam();
  std::vector<unsigned char> settings(1716, 0);
  settings[1] = 50;
  put32(settings, 12, std::uint32_t(c.language));
  put32(settings, 1372, std::uint32_t(c.oem));
  put32(settings, 1484, std::uint32_t(c.model));
  const int cal[4] = {0, 91, 645, -364};
  for (int i = 0; i < 4; ++i) {
    // Two bytes each, low byte first, negatives in two's complement: -364 is 0xFE94, stored as 94
    // FE.
    settings[1676 + 2 * i] = static_cast<unsigned char>(cal[i]);
    settings[1677 + 2 * i] = static_cast<unsigned char>(cal[i] >> 8);
  }
  root.writeFile("/korvale/system_opt.dat", settings);

  testing::internal::CaptureStdout();
  const int started = mainInit();
  const std::string console = testing::internal::GetCapturedStdout();
  ASSERT_EQ(started, 1) << console;
  EXPECT_EQ(systemGetLanguage(), c.language);
  EXPECT_EQ(systemGetOEM(), c.oem);

  // The sample in the language's encoding, drawn with the text font of the language.
  std::vector<std::uint16_t> utf16(c.sample.begin(), c.sample.end());
  // The conversion gets no length for its input, so the text needs this terminator.
  utf16.push_back(0);
  char text[128];
  textConvert(text, utf16.data(), sizeof text, textEncodingFor(c.language, c.oem));
  ASSERT_GT(std::string(text).size(), c.sample.size() / 2) << "characters lost in the conversion";
  const int font = systemGetFont(3);
  ASSERT_TRUE(fontLoaded(font)) << font;
  SDL_Surface* back = uiGetBuffer();
  // Starting from all zero, any non-zero pixel counted below comes from the text.
  uiFillRect(back, 0, 0, 800, 480, 0);
  fontDrawText(back, font, 20, 20, text, 0x00FFFFFF, TEXT_PLAIN);
  int lit = 0;
  for (int y = 15; y < 60; ++y)
    for (int x = 15; x < 700; ++x) lit += uiGetPixel(back, x, y) != 0;
  // The bounds grow with the sample: "Frequency" has 9 characters and needs over 180 lit pixels
  // and a width above 36.
  EXPECT_GT(lit, 20 * int(c.sample.size()));
  EXPECT_GT(fontTextWidth(font, text, -1), 4 * int(c.sample.size()));
  if (const char* dir = std::getenv("MOONFISH_TEST_PNG_DIR"))
    platform::displaySavePng(back, (std::string(dir) + "/" + c.name + ".png").c_str());
}

// The row name becomes part of the test name, so it must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(EveryCombination, Languages, ::testing::ValuesIn(kCombinations),
                         [](const testing::TestParamInfo<Combination>& i) { return std::string(i.param.name); });

}  // namespace
