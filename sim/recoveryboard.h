// Simulated board of the recovery program's instruments: the EEPROM that
// names the model, the cooling fan, the keypad's key map and the FPGA's JTAG
// lines (the same TAP model as the analyzer's, sim/jtag.h), plus the NAND
// flash that the root stands in for.
//
// Try it: `ctest -R Recovery` in the build; a test calls
// installRecoveryFlash(root, 201) and then drives the recovery engine.
//
// Driver face (RecoveryBoardDriver): the recovery generation's "/dev/kdevice"
// vocabulary, one command per read or write, command byte first:
//   6  read  100 or 200 bytes  EEPROM block: serial at 0, model text at 20,
//                              main board at 30, boot loader at 40
//   7  write 1                 fan [7, state]
//   10 write 2                 TDI [10, level];  11 TCK;  12 TMS
//   13 read  2                 TDO level as the call's result
// Control face: RecoveryBoard's own calls. One mutex guards the part.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "jtag.h"

namespace sim {

// Fault knobs; a default value is a healthy board, which reset() returns to.
struct RecoveryBoardFaults {
  // The driver is absent: the device seam cannot open /dev/kdevice.
  bool deviceMissing = false;
  // The keypad input device is absent: its open fails.
  bool keypadMissing = false;
};

constexpr int kKeymapScancodes = 64;

class RecoveryBoard;

class RecoveryBoardDriver {
 public:
  // Returns the command's result: bytes placed for the EEPROM, the level for
  // TDO; -1 for an unknown command or a wrong count.
  int read(std::uint8_t* buf, std::size_t count);
  // Returns `count` when taken, -1 when refused.
  int write(const std::uint8_t* buf, std::size_t count);

 private:
  friend class RecoveryBoard;
  explicit RecoveryBoardDriver(RecoveryBoard& b) : board_(b) {}
  RecoveryBoard& board_;
};

class RecoveryBoard {
 public:
  RecoveryBoard();
  RecoveryBoard(const RecoveryBoard&) = delete;
  RecoveryBoard& operator=(const RecoveryBoard&) = delete;

  RecoveryBoardDriver& driver() { return driver_; }
  // Power-on: EEPROM of model 102, fan off, key map cleared, TAP reset.
  void reset();

  // The model text as the EEPROM stores it (may hold blanks or be no number).
  void setModelText(const std::string& text);
  std::string modelText() const;
  void setFaults(const RecoveryBoardFaults& f);
  RecoveryBoardFaults faults() const;

  int fanState() const;
  // Key code set for a scancode; false for a scancode out of range.
  bool setKeycode(unsigned scancode, unsigned keycode);
  std::array<unsigned, kKeymapScancodes> keymap() const;

  // The design the FPGA holds ("" when unconfigured).
  std::string fpgaDesign() const;
  unsigned long jtagClocks() const;
  // Every command the driver received, command byte first.
  std::vector<std::vector<std::uint8_t>> log() const;
  void clearLog();

 private:
  friend class RecoveryBoardDriver;
  mutable std::mutex mutex_;
  RecoveryBoardDriver driver_{*this};
  std::string model_;
  RecoveryBoardFaults faults_;
  int fan_ = 0;
  std::array<unsigned, kKeymapScancodes> keymap_{};
  JtagTap tap_;
  std::vector<std::vector<std::uint8_t>> log_;
};

RecoveryBoard& recoveryBoard();

// NAND id bytes of /proc/nand/nand_chip_id.
constexpr unsigned kNand256MByte = 0xDA;
constexpr unsigned kNand1GByte = 0xD3;
constexpr int kMtdPartitions = 7;

// Lays out a recovery instrument in the root and sets the board's model:
// "/proc/mtd" with the partition sizes of that model's flash, each partition
// as a file "/dev/mtdN" (sparse; the kernel partition mtd1 erased to 0xFF),
// "/proc/nand/nand_chip_id", "/proc/sys/kernel/osrelease", "/dev/kdevice"
// and "/dev/input/event1", and the folders /korvale, /system, /mnt/tmpfs
// (the RAM file system, mounted in the root's /proc/mounts) and /tmp.
// Models 102, 103 and 106 take a 256-MByte NAND unless `nandId` says
// otherwise; 201 and 202 the larger layout. Returns false on a file error.
bool installRecoveryFlash(const std::string& root, int model, unsigned nandId = kNand256MByte,
                          const std::string& kernelRelease = "2.6.35.7-sim");
// Partition sizes the simulator lays out for a model (0 for an unknown one).
std::vector<std::uint64_t> recoveryPartitionSizes(int model, unsigned nandId);

}  // namespace sim
