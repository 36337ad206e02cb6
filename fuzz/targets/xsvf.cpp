// XSVF files (an update's fpga.xsvf) played into the simulated FPGA's TAP.
// The player bounds each shift (LENVAL_MAX_BYTES) and each retry count (one
// byte), but a file may still ask for long waits and many retried shifts:
// waits are recorded, not clocked, and a run stops once it has clocked more
// than a real configuration needs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "sim/jtag.h"
#include "xsvf/xsvf.h"

namespace {

// Several times a whole configuration stream of the simulated part.
constexpr unsigned long kClockBudget = 8 * sim::kMaxCfgBytes;

struct OutOfClocks {};

struct FuzzPort : xsvf::Port {
  sim::JtagTap tap;
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;

  FuzzPort(const std::uint8_t* d, std::size_t n) : data(d), size(n) {}
  void setTCK(int bit) override {
    tap.setTck(bit);
    if (tap.clocks() > kClockBudget) throw OutOfClocks{};
  }
  void setTMS(int bit) override { tap.setTms(bit); }
  void setTDI(int bit) override { tap.setTdi(bit); }
  int readTDOBit() override { return tap.tdo(); }
  void waitTime(std::int64_t microseconds) override {
    // Run-test times come from at most four bytes and grow by a quarter per
    // retry: anything outside that range is the player's arithmetic going wrong.
    if (microseconds < 0) {
      std::fprintf(stderr, "negative run-test time %lld\n", static_cast<long long>(microseconds));
      std::abort();
    }
  }
  bool readByte(unsigned char* byte) override {
    if (pos >= size) return false;
    *byte = data[pos++];
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzPort port(data, size);
  try {
    const int result = xsvfExecute(port);
    if (result < XSVF_ERROR_NONE || result > XSVF_ERROR_DATAOVERFLOW) std::abort();
    // The fresh state the program sets after every run.
    FpgaReset(port);
  } catch (const OutOfClocks&) {
  }
  return 0;
}
