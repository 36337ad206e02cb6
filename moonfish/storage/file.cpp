// Flash writes that never leave a half-written file, the USB stick's
// presence, mounting and folders, and the automatic file names.
#include "file.h"

#include "core/global.h"
#include "core/timing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <cstring>
#include <thread>
#include <vector>
#include <iterator>
#include <sys/stat.h>
#include <sys/statvfs.h>


#include "device/device.h"
#include "platform/paths.h"
#include "platform/replacefile.h"
#include "platform/shell.h"

namespace {
// Callers pass instrument paths, which platform::path maps to this machine before the system is
// asked. The writers all end in fileWriteSafe: fileWriteFlash frames it with the display's flash
// mode, fileCopy hands it a check that sets the attributes, and the CSV exports build their whole
// text first. For the stick, presence picks the device, the device is mounted, and the folders
// follow once the mount worked; _usbMounted records this, and unmounting does nothing without it.
// New names are built from the device clock, or read back from the save box's record.
constexpr int kFlashPauseMs = 200;
// The last name the save box accepted: a terminated text at this offset of its record.
constexpr const char* kLastNameFile = "/korvale/lastmsgbox.dat";
constexpr long kLastNameOffset = 8;
constexpr std::size_t kLastNameBytes = 500;
// The highest kind that takes the last entered name, not a count: kinds 0, 1 and 2 do.
constexpr int kLastNameKinds = 2;
constexpr const char* kUsbMountPoint = "/mnt/usb";
const char* const kUsbFolders[] = {"SavedTrace", "SavedScreen", "SavedSetup"};
const char* const kUsbFolderMessages[] = {"Created SavedTrace Folder...\n\r", "Created SavedScreen Folder...\n\r",
                                          "Created SavedSetup Folder...\n\r"};
bool _usbMounted = false;

// Decodes a wait status as the shell call returns it: a command that exits with 1 gives 256 on
// Linux, and this makes it 1. A command ended by a signal gives -1, so it never passes for
// success.
int exitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The temporary copy of a file being replaced; the file lists never show it.
constexpr const char* kTemporarySuffix = platform::kReplaceSuffix;
// Must equal the length of kTemporarySuffix, because fileList compares exactly this many
// characters at the end of a name.
constexpr std::size_t kTemporarySuffixLength = 4;
constexpr std::size_t kExtensionLength = 4;
constexpr int kDateFormatYmd = 0;
}  // namespace

int fileWriteSafe(const std::string& instrumentPath, const void* data, std::size_t size, const FileCheck& check) {
  switch (platform::replaceFile(platform::path(instrumentPath), data, size, check)) {
    case platform::Replaced::kWritten: return FILE_WRITTEN;
    case platform::Replaced::kCheckFailed: return FILE_CHECK_FAILED;
    case platform::Replaced::kWriteFailed: break;
  }
  return FILE_WRITE_FAILED;
}

// The pause comes before the display leaves flash mode and is also taken after a failed write. The
// result is held until the display is back, so no outcome skips devhalLcdFlashEnd while the device
// is open.
int fileWriteFlash(const std::string& instrumentPath, const void* data, std::size_t size, const FileCheck& check) {
  if (devhalIsOpen()) devhalLcdFlashBegin();
  const int result = fileWriteSafe(instrumentPath, data, size, check);
  sleepMs(kFlashPauseMs);
  if (devhalIsOpen()) devhalLcdFlashEnd();
  return result;
}

bool fileWriteRaw(const std::string& instrumentPath, const void* data, std::size_t size) {
  return fileWriteFlash(instrumentPath, data, size) == FILE_WRITTEN;
}

std::size_t fileReadRaw(const std::string& instrumentPath, void* buffer, std::size_t size) {
  std::FILE* f = std::fopen(platform::path(instrumentPath).c_str(), "rb");
  if (!f) return 0;
  const std::size_t got = std::fread(buffer, 1, size, f);
  std::fclose(f);
  return got;
}

bool fileRemove(const std::string& instrumentPath) { return platform::removeFile(platform::path(instrumentPath)); }

int fileCopy(const std::string& fromInstrumentPath, const std::string& toInstrumentPath) {
  const std::string from = platform::path(fromInstrumentPath);
  struct stat st {};
  std::ifstream in(from, std::ios::binary);
  if (!in || ::stat(from.c_str(), &st) != 0) return -1;
  // The whole source is in memory before anything is written, so the copy needs as much memory as
  // the file is long, and a read error leaves the target untouched.
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return -1;
  // The copy takes the source's mode and times before it replaces the target.
  const auto keepAttributes = [&st](const std::string& copy) {
    // Runs as the check of fileWriteSafe, on the temporary copy. The mask 07777 keeps the
    // permission bits and drops the file type; the times go in as access, then modification. If
    // either call fails the copy is refused and fileCopy gives -1.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    return ::chmod(copy.c_str(), st.st_mode & 07777) == 0 && ::utimensat(AT_FDCWD, copy.c_str(), times, 0) == 0;
  };
  return fileWriteSafe(toInstrumentPath, data.data(), data.size(), keepAttributes) == FILE_WRITTEN ? 1 : -1;
}

long fileSize(const std::string& instrumentPath) {
  struct stat st {};
  if (::stat(platform::path(instrumentPath).c_str(), &st) != 0) {
    std::printf("[stat] File Error...%s\n\r", instrumentPath.c_str());
    return 0;
  }
  return long(st.st_size);
}

// A file shorter than four bytes gives false through the length comparison. The fourth byte is
// gzip's flag byte, so a gzip file that carries optional fields such as its original name does not
// match.
bool fileIsGzip(const std::string& instrumentPath) {
  static const unsigned char kGzipHeader[4] = {0x1F, 0x8B, 0x08, 0x00};
  unsigned char head[4] = {};
  return fileReadRaw(instrumentPath, head, sizeof head) == sizeof head &&
         std::memcmp(head, kGzipHeader, sizeof head) == 0;
}

std::string fileJoin(const char* a, const char* b) {
  if (!a || !b) return "";
  return std::string(a) + b;
}

namespace {

// Formats the lines through `line` (which appends line i to the text) and
// replaces the file with them whole; 1, or 0.
template <typename LineFn>
int writeCsv(const std::string& instrumentPath, int n, LineFn line) {
  // With n of 0 or less the text stays empty and the file is replaced by an empty one. The result
  // depends on the write alone, not on the sync.
  std::string text;
  for (int i = 0; i < n; ++i) line(text, i);
  const bool ok = fileWriteSafe(instrumentPath, text.data(), text.size()) == FILE_WRITTEN;
  platform::shell("sync");
  return ok ? 1 : 0;
}

// Appends printf-formatted text.
template <typename... Args>
void appendFormatted(std::string& text, const char* format, Args... args) {
  char line[128];
  const int n = std::snprintf(line, sizeof line, format, args...);
  // snprintf returns the length the full text would have, so the count is capped at the 127
  // characters the buffer can hold. The longest pair of finite floats takes 96: two numbers of up
  // to 47 characters, a comma and a newline.
  if (n > 0) text.append(line, std::min(std::size_t(n), sizeof line - 1));
}

}  // namespace

int fileWriteCsvPairs(const std::string& instrumentPath, const float* pairs, int n) {
  return writeCsv(instrumentPath, n, [pairs](std::string& text, int i) {
    appendFormatted(text, "%f,%f\n", double(pairs[2 * i]), double(pairs[2 * i + 1]));
  });
}

int fileWriteCsv(const std::string& instrumentPath, const float* values, int n) {
  return writeCsv(instrumentPath, n,
                  [values](std::string& text, int i) { appendFormatted(text, "%f\n", double(values[i])); });
}

namespace {

std::string formatModified(std::time_t t) {
  std::tm tm {};
  // UTC fits rtcSyncSystem, which sets the system time with "date -u": file times agree with the
  // clock text without a zone shift.
  gmtime_r(&t, &tm);
  char text[40];
  if (systemGet()->dateFormat == kDateFormatYmd)
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
  else
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

struct DirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

}  // namespace

int fileList(const std::string& instrumentFolder, std::vector<FileEntry>& out, const std::string& extension) {
  out.clear();
  const std::string folder = platform::path(instrumentFolder);
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return -1;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    // The extension may stand anywhere in the name, so "a.tra.bak" is listed for ".tra", and an
    // empty extension accepts all names that don't start with a dot.
    if (name.empty() || name[0] == '.' || name.find(extension) == std::string::npos) continue;
    // A temporary copy is named after its target, so it still contains the extension and would
    // pass the test above.
    if (name.size() > kTemporarySuffixLength &&
        name.compare(name.size() - kTemporarySuffixLength, kTemporarySuffixLength, kTemporarySuffix) == 0)
      continue;
    struct stat st {};
    if (::stat((folder + "/" + name).c_str(), &st) != 0) {
      std::printf("[%s %d]get file state error! %s\r\n", __FILE__, __LINE__, name.c_str());
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    out.push_back({name, formatModified(st.st_mtime), long(st.st_size)});
  }
  std::sort(out.begin(), out.end(), [](const FileEntry& a, const FileEntry& b) { return a.name < b.name; });
  return int(out.size());
}

int fileCount(const std::string& instrumentFolder, const std::string& extension) {
  std::vector<FileEntry> entries;
  // The -1 of a folder that cannot be opened becomes 0 here; callers that must tell it from an
  // empty folder need fileList.
  return std::max(0, fileList(instrumentFolder, entries, extension));
}

// Compares the whole extension, dot and case included: "tra" or ".TRA" gets 0.
int fileStorageLimit(const std::string& extension) {
  static const struct {
    const char* extension;
    int limit;
  } kLimits[] = {{".tra", TRACE_MAX_INTERNAL}, {".jpg", 100}, {".gen", 100}, {".msl", 50}, {".sta", STATE_MAX_INTERNAL}};
  for (const auto& l : kLimits)
    if (extension == l.extension) return l.limit;
  return 0;
}

namespace {
int _uniqueRetry = 0;
bool exists(const std::string& instrumentPath) {
  struct stat st {};
  return ::stat(platform::path(instrumentPath).c_str(), &st) == 0;
}
}  // namespace

// Tries the given path first, then stamped ones until one is free. On 5 March at 14:07:09 a taken
// "a.tra" becomes "a_0305140709.tra", then "a_0305140709_1.tra". It only looks and creates
// nothing, so the name is free just at the time of the check.
std::string fileUniqueName(const std::string& instrumentPath) {
  std::string candidate = instrumentPath;
  if (instrumentPath.size() < kExtensionLength) return candidate;
  const std::string stem = instrumentPath.substr(0, instrumentPath.size() - kExtensionLength);
  const std::string extension = instrumentPath.substr(stem.size());
  while (exists(candidate)) {
    std::uint8_t r[8] = {};
    devhalReadClock(r);
    char stamp[48];
    if (_uniqueRetry == 0)
      std::snprintf(stamp, sizeof stamp, "_%02d%02d%02d%02d%02d", r[4], r[3], r[2], r[1], r[0]);
    else
      std::snprintf(stamp, sizeof stamp, "_%02d%02d%02d%02d%02d_%d", r[4], r[3], r[2], r[1], r[0], _uniqueRetry);
    candidate = stem + stamp + extension;
    if (_uniqueRetry > 0) std::printf("retry name %s\r\n", candidate.c_str());
    // The growing number makes the candidates differ even within one second or when the clock
    // gives the same bytes again, so the loop moves on. It is reset after the loop so that the
    // next call starts with a plain stamp.
    ++_uniqueRetry;
  }
  _uniqueRetry = 0;
  return candidate;
}

int fileUsbPresence() {
  char text[1001] = {};
  std::FILE* f = std::fopen(platform::path("/proc/partitions").c_str(), "r");
  if (!f) return 0;
  // Reads at most 1000 bytes, which leaves the last of the 1001 for the terminator strstr needs. A
  // disk listed beyond that is not seen.
  text[std::fread(text, 1, 1000, f)] = '\0';
  std::fclose(f);
  if (!std::strstr(text, "sda")) return 0;
  // "sda1" contains "sda", so the partition has to be looked for separately once the disk is
  // found.
  return std::strstr(text, "sda1") ? 2 : 1;
}

// Without a stick this also gives "/dev/sda1"; fileUsbMount therefore checks the presence first.
const char* fileUsbDevice() { return fileUsbPresence() == 1 ? "/dev/sda" : "/dev/sda1"; }

int fileUsbMount() {
  if (fileUsbPresence() == 0) return -1;
  const char* device = fileUsbDevice();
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
    // Whatever already has this name is left alone, so calling this again on a prepared stick
    // creates nothing.
    if (::stat(folder.c_str(), &st) == 0) continue;
    const int r = ::mkdir(folder.c_str(), 0755);
    std::printf("mkdir = %d\n\r", r);
    std::printf("%s", kUsbFolderMessages[i]);
  }
  platform::shell("sync");
}

void fileUsbUnmount() {
  if (!_usbMounted) return;
  // Flushes pending writes to the stick before it is detached.
  platform::shell("sync");
  const int status = platform::shell("umount " + platform::path(kUsbMountPoint));
  if (exitStatus(status) != 0) std::printf("fail umount call system %d\r\n", status);
  else std::puts("--------------------usb unmount!\r");
  _usbMounted = false;
}

bool fileUsbMounted() { return _usbMounted; }

double fileFreeBytes(const std::string& device) {
  std::ifstream mounts(platform::path("/proc/mounts"));
  const std::string wanted = platform::path(device);
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, mountPoint;
    // Lines with fewer than two fields and other devices are passed over; the first mount of the
    // device decides. The source must match in full, so "/dev/sda" does not match "/dev/sda1".
    if (!(fields >> source >> mountPoint) || source != wanted) continue;
    struct statvfs fs {};
    if (::statvfs(mountPoint.c_str(), &fs) != 0) return 0;
    return double(fs.f_bsize) * double(fs.f_bfree);
  }
  return 0;
}

// A stick that is not mounted counts as 0 free bytes and so has no room.
bool fileUsbHasRoom() { return fileFreeBytes(fileUsbDevice()) >= USB_MIN_FREE_BYTES; }

namespace {

std::string lastEnteredName() {
  char name[kLastNameBytes + 1] = {};
  std::FILE* f = std::fopen(platform::path(kLastNameFile).c_str(), "rb");
  if (!f) return "";
  // A file shorter than the offset yields no bytes and thus an empty name. The array has one byte
  // more than is read, for the terminator.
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
  // The fields run from year to second, so names of one pattern sort by time within a century: 5
  // March 2024, 14:07:09 gives "./S240305140709.csv", and kind 48 "./S2240305140709.csv".
  const char* pattern = kind == 16   ? "/mnt/usb/phase/S%02d%02d%02d%02d%02d%02d.csv"
                        : kind == 48 ? "./S2%02d%02d%02d%02d%02d%02d.csv"
                                     : "./S%02d%02d%02d%02d%02d%02d.csv";
  char name[64];
  std::snprintf(name, sizeof name, pattern, r[6], r[4], r[3], r[2], r[1], r[0]);
  return name;
}
