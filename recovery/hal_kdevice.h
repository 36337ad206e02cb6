// Hardware access of the recovery program: "/dev/kdevice" (driver loading,
// EEPROM model data, fan, the FPGA's JTAG lines), the keypad key map and the
// size of a file system. Every device transfer holds one process-wide mutex.
#pragma once

#include <QString>

#include <cstdint>
#include <mutex>

#include "kv.h"

struct SysInfoEEPROM {
  QString bootVersion, model, mainBoard, serial;
};

// Model code stored when the EEPROM names none the program knows.
constexpr int kUnknownModel = 105;

// Loads the drivers and opens "/dev/kdevice"; true when open.
bool init_kdevice();
// Opens the keypad input device: 0 on success, 1 on failure.
int keypad_map_init();
// Closes both (tests; the program keeps them for its life).
void close_kdevice();

class KDeviceHal {
 public:
  // One locked transfer; the system call's result, or 0 without a call when
  // the device is not open.
  int ReadDevice(unsigned char* buf, unsigned char len);
  int WriteDevice(unsigned char* buf, unsigned char len);

  bool GetEEPromData(SysInfoEEPROM* info);
  // Model code of the 200-byte EEPROM block; 0 when it is no number.
  int GetEEPromStoredModelData();
  // Stores the EEPROM's model in the information store (105 when unknown).
  void SystemGetModel();
  void SetFanCtrl(unsigned char state);
  void SetDefaultKeyMapMatrix();
  // Total size of the file system holding the path, in KiB; 0 when unknown.
  long long CommHalDevGetDiskTotalSize(const QString& path);
  // Plays the XSVF file into the FPGA. 0 when the file played without error;
  // -1 when the device is not open or the file cannot be opened; otherwise
  // the player's error code.
  int FpgaUpdate(const char* path);

 private:
  KV kv_;
  std::mutex keymapMutex_;
};
