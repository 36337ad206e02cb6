// Simulated USB sticks for the recovery program: plugging one writes the
// device files and /sys entries the kernel would make, and sends the kernel's
// hot-plug message to the root's hot-plug socket (platform/hotplug.h); the
// fake mount then shows the stick's files, kept under sim/volumes/<volume>,
// at the mount point. (The analyzer's own stick at /mnt/usb is usbstick.h.)
#pragma once

#include <string>
#include <vector>

namespace sim {

// Under the instrument root: one folder of files per simulated volume.
constexpr const char* kVolumesFolder = "/sim/volumes";
// Under the instrument root: the hot-plug socket the host's listener binds.
constexpr const char* kHotplugSocket = "/sim/hotplug.sock";

struct StickSetup {
  std::string device = "sdb";  // the disk's kernel name
  bool partitioned = true;     // a partition table with one partition, else the whole disk is FAT
  std::string label = "FIELDKIT";
  bool fat32 = true;  // else FAT16
};

// A disk name as the kernel gives USB disks: 2 to 4 letters a-z. Names
// become paths, so nothing else is taken.
bool stickDeviceNameValid(const std::string& device);

// The kernel name of the volume: "sdb1" when partitioned, else "sdb".
std::string stickVolumeName(const StickSetup& setup);

// A 512-byte FAT boot sector carrying the volume label (at most 11 bytes kept).
std::vector<unsigned char> fatBootSector(bool fat32, const std::string& label);

// The kernel's message for `action` ("add", "remove") of the stick's volume:
// NUL-separated "ACTION@DEVPATH" and KEY=VALUE fields.
std::string ueventMessage(const std::string& action, const StickSetup& setup, unsigned seqnum = 1);

// Plugs the stick: /dev files (the volume holds the boot sector), the
// /sys/block entries, the folder of its files (kept when it exists), and the
// "add" message when a listener is bound (none: fine). False with a reason
// for a bad name or label, a stick already at that device, or an unwritable root.
bool stickPlug(const std::string& root, const StickSetup& setup, std::string& error);

// Pulls the stick of `device`: removes its /dev files and /sys/block entry,
// keeps its files, sends "remove". False with a reason when none is plugged there.
bool stickPull(const std::string& root, const std::string& device, std::string& error);

// The folder holding a stick's files: ROOT/sim/volumes/<volume>.
std::string stickFiles(const std::string& root, const StickSetup& setup);

// The sticks plugged in a root, as far as the files tell (device, partitioned, label).
std::vector<StickSetup> sticksPlugged(const std::string& root);

// Sends raw bytes as one hot-plug message. False when nobody listens.
bool hotplugSend(const std::string& root, const std::string& message);

}  // namespace sim
