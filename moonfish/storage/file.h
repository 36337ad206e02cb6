// Storage on the instrument's flash and the USB stick.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Folders of the saved files and their limits on internal storage.
constexpr const char* TRACE_FOLDER = "/korvale/save/trace/";
constexpr const char* TRACE_FOLDER_USB = "/mnt/usb/SavedTrace/";
constexpr const char* STATE_FOLDER = "/korvale/save/state/";
constexpr const char* STATE_FOLDER_USB = "/mnt/usb/SavedSetup/";
constexpr const char* MSL_FOLDER_USB = "/mnt/usb/";
constexpr int TRACE_MAX_INTERNAL = 400;
constexpr int STATE_MAX_INTERNAL = 30;
// Every write to the stick needs this much free space.
constexpr double USB_MIN_FREE_BYTES = 1048576.0;

// Examines the written copy (its path on this machine) before it replaces the file.
using FileCheck = std::function<bool(const std::string& writtenCopy)>;
enum { FILE_WRITE_FAILED = -1, FILE_CHECK_FAILED = 0, FILE_WRITTEN = 1 };
// Writes a whole file crash-safely: a temporary file beside it, synced, then
// renamed over the old one, so a power cut leaves the old or the new file.
// FILE_WRITTEN, FILE_WRITE_FAILED, or FILE_CHECK_FAILED when `check` refused
// the copy (the copy is removed, the old file stays).
int fileWriteSafe(const std::string& instrumentPath, const void* data, std::size_t size, const FileCheck& check = {});
// fileWriteSafe framed for flash: LCD mode for flash writing, the write, a
// 200 ms pause, LCD mode 4. 1, or -1 on failure (0 when the check refused).
int fileWriteFlash(const std::string& instrumentPath, const void* data, std::size_t size,
                   const FileCheck& check = {});
// fileWriteFlash that says only whether the file was written (the menus' raw writer).
bool fileWriteRaw(const std::string& instrumentPath, const void* data, std::size_t size);
// Reads up to `size` bytes; the number of bytes really read (0 when the file cannot be opened).
std::size_t fileReadRaw(const std::string& instrumentPath, void* buffer, std::size_t size);
// Removes a file (never through the shell); true when it is gone.
bool fileRemove(const std::string& instrumentPath);
// Copies a file keeping its mode and times, replacing the target whole (a cut
// leaves the old or the new file); names are never read by a shell. 1, or -1.
int fileCopy(const std::string& fromInstrumentPath, const std::string& toInstrumentPath);
// Size in bytes, 0 with "[stat] File Error...%s\n\r" when it cannot be examined.
long fileSize(const std::string& instrumentPath);
// Whether the file starts with the gzip header 1F 8B 08 00.
bool fileIsGzip(const std::string& instrumentPath);
// "a" + "b"; "" when either is missing (null).
std::string fileJoin(const char* a, const char* b);

// CSV exports: n lines "%f,%f" of interleaved pairs, or n lines "%f". 1 on
// success, 0 when the file could not be created or written.
int fileWriteCsvPairs(const std::string& instrumentPath, const float* pairs, int n);
int fileWriteCsv(const std::string& instrumentPath, const float* values, int n);

// One listed file: its name and modification time in the date format of stSYSTEM.
struct FileEntry {
  std::string name;
  std::string modified;
  long size;
};
// Regular files of the folder whose name contains `extension` (names starting
// with "." skipped), sorted by name; the count, or -1 when the folder cannot be opened.
int fileList(const std::string& instrumentFolder, std::vector<FileEntry>& out, const std::string& extension);
// Number of files fileList would give; 0 for a folder that cannot be opened.
int fileCount(const std::string& instrumentFolder, const std::string& extension);
// Storage limit of the file lists by extension: ".tra" 400, ".jpg" 100, ".gen" 100, ".msl" 50, ".sta" 30, else 0.
int fileStorageLimit(const std::string& extension);
// The path itself when free, else the name with "_MMDDhhmmss" (and "_N" from
// the second retry on) before its four-character extension.
std::string fileUniqueName(const std::string& instrumentPath);

// The USB stick: 0 none, 1 "sda" without partitions, 2 "sda1".
int fileUsbPresence();
// The device of the stick by its presence ("/dev/sda" or "/dev/sda1").
const char* fileUsbDevice();
// Mounts the stick at /mnt/usb and creates its folders; 1, or -1.
int fileUsbMount();
void fileUsbUnmount();
void fileUsbCreateFolders();
bool fileUsbMounted();
// Free bytes of the file system the device is mounted on; 0 when it is not mounted.
double fileFreeBytes(const std::string& device);
// Whether the mounted stick has room for one more file.
bool fileUsbHasRoom();
// Automatic names: kinds 0-2 the last name the save box accepted ("" before any),
// kind 16 the phase export on the stick, 32 and 48 local CSV names (from the
// clock; "" when the clock cannot be read).
std::string fileGetAutoName(int kind);
