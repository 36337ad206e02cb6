/*
 * Imitates what the kernel does when USB disks come and go, using files under the root and one
 * datagram per event. Plugging checks the setup, writes the boot sectors and /sys entries, makes
 * the folder of files and announces the volume last; pulling removes the entries and announces
 * that. The disk's folder under /sys/block is the record that a stick is plugged, and pulling and
 * listing work out the layout from it. Messages are numbered from a counter file in the root, so
 * numbering carries on between program runs.
 */
#include "volumes.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace sim {
namespace {

constexpr const char* kDevPathBase = "/devices/platform/usb/host1/target1:0:0/1:0:0:0/block/";
constexpr const char* kSeqnumFile = "/sim/uevent-seqnum";
constexpr int kScsiDiskMajor = 8;
constexpr int kMinorsPerDisk = 16;
constexpr std::size_t kSectorSize = 512;
constexpr std::size_t kLabelSize = 11;
// In both layouts the type text directly follows the 11-byte label: 71 + 11 = 82 and 43 + 11 = 54.
constexpr std::size_t kFat32LabelAt = 71, kFat32TypeAt = 82, kFat16LabelAt = 43, kFat16TypeAt = 54;
// The first partition entry starts at byte 446 and its type is the byte at offset 4 within it.
constexpr std::size_t kPartitionTypeAt = 446 + 4;
constexpr unsigned char kFat32LbaPartition = 0x0C;

std::string partitionName(const std::string& disk) { return disk + "1"; }

// Each disk owns 16 minors, the first for the disk itself: "sdb" gives 16 and "sdb1" gives 17. The
// name must not be empty.
int minorOf(const std::string& disk, bool partition) {
  return kMinorsPerDisk * (disk.back() - 'a') + (partition ? 1 : 0);
}

// A partition sits below its disk, so "sdb" partitioned ends in "/block/sdb/sdb1".
std::string devPath(const std::string& disk, bool partition) {
  return kDevPathBase + disk + (partition ? "/" + partitionName(disk) : "");
}

// The lines of a /sys uevent file, or the fields of a message without its header.
std::string ueventFields(const std::string& disk, bool partition, char separator) {
  // The separator also follows the last field, so ueventMessage() can append its sequence number
  // directly.
  const std::string name = partition ? partitionName(disk) : disk;
  std::string text;
  for (const std::string& field :
       {"MAJOR=" + std::to_string(kScsiDiskMajor), "MINOR=" + std::to_string(minorOf(disk, partition)),
        "DEVNAME=" + name, std::string("DEVTYPE=") + (partition ? "partition" : "disk")})
    text += field + separator;
  return text;
}

// There is no bounds check: `at` plus the text's length must stay within the sector.
void stamp(std::vector<unsigned char>& sector, std::size_t at, const std::string& text) {
  std::copy(text.begin(), text.end(), sector.begin() + std::ptrdiff_t(at));
}

// A partition table whose one entry is a FAT32 partition: no file system of its own.
std::vector<unsigned char> masterBootRecord() {
  // The bytes left at zero include both FAT type fields, so readLabel() finds no file system in
  // this sector.
  std::vector<unsigned char> sector(kSectorSize, 0);
  sector[kPartitionTypeAt] = kFat32LbaPartition;
  sector[kSectorSize - 2] = 0x55;
  sector[kSectorSize - 1] = 0xAA;
  return sector;
}

bool writeBytes(const fs::path& file, const std::vector<unsigned char>& bytes, std::string& error) {
  std::error_code ec;
  // A failure here is not reported by itself; it shows when the file cannot be opened and the
  // flush below fails.
  fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Flushing brings a write error out while it can still be returned; the destructor would drop
  // it.
  if (!out.flush()) error = "cannot write " + file.string();
  return bool(out);
}

bool writeText(const fs::path& file, const std::string& text, std::string& error) {
  return writeBytes(file, std::vector<unsigned char>(text.begin(), text.end()), error);
}

// The next message number of this root, as the kernel counts its events.
unsigned nextSeqnum(const std::string& root) {
  // Stays 0 when the counter file is missing, so a new root's first message has number 1.
  unsigned seqnum = 0;
  std::ifstream(root + kSeqnumFile) >> seqnum;
  ++seqnum;
  std::ofstream(root + kSeqnumFile, std::ios::trunc) << seqnum << "\n";
  return seqnum;
}

// The label and type a volume's boot sector carries; false when it holds no FAT.
bool readLabel(const fs::path& volume, std::string& label, bool& fat32) {
  std::vector<char> sector(kSectorSize, 0);
  std::ifstream in(volume, std::ios::binary);
  // A volume shorter than one sector is refused, which keeps the fixed offsets below inside the
  // data read.
  if (!in.read(sector.data(), std::streamsize(sector.size()))) return false;
  const auto field = [&](std::size_t at, std::size_t size) { return std::string(&sector[at], size); };
  fat32 = field(kFat32TypeAt, 5) == "FAT32";
  if (!fat32 && field(kFat16TypeAt, 3) != "FAT") return false;
  label = field(fat32 ? kFat32LabelAt : kFat16LabelAt, kLabelSize);
  // For "FIELDKIT" padded to 11 the last letter is at 7 and erasing starts at 8. An all-blank
  // label gives npos, and npos + 1 is 0, so it becomes empty.
  label.erase(label.find_last_not_of(' ') + 1);
  return true;
}

// A socket descriptor closed when it goes out of scope.
struct SocketFd {
  int fd;
  ~SocketFd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool stickDeviceNameValid(const std::string& device) {
  return device.size() >= 2 && device.size() <= 4 &&
         std::all_of(device.begin(), device.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

std::string stickVolumeName(const StickSetup& setup) {
  return setup.partitioned ? partitionName(setup.device) : setup.device;
}

std::vector<unsigned char> fatBootSector(bool fat32, const std::string& label) {
  std::vector<unsigned char> sector(kSectorSize, 0);
  // Padding before cutting gives exactly 11 bytes for any label: 8 letters plus 11 spaces are 19,
  // cut to 11. A longer label therefore cannot run into the type field.
  stamp(sector, fat32 ? kFat32LabelAt : kFat16LabelAt, (label + std::string(kLabelSize, ' ')).substr(0, kLabelSize));
  stamp(sector, fat32 ? kFat32TypeAt : kFat16TypeAt, fat32 ? "FAT32   " : "FAT16   ");
  sector[kSectorSize - 2] = 0x55;
  sector[kSectorSize - 1] = 0xAA;
  return sector;
}

std::string ueventMessage(const std::string& action, const StickSetup& setup, unsigned seqnum) {
  const std::string path = devPath(setup.device, setup.partitioned);
  // The NUL is added as a char; the string literal "\0" would count as empty text and add nothing.
  std::string message = action + "@" + path + '\0';
  for (const std::string& field : {"ACTION=" + action, "DEVPATH=" + path, std::string("SUBSYSTEM=block")})
    message += field + '\0';
  message += ueventFields(setup.device, setup.partitioned, '\0');
  return message + "SEQNUM=" + std::to_string(seqnum) + '\0';
}

std::string stickFiles(const std::string& root, const StickSetup& setup) {
  return root + kVolumesFolder + "/" + stickVolumeName(setup);
}

bool stickPlug(const std::string& root, const StickSetup& setup, std::string& error) {
  if (!stickDeviceNameValid(setup.device)) {
    error = "bad device name \"" + setup.device + "\" (2 to 4 letters a-z)";
    return false;
  }
  if (setup.label.size() > kLabelSize) {
    error = "a volume label has at most 11 characters";
    return false;
  }
  const fs::path sysBlock = root + "/sys/block/" + setup.device;
  // Tested before anything is written, so a second plug cannot overwrite the device files of the
  // stick already there.
  if (fs::exists(sysBlock)) {
    error = "a stick is already plugged at " + setup.device;
    return false;
  }
  const std::string volume = stickVolumeName(setup);
  // The chain stops at the first failure, so `error` keeps that step's reason. With "sdb"
  // partitioned, sdb1 gets the FAT sector and sdb the partition table; otherwise sdb itself gets
  // the FAT sector.
  bool ok = writeBytes(root + "/dev/" + volume, fatBootSector(setup.fat32, setup.label), error) &&
            (!setup.partitioned || writeBytes(root + "/dev/" + setup.device, masterBootRecord(), error)) &&
            writeText(sysBlock / "uevent", ueventFields(setup.device, false, '\n'), error) &&
            (!setup.partitioned || writeText(sysBlock / volume / "uevent", ueventFields(setup.device, true, '\n'), error));
  std::error_code ec;
  // create_directories() also returns false for a folder that already exists, so only the error
  // code tells a failure.
  if (ok && !fs::create_directories(stickFiles(root, setup), ec) && ec) {
    error = "cannot make the stick's folder: " + ec.message();
    ok = false;
  }
  // Sent last so that a listener reacting to it finds the files in place. The result is ignored,
  // as plugging succeeds without a listener.
  if (ok) hotplugSend(root, ueventMessage("add", setup, nextSeqnum(root)));
  return ok;
}

bool stickPull(const std::string& root, const std::string& device, std::string& error) {
  const fs::path sysBlock = root + "/sys/block/" + device;
  if (!stickDeviceNameValid(device) || !fs::is_directory(sysBlock)) {
    error = "no stick is plugged at \"" + device + "\"";
    return false;
  }
  StickSetup setup;
  setup.device = device;
  // Must be read before the folder is removed, since the "remove" message has to name the same
  // volume as "add" did. The label and FAT type keep their defaults because the message uses
  // neither.
  setup.partitioned = fs::exists(sysBlock / partitionName(device));
  std::error_code ec;
  fs::remove(root + "/dev/" + device, ec);
  // Removing a missing file is no error, so this also suits an unpartitioned stick. The error
  // tested below is that of the /sys folder.
  fs::remove(root + "/dev/" + partitionName(device), ec);
  fs::remove_all(sysBlock, ec);
  if (ec) {
    error = "cannot remove " + sysBlock.string() + ": " + ec.message();
    return false;
  }
  hotplugSend(root, ueventMessage("remove", setup, nextSeqnum(root)));
  return true;
}

std::vector<StickSetup> sticksPlugged(const std::string& root) {
  std::vector<StickSetup> sticks;
  std::error_code ec;
  // With the error code given, a missing /sys/block yields an empty list instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(root + "/sys/block", ec)) {
    StickSetup setup;
    setup.device = entry.path().filename().string();
    if (!stickDeviceNameValid(setup.device)) continue;
    setup.partitioned = fs::exists(entry.path() / partitionName(setup.device));
    // Clearing matters because a new StickSetup starts with a default label, which would otherwise
    // be reported for a volume without a FAT.
    if (!readLabel(root + "/dev/" + stickVolumeName(setup), setup.label, setup.fat32)) setup.label.clear();
    sticks.push_back(setup);
  }
  // Directory order is unspecified; sorting by name makes the result repeatable.
  std::sort(sticks.begin(), sticks.end(), [](const StickSetup& a, const StickSetup& b) { return a.device < b.device; });
  return sticks;
}

bool hotplugSend(const std::string& root, const std::string& message) {
  const std::string file = root + kHotplugSocket;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its closing NUL, which the copy below includes. With Linux's 108-byte
  // field, 107 characters still fit.
  if (file.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, file.c_str(), file.size() + 1);
  const SocketFd socket{::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0)};
  if (socket.fd < 0) return false;
  // A datagram needs no connection and arrives as one message. The explicit size carries the NULs
  // inside it, and with no socket bound at the path the call fails and the result is false.
  const ssize_t sent = ::sendto(socket.fd, message.data(), message.size(), 0,
                                reinterpret_cast<const sockaddr*>(&address), sizeof address);
  return sent == ssize_t(message.size());
}

}  // namespace sim
