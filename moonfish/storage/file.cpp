// Flash writes that never leave a half-written file, the USB stick's
// presence, mounting and folders, and the automatic file names.
#include "file.h"

#include "core/timing.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <sys/stat.h>


#include "device/device.h"
#include "platform/paths.h"
#include "platform/shell.h"

namespace {
constexpr int kFlashPauseMs = 200;
// The last name the save box accepted: a terminated text at this offset of its record.
constexpr const char* kLastNameFile = "/korvale/lastmsgbox.dat";
constexpr long kLastNameOffset = 8;
constexpr std::size_t kLastNameBytes = 500;
constexpr int kLastNameKinds = 2;
constexpr const char* kUsbMountPoint = "/mnt/usb";
const char* const kUsbFolders[] = {"SavedTrace", "SavedScreen", "SavedSetup"};
const char* const kUsbFolderMessages[] = {"Created SavedTrace Folder...\n\r", "Created SavedScreen Folder...\n\r",
                                          "Created SavedSetup Folder...\n\r"};
bool _usbMounted = false;

int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The file descriptor closes with the scope, whatever happens.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

bool writeAll(int fd, const unsigned char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}
}  // namespace

int fileWriteFlash(const std::string& instrumentPath, const void* data, std::size_t size) {
  const std::string target = platform::path(instrumentPath);
  const std::string temporary = target + ".new";
  if (devhalIsOpen()) devhalLcdFlashBegin();
  bool ok = false;
  {
    FileCloser file{::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
    ok = file.fd >= 0 && writeAll(file.fd, static_cast<const unsigned char*>(data), size) &&
         ::fsync(file.fd) == 0;
  }
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  sleepMs(kFlashPauseMs);
  if (devhalIsOpen()) devhalLcdFlashEnd();
  return ok ? 1 : -1;
}

int fileUsbPresence() {
  char text[1001] = {};
  std::FILE* f = std::fopen(platform::path("/proc/partitions").c_str(), "r");
  if (!f) return 0;
  text[std::fread(text, 1, 1000, f)] = '\0';
  std::fclose(f);
  if (!std::strstr(text, "sda")) return 0;
  return std::strstr(text, "sda1") ? 2 : 1;
}

int fileUsbMount() {
  const int presence = fileUsbPresence();
  if (presence == 0) return -1;
  const char* device = presence == 1 ? "/dev/sda" : "/dev/sda1";
  const int status = platform::shell("mount -t vfat " + platform::path(device) + " " + platform::path(kUsbMountPoint));
  if (exitStatus(status) != 0) {
    std::printf("mount fail call system %d\r\n", status);
    return -1;
  }
  std::puts("--------------------usb mount!\r");
  _usbMounted = true;
  fileUsbCreateFolders();
  return 1;
}

void fileUsbCreateFolders() {
  for (std::size_t i = 0; i < sizeof kUsbFolders / sizeof kUsbFolders[0]; ++i) {
    const std::string folder = platform::path(std::string(kUsbMountPoint) + "/" + kUsbFolders[i]);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) continue;
    const int r = ::mkdir(folder.c_str(), 0755);
    std::printf("mkdir = %d\n\r", r);
    std::printf("%s", kUsbFolderMessages[i]);
  }
  platform::shell("sync");
}

void fileUsbUnmount() {
  if (!_usbMounted) return;
  platform::shell("sync");
  const int status = platform::shell("umount " + platform::path(kUsbMountPoint));
  if (exitStatus(status) != 0) std::printf("fail umount call system %d\r\n", status);
  else std::puts("--------------------usb unmount!\r");
  _usbMounted = false;
}

bool fileUsbMounted() { return _usbMounted; }

namespace {

std::string lastEnteredName() {
  char name[kLastNameBytes + 1] = {};
  std::FILE* f = std::fopen(platform::path(kLastNameFile).c_str(), "rb");
  if (!f) return "";
  if (std::fseek(f, kLastNameOffset, SEEK_SET) == 0) name[std::fread(name, 1, kLastNameBytes, f)] = '\0';
  std::fclose(f);
  return std::string(name, strnlen(name, kLastNameBytes));
}

}  // namespace

std::string fileGetAutoName(int kind) {
  if (kind >= 0 && kind <= kLastNameKinds) return lastEnteredName();
  std::uint8_t r[8] = {};
  // A clock that cannot be read is a device error: no name rather than a stop.
  if (devhalReadClock(r) != 1) {
    std::printf("fileGetAutoName: clock read error\n\r");
    return "";
  }
  const char* pattern = kind == 16   ? "/mnt/usb/phase/S%02d%02d%02d%02d%02d%02d.csv"
                        : kind == 48 ? "./S2%02d%02d%02d%02d%02d%02d.csv"
                                     : "./S%02d%02d%02d%02d%02d%02d.csv";
  char name[64];
  std::snprintf(name, sizeof name, pattern, r[6], r[4], r[3], r[2], r[1], r[0]);
  return name;
}
