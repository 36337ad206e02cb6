// mksounds: synthesises the analyzer's four sounds, and the recovery
// program's key click, as 16-bit mono PCM WAV.
//
//   mksounds KORVALE_DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;  // -1 ... 1

// A tone with a short attack and an exponential decay, so it starts and ends
// without a click.
void tone(Samples& s, double start, double length, double hz, double level, double decay) {
  // Times in seconds become sample counts, rounded down: the key click's 0.018 s gives 396
  // samples.
  const std::size_t a = std::size_t(start * kRate), n = std::size_t(length * kRate);
  // The buffer only grows, and new samples are zero, so gaps between tones are silent and tones
  // may be added in any order.
  if (s.size() < a + n) s.resize(a + n, 0.0);
  // About 88 samples. The same ramp is used at the end, where the last sample is scaled by roughly
  // 0.011.
  const double attack = 0.004 * kRate;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / kRate;
    const double rise = std::min(1.0, i / attack);
    const double fall = std::min(1.0, double(n - i) / attack);
    // Added, not assigned, so overlapping tones mix.
    s[a + i] += level * rise * fall * std::exp(-decay * t) * std::sin(2 * kPi * hz * t);
  }
}

Samples keyClick() {
  Samples s;
  tone(s, 0, 0.018, 2600, 0.6, 180);
  return s;
}

Samples errorSound() {
  Samples s;
  tone(s, 0.00, 0.14, 880, 0.5, 4);
  tone(s, 0.16, 0.22, 440, 0.5, 4);
  return s;
}

Samples startUp() {
  Samples s;
  const double notes[] = {1046.5, 1318.5, 1568.0, 2093.0};  // C6 E6 G6 C7
  // Notes start 0.11 s apart but last at least 0.2 s, so two sound together at times. At level 0.3
  // each their sum stays below 1.
  for (int i = 0; i < 4; ++i) tone(s, 0.11 * i, i == 3 ? 0.5 : 0.2, notes[i], 0.3, i == 3 ? 5 : 8);
  return s;
}

Samples limitAlarm() {
  Samples s;
  // With decay 0 each beep holds its level; 0.04 s of silence separates them.
  for (int i = 0; i < 3; ++i) tone(s, 0.12 * i, 0.08, 1800, 0.55, 0);
  return s;
}

bool writeWav(const std::string& path, const Samples& s) {
  // Two bytes per sample: the key click has 792 data bytes, a RIFF size of 828 and a file of 836
  // bytes.
  const std::uint32_t dataBytes = std::uint32_t(s.size() * 2);
  std::vector<std::uint8_t> f(44 + dataBytes);
  std::uint8_t* p = f.data();
  std::copy_n("RIFF", 4, p);
  bytes::putU32(p, 4, 36 + dataBytes);
  std::copy_n("WAVEfmt ", 8, p + 8);
  bytes::putU32(p, 16, 16);
  bytes::putU16(p, 20, 1);  // PCM
  bytes::putU16(p, 22, 1);  // mono
  bytes::putU32(p, 24, kRate);
  bytes::putU32(p, 28, kRate * 2);
  bytes::putU16(p, 32, 2);
  bytes::putU16(p, 34, 16);
  std::copy_n("data", 4, p + 36);
  bytes::putU32(p, 40, dataBytes);
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Mixed tones can exceed 1, and without the clamp the 16-bit conversion would overflow.
    const double v = std::max(-1.0, std::min(1.0, s[i]));
    bytes::putI16(p, 44 + 2 * i, std::int16_t(std::lround(v * 32767)));
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(p), std::streamsize(f.size()));
  return bool(out);
}

bool makeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mksounds KORVALE_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  // The target folder must already exist for the first four files; the sound folder is made just
  // before the file that needs it.
  const bool ok = writeWav(dir + "/default_tick3.wav", keyClick()) &&
                  writeWav(dir + "/default_error1.wav", errorSound()) &&
                  writeWav(dir + "/default_logo1.wav", startUp()) &&
                  writeWav(dir + "/default_limit.wav", limitAlarm()) &&
                  makeFolder(dir + "/sound") && writeWav(dir + "/sound/sound_key.wav", keyClick());
  if (!ok) std::fprintf(stderr, "mksounds: cannot write into %s\n", dir.c_str());
  return ok ? 0 : 1;
}
