// The simulated USB stick of an instrument root: inserting it makes the
// kernel's partition list show "sda" and "sda1" and gives the device files
// the fake mount needs; its files live in the root's /mnt/usb (the fake mount
// mounts nothing). Pulling it keeps its files under sim/usb-stick for the
// next insertion and leaves /mnt/usb an empty folder, as an unmounted
// mount point is.
#pragma once

#include <string>

namespace sim {

// Under the instrument root: where a pulled stick's files wait.
constexpr const char* kUsbStickFolder = "/sim/usb-stick";

// Both are idempotent; false with a reason when the root cannot be changed.
bool usbInsert(const std::string& root, std::string& error);
bool usbPull(const std::string& root, std::string& error);
bool usbInserted(const std::string& root);

// The stick's capacity as the analyzer's statvfs of /mnt/usb sees it, in
// bytes; 0 (the default) leaves it to the host file system holding the root.
// It stays with the root's stick until changed.
bool usbSetCapacity(const std::string& root, double bytes, std::string& error);
double usbCapacity(const std::string& root);

}  // namespace sim
