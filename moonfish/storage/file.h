// Storage on the instrument's flash and the USB stick.
#pragma once

#include <cstddef>
#include <string>

// Writes a whole file to flash: LCD mode for flash writing, a temporary file
// replaced in one rename once written and synced (a failed write leaves the
// old file as it was), a 200 ms pause, LCD mode 4. 1, or -1 on failure.
int fileWriteFlash(const std::string& instrumentPath, const void* data, std::size_t size);

// The USB stick: 0 none, 1 "sda" without partitions, 2 "sda1".
int fileUsbPresence();
// Mounts the stick at /mnt/usb and creates its folders; 1, or -1.
int fileUsbMount();
void fileUsbUnmount();
void fileUsbCreateFolders();
bool fileUsbMounted();
// Automatic names: kinds 0-2 the last name the save box accepted ("" before any),
// kind 16 the phase export on the stick, 32 and 48 local CSV names (from the
// clock; "" when the clock cannot be read).
std::string fileGetAutoName(int kind);
