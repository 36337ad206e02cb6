// A root written by the root builder holds every file of the image that the
// programs open by name, with the helper scripts executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/testroot.h"

namespace {

// Builds a root directory through TestRoot, then checks it for a list of paths under /korvale.
// Names written out one by one come first, and loops add the numbered fonts and level pictures, so
// a single pass can test them all. A missing file is reported by name without ending the pass, and
// the three scripts are checked afterwards for presence and mode.
TEST(ImageRoot, HoldsEveryFileTheProgramsOpen) {
  TestRoot root;
  std::vector<std::string> files = {
      "default_eng.fnt", "small_eng.fnt", "msgbox32.fnt", "msgbox_title.fnt", "default_china.fnt",
      "default_korea.fnt", "default_14.fnt", "default_10.fnt", "default_22.fnt", "power30.fnt", "power20.fnt",
      "default_eng_add.fnt", "default_jp.fnt", "default_jpB.fnt",
      "default_tick3.wav", "default_error1.wav", "default_logo1.wav", "default_limit.wav", "sound/sound_key.wav",
      "dac_data.dat", "dac_origin_1dBm.dat", "window_table_file.csv", "vswr_invalid_freq_new.back",
      "recovery/icontemp.png",
      "img/base.bmp", "img/smith.bmp", "img/menu.bmp", "img/gage_base.bmp", "img/power_gage.bmp",
      "img/button_push.bmp", "img/button_select3.bmp", "img/boot_korvale.bmp", "img/boot_8b.bmp",
      "img/quandel.bmp", "img/boot_zolt.bmp", "img/select_menu_KV.bmp", "img/select_menu_ZOLT.bmp",
      "img/mgsbox_common_scene.bmp", "img/mgsbox_error_scene.bmp", "img/mgsbox_input.bmp", "img/mgsbox_save.bmp",
      "img/prgsbar_scene.bmp", "img/prgsbar_scene_china.bmp", "img/marker_scene.bmp", "img/gauge.bmp",
      "img/1P-O.jpg", "img/1P-S.jpg", "img/1P-L.jpg", "img/2P-LL.jpg", "img/2P-Thru.jpg",
      "img/PM_Guide.jpg", "img/PM_Guide_ch.jpg", "img/PM_Fail.jpg", "img/PM_Fail_ch.jpg",
  };
  // Four parts times two sizes add eight fonts, from i8859_1_Tahoma16B.fnt to
  // i8859_15_Tahoma18B.fnt.
  for (const char* part : {"1", "5", "7", "15"})
    for (const char* size : {"16", "18"}) files.push_back(std::string("i8859_") + part + "_Tahoma" + size + "B.fnt");
  // The pictures form two separate runs, 0 to 10 and -20 to -30, giving 22 names. Levels -19 to -1
  // are not expected.
  for (int level = 0; level <= 10; ++level) files.push_back("img/PM_" + std::to_string(level) + "dBm.jpg");
  for (int level = -20; level >= -30; --level) files.push_back("img/PM_" + std::to_string(level) + "dBm.jpg");

  for (const std::string& f : files) EXPECT_TRUE(root.exists("/korvale/" + f)) << f;
  for (const char* script : {"do_dhcp", "network_init", "do_getLabel"}) {
    struct stat st {};
    // Fatal on failure, because without a successful stat the mode tested next would not describe
    // the script.
    ASSERT_EQ(stat(root.at(std::string("/korvale/") + script).c_str(), &st), 0) << script;
    EXPECT_TRUE(st.st_mode & S_IXUSR) << script;
  }
}

}  // namespace
