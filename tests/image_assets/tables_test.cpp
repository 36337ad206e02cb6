// Level tables, window coefficients and sounds of the image.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "sim/sourcemodel.h"

namespace {

// Checks the image's numeric tables and sounds by their effect rather than against stored copies.
// The window file is judged by a Python script through its exit status. The level tables are read
// into float vectors and each code is passed through the simulated board, which must return the
// level that the code's position stands for. The sounds are decoded by SDL and measured for
// format, length, peak and quiet ends.
const std::string kKorvale = std::string(IMAGE_DIR) + "/korvale/";

// Read as the analyzer reads them: "%f " until the count is reached.
std::vector<float> readNumbers(const std::string& path, std::size_t count) {
  std::vector<float> v;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "r"), std::fclose);
  // A file that cannot be opened gives an empty vector, so the size assertion in the caller
  // reports it. Text that is not a number also ends the reading early and shows up as a short
  // count.
  if (!f) return v;
  float x;
  while (v.size() < count && std::fscanf(f.get(), "%f ", &x) == 1) v.push_back(x);
  return v;
}

TEST(Tables, WindowFileMatchesScipysTaylorWindows) {
  const std::string cmd = std::string(SYSTEM_PYTHON) + " " + ORACLE_DIR + "/window_oracle.py " + kKorvale +
                          "window_table_file.csv";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST(Tables, LevelTablesGiveTheirLevelsOnTheSimulatedBoard) {
  const std::vector<float> sweep = readNumbers(kKorvale + "dac_data.dat", 1000);
  ASSERT_EQ(sweep.size(), 160u);
  // The limit is far above the expected 1760 numbers, so that surplus values in the file change
  // the size and fail the check below instead of being cut off unseen.
  const std::vector<float> source = readNumbers(kKorvale + "dac_origin_1dBm.dat", 100000);
  ASSERT_EQ(source.size(), 11u * 160u);
  for (int i = 0; i < 160; ++i) {
    // Columns are 25 MHz apart: i = 0 is 25 MHz and i = 159 is 4000 MHz.
    const double mhz = 25.0 * (i + 1);
    EXPECT_NEAR(sourcemodel::levelDbm(mhz, sweep[std::size_t(i)], false), 6.0, 0.01) << mhz;  // the sweep level
    for (int row = 0; row < 11; ++row) {
      // The table is stored row by row with 160 frequencies each. Row 2, i = 3 is element 323: the
      // code for 8 dBm at 100 MHz.
      const float code = source[std::size_t(row * 160 + i)];
      ASSERT_GE(code, 1.0f);
      ASSERT_LE(code, 65535.0f);
      // Row r: 10 - r dBm, or -20 - r dBm behind the 30 dB attenuator.
      EXPECT_NEAR(sourcemodel::levelDbm(mhz, code, false), 10 - row, 0.01) << row << " " << mhz;
      EXPECT_NEAR(sourcemodel::levelDbm(mhz, code, true), -20 - row, 0.01) << row << " " << mhz;
    }
  }
  // The same level costs more code at high frequency (the board rolls off).
  EXPECT_GT(sweep[159], sweep[0] * 1.5f);
}

struct SoundCase {
  const char* file;
  double minSeconds, maxSeconds;
};

TEST(Sounds, ShortCleanClips) {
  const SoundCase cases[] = {{"default_tick3.wav", 0.005, 0.05},
                             {"default_error1.wav", 0.2, 1.0},
                             {"default_logo1.wav", 0.3, 1.5},
                             {"default_limit.wav", 0.15, 1.0},
                             {"sound/sound_key.wav", 0.005, 0.05}};
  for (const SoundCase& c : cases) {
    SCOPED_TRACE(c.file);
    SDL_AudioSpec format;
    Uint8* buf = nullptr;
    Uint32 len = 0;
    ASSERT_NE(SDL_LoadWAV((kKorvale + c.file).c_str(), &format, &buf, &len), nullptr) << SDL_GetError();
    std::unique_ptr<Uint8, void (*)(Uint8*)> owned(buf, SDL_FreeWAV);
    EXPECT_EQ(format.format, AUDIO_S16LSB);
    EXPECT_EQ(format.channels, 1);
    // Two bytes make one sample, and with a single channel samples per second equal the rate: 2205
    // samples at 44100 Hz last 0.05 s.
    const std::size_t n = len / 2;
    const double seconds = double(n) / format.freq;
    EXPECT_GE(seconds, c.minSeconds);
    EXPECT_LE(seconds, c.maxSeconds);
    int peak = 0;
    std::vector<int> s(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The low byte comes first. The Sint16 cast restores the sign: bytes 00 80 join to 0x8000
      // and become -32768, where a plain int would hold 32768.
      s[i] = Sint16(buf[2 * i] | buf[2 * i + 1] << 8);
      peak = std::max(peak, std::abs(s[i]));
    }
    EXPECT_GT(peak, 6000) << "audible";
    // The peak is an absolute value, so samples of 32767, -32767 and -32768 all count as clipped.
    EXPECT_LT(peak, 32767) << "not clipped";
    // Starts and ends at rest, so playing it does not click.
    EXPECT_LT(std::abs(s.front()), 1000);
    EXPECT_LT(std::abs(s.back()), 1000);
  }
}

}  // namespace
