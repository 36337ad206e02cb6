// The RF board's fault knobs (sim::BoardFaults) as the analyzer meets them:
// a missing driver, receiver noise as the spread of the raw samples, forced
// alarms, and reset() giving a healthy board back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "acquire.h"
#include "core/global.h"
#include "platform/device.h"
#include "sim/instrument.h"
#include "support/testroot.h"

namespace {

// Changes one knob and keeps the others, because it starts from the board's present set. Only
// lambdas without captures convert to this parameter type.
void setFaults(void (*change)(sim::BoardFaults&)) {
  sim::BoardFaults f = sim::board().faults();
  change(f);
  sim::board().setFaults(f);
}

TEST(BoardFaults, DeviceMissingFailsTheOpenUntilReset) {
  TestRoot root;
  setFaults([](sim::BoardFaults& f) { f.deviceMissing = true; });
  testing::internal::CaptureStdout();
  EXPECT_EQ(devhalInit(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("/dev/kdevice Open Error!\r"), std::string::npos);
  EXPECT_FALSE(devhalIsOpen());

  sim::board().reset();
  const int handle = platform::deviceOpen("/dev/kdevice");
  EXPECT_GE(handle, 0) << "reset() brings the driver back";
  platform::deviceClose(handle);
}

// Standard deviation of the reference channel's sample magnitudes: the
// phasor itself is constant, so this is the receiver noise (plus rounding).
double referenceSpread(double noiseCounts) {
  sim::BoardFaults f = sim::board().faults();
  f.noiseCounts = noiseCounts;
  sim::board().setFaults(f);
  simtest::Acquisition acq;
  // The measurement leaves its samples in the capture memory, where the two reads below fetch
  // them, so it has to come after the new noise is set.
  acq.measure(900e6);
  constexpr std::uint32_t kSamples = 500;
  std::vector<std::uint8_t> i(kSamples * 4), q(kSamples * 4);
  devhalReadRegister(DEV_REG_CAPTURE[0], i.data(), kSamples * 4);
  devhalReadRegister(DEV_REG_CAPTURE[1], q.data(), kSamples * 4);
  auto sample = [](const std::vector<std::uint8_t>& b, std::uint32_t n) {
    const std::uint32_t raw = b[4 * n] | b[4 * n + 1] << 8 | std::uint32_t(b[4 * n + 2]) << 16;
    // Bit 20 is the sign: flipping it and subtracting its weight turns 0x1FFFFF into -1 and leaves
    // 0x0FFFFF at 1048575.
    return double(std::int32_t((raw & 0x1FFFFF) ^ 0x100000) - 0x100000);  // 21-bit, signed
  };
  double sum = 0, sumSq = 0;
  for (std::uint32_t n = 0; n < kSamples; ++n) {
    // With a phasor far larger than the noise, only the noise along it moves the magnitude, so the
    // spread comes out close to noiseCounts.
    const double m = std::hypot(sample(i, n), sample(q, n));
    sum += m;
    sumSq += m * m;
  }
  const double mean = sum / kSamples;
  // Rounding can push the difference slightly below zero when the magnitudes are nearly equal; the
  // clamp keeps sqrt() from returning NaN.
  return std::sqrt(std::max(0.0, sumSq / kSamples - mean * mean));
}

TEST(BoardFaults, NoiseCountsAreTheSpreadOfTheSamples) {
  TestRoot root;
  systemGet()->slowBandSettling = 0;
  ASSERT_EQ(devhalInit(), 1);
  EXPECT_LT(referenceSpread(0), 1.0) << "noiseless: only the rounding to whole counts";
  EXPECT_LT(referenceSpread(-5), 1.0) << "negative counts as 0";
  // An estimate from 500 samples scatters by about 3%, so the 20% band, 320 to 480 for 400 counts,
  // leaves wide room.
  for (double sigma : {sim::kDefaultNoiseCounts, 400.0})
    EXPECT_NEAR(referenceSpread(sigma), sigma, 0.2 * sigma) << sigma;
  devhalClose();
}

TEST(BoardFaults, ForcedAlarmsReadActiveOnTheirChannelOnly) {
  TestRoot root;
  ASSERT_EQ(devhalInit(), 1);
  struct Case {
    void (*force)(sim::BoardFaults&);
    int channel, other;
  };
  const Case cases[] = {
      {[](sim::BoardFaults& f) { f.overloadAlarm = true; }, 3, 4},
      {[](sim::BoardFaults& f) { f.overCurrentAlarm = true; }, 4, 3},
  };
  for (const Case& c : cases) {
    // Drops the alarm forced by the previous case, so both channels start at rest.
    sim::board().setFaults(sim::BoardFaults{});
    EXPECT_EQ(devhalReadAlarm(c.channel), 0) << c.channel;
    setFaults(c.force);
    EXPECT_EQ(devhalReadAlarm(c.channel), 1) << c.channel;
    EXPECT_EQ(devhalReadAlarm(c.other), 0) << c.channel;
  }
  // The last case leaves over-current forced, so channel 4 is the one that shows whether reset()
  // cleared it.
  sim::board().reset();
  EXPECT_EQ(devhalReadAlarm(4), 0) << "reset() clears the forced alarms";
  devhalClose();
}

}  // namespace
