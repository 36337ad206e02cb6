// The XSVF player against the simulated FPGA's TAP controller, with files
// from the test's own writer.
#include <gtest/gtest.h>

#include "sim/jtag.h"
#include "support/fpgafile.h"
#include "support/xsvfwriter.h"
#include "xsvf/xsvf.h"

namespace {

using Bytes = XsvfWriter::Bytes;

// A port wired straight to a TAP, playing from a byte string.
struct TapPort : xsvf::Port {
  sim::JtagTap tap;
  std::string file;
  // Index of the next byte to hand out. It equals the file's size once everything has been read.
  std::size_t pos = 0;
  // The times asked for, in microseconds and in order, so that tests can check the run-test and
  // retry timing.
  std::vector<std::int64_t> waits;
  // Counts attempts, including those past the end, which shows whether the player stops at the
  // first failed read.
  std::size_t reads = 0;

  explicit TapPort(const std::string& f) : file(f) {}
  void setTCK(int bit) override { tap.setTck(bit); }
  void setTMS(int bit) override { tap.setTms(bit); }
  void setTDI(int bit) override { tap.setTdi(bit); }
  int readTDOBit() override { return tap.tdo(); }
  // One clock pulse stands for one microsecond, so a wait of 12 moves the TAP by 12 clocks.
  void waitTime(std::int64_t us) override {
    waits.push_back(us);
    for (std::int64_t i = 0; i < us; ++i) pulseClock();
  }
  bool readByte(unsigned char* b) override {
    ++reads;
    if (pos >= file.size()) return false;
    *b = static_cast<unsigned char>(file[pos++]);
    return true;
  }
};

int play(TapPort& port) { return xsvfExecute(port); }

// For tests that need only the result. Those that look at the TAP, the waits or the reads make
// their own port.
int play(const XsvfWriter& w) {
  TapPort port(w.str());
  return xsvfExecute(port);
}

// Idle, IDCODE selected, 32-bit data register, full TDO mask.
XsvfWriter idcodeSetup() {
  XsvfWriter w;
  // repeat(0) lets a mismatch fail after a single shift. Tests of the retries append another
  // repeat, which replaces it.
  w.repeat(0).endIr(0).endDr(0).state(1).sir(sim::kIrBits, sim::kIrIdcode).sdrSize(32);
  w.tdoMask(XsvfWriter::be(0xFFFFFFFFu, 32));
  return w;
}

TEST(Xsvf, GeneratedConfigurationProgramsTheFpga) {
  TapPort port(fpgaConfiguration("sweep-core 2.14").str());
  EXPECT_EQ(play(port), XSVF_ERROR_NONE);
  EXPECT_TRUE(port.tap.configured());
  EXPECT_EQ(port.tap.design(), "sweep-core 2.14");
  EXPECT_EQ(port.tap.state(), XTAPSTATE_RESET);
  EXPECT_EQ(port.pos, port.file.size()) << "XCOMPLETE ends the run at the file's end";
  // The file asked for a 12 us run-test after JSTART.
  EXPECT_EQ(port.waits, std::vector<std::int64_t>{12});
}

TEST(Xsvf, WrongDevicesFailOnTdo) {
  FpgaFileOptions wrongId;
  // Ends in 0x93 like the simulated 0x0A5C7093 but differs above that, so the comparison has to
  // cover more than the low byte.
  wrongId.expectedIdcode = 0x01234093u;
  TapPort a(fpgaConfiguration("x", wrongId).str());
  EXPECT_EQ(play(a), XSVF_ERROR_TDOMISMATCH);
  EXPECT_FALSE(a.tap.configured());

  FpgaFileOptions badCrc;
  badCrc.corruptCrc = true;
  TapPort b(fpgaConfiguration("x", badCrc).str());
  EXPECT_EQ(play(b), XSVF_ERROR_TDOMISMATCH) << "DONE stays low";
  EXPECT_FALSE(b.tap.configured());
  // The data was shifted in, yet a failed CRC must leave no design behind.
  EXPECT_EQ(b.tap.design(), "");
}

TEST(Xsvf, ShiftLengthLimits) {
  // 56000 bits fill the value buffers exactly; through bypass nothing is checked.
  XsvfWriter ok;
  // 56000 / 8 = 7000 bytes. The zero mask ignores each TDO bit, so only the length can make this
  // fail.
  ok.repeat(0).endDr(0).sir(sim::kIrBits, sim::kIrBypass).sdrSize(56000).tdoMask(Bytes(7000, 0));
  ok.sdr(Bytes(7000, 0xA5)).complete();
  EXPECT_EQ(play(ok), XSVF_ERROR_NONE);

  XsvfWriter over;
  // One bit more needs a 7001st byte, and the length is refused before any shift is asked for.
  over.sdrSize(56001).tdoMask(Bytes(7001, 0)).complete();
  EXPECT_EQ(play(over), XSVF_ERROR_DATAOVERFLOW);
  XsvfWriter huge;
  // The largest length a file can give. Rounded up to bytes in 32 bits, 0xFFFFFFFF + 7 wraps to 6
  // and 6 / 8 is 0, so a limit tested after such a sum would let it through.
  huge.sdrSize(0xFFFFFFFFu).complete();
  EXPECT_EQ(play(huge), XSVF_ERROR_DATAOVERFLOW);

  XsvfWriter ir2;
  // XSIR2 can state lengths far above a byte's range, so the same limit has to hold for
  // instruction shifts.
  ir2.sir2(56001, Bytes(7001, 0)).complete();
  EXPECT_EQ(play(ir2), XSVF_ERROR_DATAOVERFLOW);
  XsvfWriter ir2ok;
  ir2ok.sir2(sim::kIrBits, XsvfWriter::be(sim::kIrIdcode, sim::kIrBits)).complete();
  EXPECT_EQ(play(ir2ok), XSVF_ERROR_NONE);
}

TEST(Xsvf, IllegalCommandsAndStates) {
  for (int cmd : {5, 6, 24, 255}) {
    XsvfWriter w;
    // A valid XCOMPLETE follows, so a player that skipped the unknown command would end without an
    // error and fail the test.
    w.byte(std::uint8_t(cmd)).complete();
    EXPECT_EQ(play(w), XSVF_ERROR_ILLEGALCMD) << "command " << cmd;
  }
  struct Case {
    const char* what;
    XsvfWriter file;
  };
  std::vector<Case> cases;
  // A TAP has 16 states, 0 to 15, so 16 is the first bad number and 255 the largest one a byte can
  // hold.
  cases.push_back({"XSTATE 16", XsvfWriter().state(16).complete()});
  cases.push_back({"XSTATE 255", XsvfWriter().state(255).complete()});
  cases.push_back({"XENDIR 2", XsvfWriter().endIr(2).complete()});
  cases.push_back({"XENDDR 2", XsvfWriter().endDr(2).complete()});
  // The wait state and the end state are checked separately, so each is wrong once while the other
  // is valid.
  cases.push_back({"XWAIT to 16", XsvfWriter().wait(16, 1, 0).complete()});
  cases.push_back({"XWAIT ending in 16", XsvfWriter().wait(1, 16, 0).complete()});
  // Exit2-DR can be entered only from Pause-DR, and Exit2-IR only from Pause-IR. From Idle both
  // numbers are valid but cannot be reached as asked.
  cases.push_back({"Exit2-DR from Idle", XsvfWriter().state(1).state(7).complete()});
  cases.push_back({"Exit2-IR from Idle", XsvfWriter().state(1).state(14).complete()});
  for (const Case& c : cases) EXPECT_EQ(play(c.file), XSVF_ERROR_ILLEGALSTATE) << c.what;
  EXPECT_EQ(play(XsvfWriter().state(6).state(7).complete()), XSVF_ERROR_NONE) << "Exit2-DR from Pause-DR";
}

TEST(Xsvf, EveryTruncationEndsWithAnError) {
  const std::string full = fpgaConfiguration("cut").str();
  // Runs from the empty file up to the full one less its last byte.
  for (std::size_t n = 0; n < full.size(); ++n) {
    TapPort port(full.substr(0, n));
    EXPECT_NE(play(port), XSVF_ERROR_NONE) << "cut at " << n;
    // A file of n bytes allows n good reads and the one that finds the end.
    EXPECT_LE(port.reads, n + 1) << "no reading on past the end, cut at " << n;
  }
}

TEST(Xsvf, RepeatRetriesThroughPauseWithGrowingRunTest) {
  const Bytes wrong = XsvfWriter::be(0x0BADBADBu, 32);
  XsvfWriter once = idcodeSetup();
  once.runTest(100).sdrTdo(XsvfWriter::be(0, 32), wrong).complete();
  TapPort a(once.str());
  EXPECT_EQ(play(a), XSVF_ERROR_TDOMISMATCH);
  EXPECT_EQ(a.waits, std::vector<std::int64_t>{100}) << "one shift, no retry";

  XsvfWriter thrice = idcodeSetup();
  // Each retry adds a quarter in whole numbers: 100 + 25 = 125, 125 + 31 = 156, 156 + 39 = 195.
  // The fourth shift has no retry left and waits 195 again.
  thrice.repeat(3).runTest(100).sdrTdo(XsvfWriter::be(0, 32), wrong).complete();
  TapPort b(thrice.str());
  EXPECT_EQ(play(b), XSVF_ERROR_MAXRETRIES);
  // Three retries, each 25 % longer; the last shift exits with its time.
  EXPECT_EQ(b.waits, (std::vector<std::int64_t>{125, 156, 195, 195}));

  // The longest run-test with the most retries: the time stops growing at
  // the longest a file can ask for instead of overflowing.
  struct WaitRecorder : TapPort {
    using TapPort::TapPort;
    // Only records, because the inherited version would clock the TAP over four billion times for
    // each wait.
    void waitTime(std::int64_t us) override { waits.push_back(us); }
  };
  XsvfWriter longest = idcodeSetup();
  longest.repeat(255).runTest(0xFFFFFFFFu).sdrTdo(XsvfWriter::be(0, 32), wrong).complete();
  WaitRecorder c(longest.str());
  EXPECT_EQ(play(c), XSVF_ERROR_MAXRETRIES);
  // 255 retries and the final exit, by the same count that gives four waits for three retries.
  ASSERT_EQ(c.waits.size(), 256u);
  EXPECT_EQ(c.waits.front(), 0xFFFFFFFFll);
  EXPECT_EQ(c.waits.back(), 0xFFFFFFFFll);

  XsvfWriter right = idcodeSetup();
  right.repeat(3).sdrTdo(XsvfWriter::be(0, 32), XsvfWriter::be(sim::kFpgaIdcode, 32)).complete();
  EXPECT_EQ(play(right), XSVF_ERROR_NONE);
  // XSDR compares with the last expected value under the mask.
  XsvfWriter again = idcodeSetup();
  // The first scan matches and leaves the IDCODE as the expected value. The XSDR after the switch
  // to bypass gives no value of its own, so it is held against that one.
  again.sdrTdo(XsvfWriter::be(0, 32), XsvfWriter::be(sim::kFpgaIdcode, 32)).sir(sim::kIrBits, sim::kIrBypass);
  again.sdr(XsvfWriter::be(0, 32)).complete();
  EXPECT_EQ(play(again), XSVF_ERROR_TDOMISMATCH) << "bypass does not give the IDCODE";
}

TEST(Xsvf, SplitShiftsStayInShiftDr) {
  // One CFG_IN scan in three parts: a single register of 24 bits.
  XsvfWriter w;
  w.endDr(0).state(1).sir(sim::kIrBits, sim::kIrJprogram).sir(sim::kIrBits, sim::kIrCfgIn).sdrSize(8);
  // B enters Shift-DR, C stays there and E leaves it, so the TAP sees one scan of 24 bits.
  w.sdrPart('B', {0x12}).sdrPart('C', {0x34}).sdrPart('E', {0x56}).complete();
  TapPort port(w.str());
  EXPECT_EQ(play(port), XSVF_ERROR_NONE);
  // The part sent last ends up at the top of the register: 0x12, 0x34 and 0x56 read as 0x563412,
  // highest byte first.
  EXPECT_EQ(port.tap.configStream(), (Bytes{0x56, 0x34, 0x12}));
  EXPECT_EQ(port.tap.state(), XTAPSTATE_RUNTEST);

  // The IDCODE comes out least significant byte first.
  XsvfWriter id = idcodeSetup();
  id.sdrSize(8).tdoMask({0xFF});
  id.sdrTdoPart('B', {0}, {0x93}).sdrTdoPart('C', {0}, {0x70}).sdrTdoPart('C', {0}, {0x5C});
  id.sdrTdoPart('E', {0}, {0x0A}).complete();
  EXPECT_EQ(play(id), XSVF_ERROR_NONE);
  XsvfWriter bad = idcodeSetup();
  // The second part expects 0x71 where 0x70 comes out, so each part must be compared by itself.
  bad.sdrSize(8).tdoMask({0xFF}).sdrTdoPart('B', {0}, {0x93}).sdrTdoPart('E', {0}, {0x71}).complete();
  EXPECT_EQ(play(bad), XSVF_ERROR_TDOMISMATCH);
}

TEST(Xsvf, SdrIncAdvancesAddressAndPlacesData) {
  XsvfWriter w;
  w.endDr(0).state(1).sir(sim::kIrBits, sim::kIrJprogram).sir(sim::kIrBits, sim::kIrCfgIn).sdrSize(16);
  // The address mask 0x0100 picks the high byte and the data mask 0x00FF the low one. From 0x0011
  // the address part steps to 0x01 and takes 0xAA, giving 0x01AA, then steps to 0x02 with 0xBB,
  // giving 0x02BB.
  w.tdoMask({0, 0}).setSdrMasks({0x01, 0x00}, {0x00, 0xFF}).sdrInc({0x00, 0x11}, {{0xAA}, {0xBB}}).complete();
  TapPort port(w.str());
  EXPECT_EQ(play(port), XSVF_ERROR_NONE);
  EXPECT_EQ(port.tap.configStream(), (Bytes{0x00, 0x11, 0x01, 0xAA, 0x02, 0xBB}));
}

TEST(Xsvf, CommentsWaitsAndReset) {
  XsvfWriter w;
  // The bytes 1 and 2 inside the text must be skipped and not run as commands. The wait then
  // spends 40 us in state 6, Pause-DR, and ends in Idle.
  w.comment("a comment \x01\x02 with command bytes").wait(6, 1, 40).complete();
  TapPort port(w.str());
  EXPECT_EQ(play(port), XSVF_ERROR_NONE);
  EXPECT_EQ(port.waits, std::vector<std::int64_t>{40});
  EXPECT_EQ(port.tap.state(), XTAPSTATE_RUNTEST);

  XsvfWriter unterminated;
  unterminated.comment("x");
  std::string s = unterminated.str();
  // Drops the zero that ends the comment, so the player runs into the end of the file while still
  // skipping text.
  s.pop_back();
  TapPort cut(s);
  EXPECT_NE(play(cut), XSVF_ERROR_NONE);

  // The port holds a file, but FpgaReset must reach the reset state by clocking alone, without
  // reading a byte of it.
  TapPort reset(XsvfWriter().state(4).str());
  FpgaReset(reset);
  EXPECT_EQ(reset.tap.state(), XTAPSTATE_RESET);
  EXPECT_EQ(reset.reads, 0u);
}

}  // namespace
