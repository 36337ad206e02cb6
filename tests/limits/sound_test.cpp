// Sounds through SDL's file-writing audio driver: the limit alarm of a
// failing sweep is written to the file sample for sample, nothing is played
// or opened with key sound off, and a newer sound is never cut off by the
// wait of an older one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "analysis/limit.h"
#include "core/global.h"
#include "limits_support.h"
#include "services/wave.h"
#include "sim/instrument.h"
#include "support/headless.h"

namespace {

using namespace limits;
using Bytes = std::vector<unsigned char>;

Bytes readAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The samples of a WAV file of the instrument root, as SDL decodes them.
Bytes samplesOf(const Scenario& s, const char* instrumentPath) {
  SDL_AudioSpec spec;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(s.root().at(instrumentPath).c_str(), &spec, &buffer, &length)) return {};
  Bytes samples(buffer, buffer + length);
  SDL_FreeWAV(buffer);
  return samples;
}

bool contains(const Bytes& haystack, const Bytes& needle) {
  return !needle.empty() && std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = "/tmp/moonfish-audio-" + std::to_string(getpid()) + ".raw";
    useDiskAudio(file_);
    s_ = std::make_unique<Scenario>();
    ASSERT_TRUE(s_->booted()) << s_->console();
    systemGet()->keySound = 1;
  }
  void TearDown() override {
    s_.reset();
    useDiskAudio("");
    std::remove(file_.c_str());
  }
  std::string file_;
  std::unique_ptr<Scenario> s_;
};

TEST_F(Sound, FailingSweepWritesTheLimitSoundAndKeySoundOffNothing) {
  Scenario& s = *s_;
  const Bytes limit = samplesOf(s, "/korvale/default_limit.wav");
  ASSERT_GT(limit.size(), 1000u);
  s.key(KEY_1);
  enter(s, 951, "1.5");
  press(s, 955);
  ASSERT_TRUE(sim::board().setDevice("load vswr=2"));
  waveWait();
  std::remove(file_.c_str());
  sweep(s);
  waveWait();
  EXPECT_EQ(waveLastPlayed(), WAVE_LIMIT);
  EXPECT_TRUE(contains(readAll(file_), limit));

  // Key sound off: the sweep still fails, no device is opened, no file written.
  systemGet()->keySound = 0;
  std::remove(file_.c_str());
  const unsigned plays = wavePlayCount();
  sweep(s);
  waveWait();
  EXPECT_EQ(vswrGet()->failMark[0], VSWR_FAIL);
  EXPECT_EQ(wavePlayCount(), plays);
  EXPECT_FALSE(std::ifstream(file_).good());
}

TEST_F(Sound, NewerSoundOutlivesTheOlderWait) {
  const Bytes limit = samplesOf(*s_, "/korvale/default_limit.wav");
  waveWait();
  // The start-up sound is the longest: the alarm replaces it at once, and the
  // waiter of the first must not close the device under the second.
  ASSERT_EQ(wavePlay(WAVE_LOGO, WAVE_ASYNC), 1);
  SDL_Delay(20);
  ASSERT_EQ(wavePlay(WAVE_LIMIT, WAVE_ASYNC), 1);
  waveWait();
  EXPECT_TRUE(contains(readAll(file_), limit));
  // Played again from its start after it ended.
  std::remove(file_.c_str());
  ASSERT_EQ(wavePlay(WAVE_LIMIT, WAVE_SYNC), 1);
  waveWait();
  EXPECT_TRUE(contains(readAll(file_), limit));
}

TEST_F(Sound, KeyClickOnEveryKeyAndAnErrorForARedMessage) {
  Scenario& s = *s_;
  const Bytes click = samplesOf(s, "/korvale/default_tick3.wav");
  const Bytes error = samplesOf(s, "/korvale/default_error1.wav");
  waveWait();
  std::remove(file_.c_str());
  s.key(KEY_ESC);
  waveWait();
  EXPECT_TRUE(contains(readAll(file_), click));
  std::remove(file_.c_str());
  // A refused entry queues its red message.
  s.key(KEY_1);
  enter(s, 951, "70");
  waveWait();
  EXPECT_EQ(waveLastPlayed(), WAVE_ERROR);
  EXPECT_TRUE(contains(readAll(file_), error));
}

}  // namespace
