// Firmware and FPGA update from a package on the USB stick: the package's
// korvale/ tree replaces files of /korvale, its fpga.xsvf is played into the
// FPGA, and the instrument waits to be switched off.
#pragma once

#include <string>

constexpr const char* UPDATE_WORK_FOLDER = "/mnt/usb/tKV_UPGRADE_FOLDER";
constexpr const char* UPDATE_MARKER = "/korvale/DDK2_128.dat";
constexpr const char* UPDATE_FPGA_FILE = "/korvale/fpga.xsvf";
// Smallest stick the update unpacks on.
constexpr double UPDATE_MIN_STICK_BYTES = 40960000.0;

// Where an update stands.
enum UpdatePhase { UPDATE_IDLE, UPDATE_CHECKING, UPDATE_UNPACKING, UPDATE_INSTALLING, UPDATE_WAITING };
UpdatePhase updatePhase();
// Set when the install step began; never cleared.
bool updateBusy();

// The menu action (item 2001). Returns to the menu after every refusal and
// after a failed install; after an install it waits for power-off (on this
// machine: until the program is asked to end).
int updateFirmware(int itemId);

// Plays /korvale/fpga.xsvf into the FPGA. -1 when there is no file (the FPGA
// stays as it is), else the player's result (0 programmed).
int updateFpga();
