// Follows the execution rules of the published reference player: one TMS
// edge per clock through the standard TAP graph, shifts from the least
// significant bit of the last byte, TDO compared under a mask with retries
// through Pause-DR.
#include "xsvf/xsvf.h"

#include <algorithm>
#include <memory>

#include "xsvf/lenval.h"

namespace {

// Five clocks with TMS high bring a TAP to Test-Logic-Reset from any state; this is one more.
constexpr int kResetClocks = 6;
// Highest state number a file may name; larger ones are refused before they reach the TAP graph.
constexpr unsigned char kLastState = XTAPSTATE_UPDATEIR;
// The longest run-test a file can ask for (four bytes); retries grow the
// time toward it, never past it.
constexpr std::int64_t kMaxRunTestUs = 0xFFFFFFFF;

// The player's whole state, kept from one command to the next: sizes, masks, expected TDO, end
// states and run-test time stay in force until a later command replaces them. Handlers return
// nothing and report through error, which ends the run once it is set.
struct SXsvfInfo {
  xsvf::Port& port;
  bool complete = false;
  unsigned char command = 0;
  std::int64_t commandCount = 0;
  int error = XSVF_ERROR_NONE;
  // The player's own record of where the device's TAP is. It must follow each clock that moves the
  // TAP, because paths are worked out from it and not read back.
  unsigned char tapState = XTAPSTATE_RESET;
  unsigned char endIR = XTAPSTATE_RUNTEST;
  unsigned char endDR = XTAPSTATE_RUNTEST;
  unsigned char maxRepeat = 0;
  std::int64_t runTestTime = 0;
  std::int64_t shiftLengthBits = 0;
  std::int64_t shiftLengthBytes = 0;
  lenVal tdi, tdoExpected, tdoCaptured, tdoMask, addressMask, dataMask, nextData;

  explicit SXsvfInfo(xsvf::Port& p) : port(p) {}
};

// Relies on the numbering: the IR column, from Select-IR on, comes after all other states.
bool isIrState(unsigned char s) { return s >= XTAPSTATE_SELECTIR; }

void tmsTransition(SXsvfInfo& x, int tms, unsigned char next) {
  x.port.setTMS(tms);
  x.port.pulseClock();
  x.tapState = next;
}

// One edge of the TAP graph toward `target`.
void tapStep(SXsvfInfo& x, unsigned char target) {
  // TMS depends on the target just where the graph forks. From Run-Test to Shift-IR the calls send
  // 1, 1, 0, 0 through Select-DR, Select-IR and Capture-IR. States that can loop on themselves are
  // simply left, so the caller must stop once the target is reached.
  switch (x.tapState) {
    case XTAPSTATE_RESET: tmsTransition(x, 0, XTAPSTATE_RUNTEST); break;
    case XTAPSTATE_RUNTEST: tmsTransition(x, 1, XTAPSTATE_SELECTDR); break;
    case XTAPSTATE_SELECTDR:
      if (isIrState(target)) tmsTransition(x, 1, XTAPSTATE_SELECTIR);
      else tmsTransition(x, 0, XTAPSTATE_CAPTUREDR);
      break;
    case XTAPSTATE_CAPTUREDR:
      if (target == XTAPSTATE_SHIFTDR) tmsTransition(x, 0, XTAPSTATE_SHIFTDR);
      else tmsTransition(x, 1, XTAPSTATE_EXIT1DR);
      break;
    case XTAPSTATE_SHIFTDR: tmsTransition(x, 1, XTAPSTATE_EXIT1DR); break;
    case XTAPSTATE_EXIT1DR:
      if (target == XTAPSTATE_PAUSEDR) tmsTransition(x, 0, XTAPSTATE_PAUSEDR);
      else tmsTransition(x, 1, XTAPSTATE_UPDATEDR);
      break;
    case XTAPSTATE_PAUSEDR: tmsTransition(x, 1, XTAPSTATE_EXIT2DR); break;
    case XTAPSTATE_EXIT2DR:
      if (target == XTAPSTATE_SHIFTDR) tmsTransition(x, 0, XTAPSTATE_SHIFTDR);
      else tmsTransition(x, 1, XTAPSTATE_UPDATEDR);
      break;
    case XTAPSTATE_UPDATEDR:
    case XTAPSTATE_UPDATEIR:
      if (target == XTAPSTATE_RUNTEST) tmsTransition(x, 0, XTAPSTATE_RUNTEST);
      else tmsTransition(x, 1, XTAPSTATE_SELECTDR);
      break;
    case XTAPSTATE_SELECTIR: tmsTransition(x, 0, XTAPSTATE_CAPTUREIR); break;
    case XTAPSTATE_CAPTUREIR:
      if (target == XTAPSTATE_SHIFTIR) tmsTransition(x, 0, XTAPSTATE_SHIFTIR);
      else tmsTransition(x, 1, XTAPSTATE_EXIT1IR);
      break;
    case XTAPSTATE_SHIFTIR: tmsTransition(x, 1, XTAPSTATE_EXIT1IR); break;
    case XTAPSTATE_EXIT1IR:
      if (target == XTAPSTATE_PAUSEIR) tmsTransition(x, 0, XTAPSTATE_PAUSEIR);
      else tmsTransition(x, 1, XTAPSTATE_UPDATEIR);
      break;
    case XTAPSTATE_PAUSEIR: tmsTransition(x, 1, XTAPSTATE_EXIT2IR); break;
    case XTAPSTATE_EXIT2IR:
      if (target == XTAPSTATE_SHIFTIR) tmsTransition(x, 0, XTAPSTATE_SHIFTIR);
      else tmsTransition(x, 1, XTAPSTATE_UPDATEIR);
      break;
  }
}

// Walks to the target one edge at a time; a target equal to the current state costs no clock,
// except for Reset and the two Pause states.
int gotoTapState(SXsvfInfo& x, unsigned char target) {
  if (target > kLastState) return XSVF_ERROR_ILLEGALSTATE;
  if (target == XTAPSTATE_RESET) {
    // Needs no known starting state, so this is also how tapState and the device are first brought
    // into step.
    x.port.setTMS(1);
    for (int i = 0; i < kResetClocks; ++i) x.port.pulseClock();
    x.tapState = XTAPSTATE_RESET;
    return XSVF_ERROR_NONE;
  }
  // Asking for Pause while in Pause means a full round: leaving to Exit2 first makes the loop go
  // through Update, Select, Capture and Exit1 back to Pause. Without this step the loop would end
  // at once and the shifted bits would not be updated.
  if (x.tapState == target && (target == XTAPSTATE_PAUSEDR || target == XTAPSTATE_PAUSEIR))
    tmsTransition(x, 1, target == XTAPSTATE_PAUSEDR ? XTAPSTATE_EXIT2DR : XTAPSTATE_EXIT2IR);
  // tapStep enters Pause only when Pause itself is the target, so from elsewhere the loop would
  // circle without ever meeting Exit2.
  if ((target == XTAPSTATE_EXIT2DR && x.tapState != XTAPSTATE_PAUSEDR) ||
      (target == XTAPSTATE_EXIT2IR && x.tapState != XTAPSTATE_PAUSEIR))
    return XSVF_ERROR_ILLEGALSTATE;
  while (x.tapState != target) tapStep(x, target);
  return XSVF_ERROR_NONE;
}

// Shifts numBits of tdi from the least significant bit of its last byte,
// raising TMS with the last bit when exitShift; captures TDO when asked.
void shiftOnly(SXsvfInfo& x, std::int64_t numBits, const lenVal& tdi, lenVal* captured, bool exitShift) {
  // With 10 bits in two bytes, the last byte goes out whole, then the low 2 bits of the first. The
  // loop also stops when tdi runs out of bytes.
  int byte = tdi.len;
  if (captured) captured->len = tdi.len;
  while (numBits > 0 && byte > 0) {
    --byte;
    unsigned tdiByte = tdi.val[std::size_t(byte)];
    unsigned tdoByte = 0;
    for (int i = 0; numBits > 0 && i < 8; ++i) {
      --numBits;
      // The clock that moves the last bit also leaves Shift, so TMS has to be high before it.
      // tapState is not changed here; shift() does that.
      if (exitShift && numBits == 0) x.port.setTMS(1);
      x.port.setTDI(int(tdiByte & 1));
      tdiByte >>= 1;
      const unsigned tdo = captured ? unsigned(x.port.readTDOBit() & 1) : 0;
      x.port.pulseClock();
      tdoByte |= tdo << i;
    }
    if (captured) captured->val[std::size_t(byte)] = static_cast<unsigned char>(tdoByte);
  }
}

struct ShiftRequest {
  unsigned char startState;
  std::int64_t numBits;
  const lenVal* tdi;
  lenVal* captured;
  const lenVal* expected;
  const lenVal* mask;
  unsigned char endState;
  std::int64_t runTestTime;
  unsigned char maxRepeat;
};

// Shifts once, then again while TDO differs and repeats remain. expected may be null for no
// comparison; otherwise captured and mask must be given.
int shift(SXsvfInfo& x, const ShiftRequest& r) {
  std::int64_t runTestTime = r.runTestTime;
  // With nothing to shift, the TAP moves only if there is a run-test time to spend.
  if (r.numBits == 0) {
    if (runTestTime) {
      gotoTapState(x, XTAPSTATE_RUNTEST);
      x.port.waitTime(runTestTime);
    }
    return XSVF_ERROR_NONE;
  }
  // Equal start and end states keep the TAP in Shift, so the next request carries on with the same
  // register without a new Capture. Run-test time is then ignored.
  const bool exitShift = r.startState != r.endState;
  bool mismatch = false;
  unsigned repeat = 0;
  do {
    gotoTapState(x, r.startState);
    shiftOnly(x, r.numBits, *r.tdi, r.captured, exitShift);
    mismatch = r.expected && !EqualLenVal(*r.expected, *r.captured, *r.mask);
    if (exitShift) {
      // The last clock of shiftOnly took the device to Exit1 behind tapState's back; the next path
      // would start from the wrong state without this.
      x.tapState = r.startState == XTAPSTATE_SHIFTDR ? XTAPSTATE_EXIT1DR : XTAPSTATE_EXIT1IR;
      if (mismatch && repeat < r.maxRepeat) {
        // The DR states can be named outright: IR requests carry no expected value and so never
        // mismatch.
        gotoTapState(x, XTAPSTATE_PAUSEDR);
        gotoTapState(x, XTAPSTATE_SHIFTDR);
        // Grows by a quarter per retry, in whole microseconds: 1000, 1250, 1562. The change is to
        // the local copy, so the next command starts from the file's value again.
        runTestTime = std::min(runTestTime + (runTestTime >> 2), kMaxRunTestUs);
      } else {
        gotoTapState(x, r.endState);
      }
      // A nonzero time leaves the TAP in Run-Test, even when the end state was Pause.
      if (runTestTime) {
        gotoTapState(x, XTAPSTATE_RUNTEST);
        x.port.waitTime(runTestTime);
      }
    }
  } while (mismatch && repeat++ < r.maxRepeat);
  if (!mismatch) return XSVF_ERROR_NONE;
  // With maxRepeat 2 there are up to three shifts and repeat ends at 3, giving the retries error;
  // with maxRepeat 0 the single failed shift is a plain mismatch.
  return r.maxRepeat && repeat > r.maxRepeat ? XSVF_ERROR_MAXRETRIES : XSVF_ERROR_TDOMISMATCH;
}

// ---- reading arguments: each false ends the run as a truncated file

bool readByte(SXsvfInfo& x, unsigned char& b) {
  if (x.port.readByte(&b)) return true;
  x.error = XSVF_ERROR_UNKNOWN;
  return false;
}

// Big-endian, at most four bytes: 00 00 03 E8 gives 1000. The result is never negative, and out
// keeps its old value when the file ends early.
bool readNumber(SXsvfInfo& x, int bytes, std::int64_t& out) {
  std::uint32_t n = 0;
  for (int i = 0; i < bytes; ++i) {
    unsigned char b = 0;
    if (!readByte(x, b)) return false;
    n = (n << 8) | b;
  }
  out = std::int64_t(n);
  return true;
}

bool readValue(SXsvfInfo& x, lenVal& v, std::int64_t bytes) {
  // Checked ahead of readVal, which returns the same false for an oversized request as for a file
  // that ends.
  if (bytes > LENVAL_MAX_BYTES) {
    x.error = XSVF_ERROR_DATAOVERFLOW;
    return false;
  }
  if (readVal(x.port, v, bytes)) return true;
  x.error = XSVF_ERROR_UNKNOWN;
  return false;
}

std::int64_t bytesOf(std::int64_t bits) { return (bits + 7) / 8; }

// ---- command handlers

void doXCOMPLETE(SXsvfInfo& x) { x.complete = true; }

void doXTDOMASK(SXsvfInfo& x) { readValue(x, x.tdoMask, x.shiftLengthBytes); }

// The length comes with the command and leaves the DR shift size alone. A two-byte length can
// reach 65535 bits, or 8192 bytes, which readValue refuses as an overflow.
void doIrShift(SXsvfInfo& x, std::int64_t bits) {
  if (!readValue(x, x.tdi, bytesOf(bits))) return;
  x.error = shift(x, {XTAPSTATE_SHIFTIR, bits, &x.tdi, nullptr, nullptr, nullptr, x.endIR, x.runTestTime, 0});
}

void doXSIR(SXsvfInfo& x) {
  std::int64_t bits = 0;
  if (readNumber(x, 1, bits)) doIrShift(x, bits);
}

void doXSIR2(SXsvfInfo& x) {
  std::int64_t bits = 0;
  if (readNumber(x, 2, bits)) doIrShift(x, bits);
}

// An empty expected value compares equal, and so does any value while the mask is still all zeros.
int drShiftChecked(SXsvfInfo& x, const lenVal* expected) {
  return shift(x, {XTAPSTATE_SHIFTDR, x.shiftLengthBits, &x.tdi, &x.tdoCaptured, expected, &x.tdoMask, x.endDR,
                   x.runTestTime, x.maxRepeat});
}

// Compares with the expected value read last, by whichever command read it.
void doXSDR(SXsvfInfo& x) {
  if (readValue(x, x.tdi, x.shiftLengthBytes)) x.error = drShiftChecked(x, &x.tdoExpected);
}

void doXSDRTDO(SXsvfInfo& x) {
  if (readValue(x, x.tdi, x.shiftLengthBytes) && readValue(x, x.tdoExpected, x.shiftLengthBytes))
    x.error = drShiftChecked(x, &x.tdoExpected);
}

void doXRUNTEST(SXsvfInfo& x) { readNumber(x, 4, x.runTestTime); }

void doXREPEAT(SXsvfInfo& x) {
  std::int64_t n = 0;
  if (readNumber(x, 1, n)) x.maxRepeat = static_cast<unsigned char>(n);
}

void doXSDRSIZE(SXsvfInfo& x) {
  if (!readNumber(x, 4, x.shiftLengthBits)) return;
  // Rounded up to whole bytes: 10 bits take 2. The masks and values that follow in the file are
  // read with this size, so it must come before them.
  x.shiftLengthBytes = bytesOf(x.shiftLengthBits);
  if (x.shiftLengthBytes > LENVAL_MAX_BYTES) x.error = XSVF_ERROR_DATAOVERFLOW;
}

void doXSETSDRMASKS(SXsvfInfo& x) {
  if (readValue(x, x.addressMask, x.shiftLengthBytes)) readValue(x, x.dataMask, x.shiftLengthBytes);
}

std::int64_t countSetBits(const lenVal& v) {
  std::int64_t n = 0;
  for (int i = 0; i < v.len; ++i)
    for (unsigned b = v.val[std::size_t(i)]; b; b >>= 1) n += b & 1;
  return n;
}

// The next value: the address advanced under its mask, then the data bits
// placed where the data mask has ones, both from the least significant end.
void sdrMasking(lenVal& data, const lenVal& next, const lenVal& addressMask, const lenVal& dataMask) {
  // Example with address mask 01 00 and data mask 00 FF: data 05 AA becomes 06 AA, then next 3C
  // replaces the low byte, giving 06 3C.
  addVal(data, data, addressMask);
  const int totalBits = dataMask.len * 8;
  int nextBit = next.len * 8 - 1;
  for (int bit = totalBits - 1; bit >= 0 && nextBit >= 0; --bit) {
    if (!RetBit(dataMask, bit)) continue;
    SetBit(data, bit, RetBit(next, nextBit));
    --nextBit;
  }
}

// The file holds a full first value, a count, then just the data bits for each further shift. Each
// new value is built on the previous tdi, so the address keeps advancing.
void doXSDRINC(SXsvfInfo& x) {
  if (!readValue(x, x.tdi, x.shiftLengthBytes)) return;
  x.error = drShiftChecked(x, &x.tdoExpected);
  std::int64_t times = 0;
  if (x.error || !readNumber(x, 1, times)) return;
  // The file packs the bits with no gaps, so the number of ones in the mask sets the size: 12 ones
  // take 2 bytes.
  const std::int64_t dataBytes = bytesOf(countSetBits(x.dataMask));
  for (std::int64_t i = 0; i < times && !x.error; ++i) {
    if (!readValue(x, x.nextData, dataBytes)) return;
    sdrMasking(x.tdi, x.nextData, x.addressMask, x.dataMask);
    x.error = drShiftChecked(x, &x.tdoExpected);
  }
}

// XSDRB/C/E: shift without comparing; only E leaves Shift-DR.
void doXSDRBCE(SXsvfInfo& x) {
  if (!readValue(x, x.tdi, x.shiftLengthBytes)) return;
  const unsigned char end = x.command == XSDRE ? x.endDR : static_cast<unsigned char>(XTAPSTATE_SHIFTDR);
  x.error = shift(x, {XTAPSTATE_SHIFTDR, x.shiftLengthBits, &x.tdi, nullptr, nullptr, nullptr, end, 0, 0});
}

// Like doXSDRBCE but compared, with no repeats: the first mismatch ends the run.
void doXSDRTDOBCE(SXsvfInfo& x) {
  if (!readValue(x, x.tdi, x.shiftLengthBytes) || !readValue(x, x.tdoExpected, x.shiftLengthBytes)) return;
  const unsigned char end = x.command == XSDRTDOE ? x.endDR : static_cast<unsigned char>(XTAPSTATE_SHIFTDR);
  x.error = shift(x, {XTAPSTATE_SHIFTDR, x.shiftLengthBits, &x.tdi, &x.tdoCaptured, &x.tdoExpected, &x.tdoMask,
                      end, 0, 0});
}

bool readState(SXsvfInfo& x, unsigned char& state) {
  if (!readByte(x, state)) return false;
  if (state <= kLastState) return true;
  x.error = XSVF_ERROR_ILLEGALSTATE;
  return false;
}

void doXSTATE(SXsvfInfo& x) {
  unsigned char state = 0;
  if (readState(x, state)) x.error = gotoTapState(x, state);
}

// The code is a choice of two, not a TAP state number: 0 for Run-Test, 1 for Pause in the column
// of the command.
void doXENDXR(SXsvfInfo& x) {
  unsigned char code = 0;
  if (!readByte(x, code)) return;
  const bool ir = x.command == XENDIR;
  unsigned char& end = ir ? x.endIR : x.endDR;
  if (code == 0) end = XTAPSTATE_RUNTEST;
  else if (code == 1) end = ir ? XTAPSTATE_PAUSEIR : XTAPSTATE_PAUSEDR;
  else x.error = XSVF_ERROR_ILLEGALSTATE;
}

void doXCOMMENT(SXsvfInfo& x) {
  unsigned char c = 1;
  while (c != 0)
    if (!readByte(x, c)) return;
}

void doXWAIT(SXsvfInfo& x) {
  unsigned char waitState = 0, endState = 0;
  std::int64_t time = 0;
  // All arguments are read before the TAP moves, so a truncated command causes no clocks.
  if (!readState(x, waitState) || !readState(x, endState) || !readNumber(x, 4, time)) return;
  // Skipped when already there, since gotoTapState would otherwise take a Pause state round
  // through Update.
  if (x.tapState != waitState) x.error = gotoTapState(x, waitState);
  if (x.error) return;
  x.port.waitTime(time);
  if (x.tapState != endState) x.error = gotoTapState(x, endState);
}

void doIllegal(SXsvfInfo& x) { x.error = XSVF_ERROR_ILLEGALCMD; }

using Handler = void (*)(SXsvfInfo&);
// Indexed by command code, so the order is part of the format; codes 5 and 6 have no handler. A
// slot left out would be a null pointer, so the table must grow with XLASTCMD.
constexpr Handler xsvf_pfDoCmd[XLASTCMD] = {
    doXCOMPLETE, doXTDOMASK,  doXSIR,    doXSDR,      doXRUNTEST,  doIllegal,   doIllegal,   doXREPEAT,
    doXSDRSIZE,  doXSDRTDO,   doXSETSDRMASKS, doXSDRINC, doXSDRBCE, doXSDRBCE,   doXSDRBCE,   doXSDRTDOBCE,
    doXSDRTDOBCE, doXSDRTDOBCE, doXSTATE, doXENDXR,    doXENDXR,    doXSIR2,     doXCOMMENT,  doXWAIT,
};

void xsvfInitialize(SXsvfInfo& x) { gotoTapState(x, XTAPSTATE_RESET); }

// Runs one command. A file that ends without the complete command fails here, when the next
// command byte cannot be read.
int xsvfRun(SXsvfInfo& x) {
  if (x.complete || x.error) return x.error;
  if (!readByte(x, x.command)) return x.error;
  ++x.commandCount;
  (x.command < XLASTCMD ? xsvf_pfDoCmd[x.command] : doIllegal)(x);
  return x.error;
}

}  // namespace

int xsvfExecute(xsvf::Port& port) {
  // About 50 kB of values: kept off the stack.
  auto info = std::make_unique<SXsvfInfo>(port);
  xsvfInitialize(*info);
  // Stops at the complete command or the first error; after an error the TAP stays where that
  // command left it.
  while (!info->complete && !xsvfRun(*info)) {
  }
  return info->error;
}

// Sends just the reset clocks; no byte is read from the port's file.
void FpgaReset(xsvf::Port& port) {
  auto info = std::make_unique<SXsvfInfo>(port);
  xsvfInitialize(*info);
}
