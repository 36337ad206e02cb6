/*
 * Installs an update package from a USB stick over /korvale and then programs the FPGA. Control
 * runs from updateFirmware through the checks on the stick and the chosen file, into unpack, which
 * fills a work folder, and on to install, which copies that folder's tree into place. A failure
 * before the copy leaves through refuse, a failed copy through installFailed, and a finished
 * install waits for the stop event. The order carries the protection: the listing is checked
 * before tar runs, and the marker before anything in /korvale is replaced. The current stage is
 * kept in _phase.
 */
#include "maintenance/update.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "analysis/state.h"
#include "core/events.h"
#include "core/global.h"
#include "core/timing.h"
#include "device/device.h"
#include "device/jtag.h"
#include "display/font.h"
#include "display/ui.h"
#include "maintenance/package.h"
#include "menu/frame.h"
#include "menu/listbox.h"
#include "menu/menuact.h"
#include "menu/menuact_group.h"
#include "menu/msgbox.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/powercut.h"
#include "platform/replacefile.h"
#include "platform/shell.h"
#include "services/errorscript.h"
#include "services/msgqueue.h"
#include "services/progress.h"
#include "storage/file.h"
#include "xsvf/xsvf.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTextNoFile = 10, kTextComplete = 21, kTextBadPackage = 22, kTextStickTooSmall = 433;
constexpr const char* kExtension = ".gen";
// Ends in a slash because the chosen file name is appended directly.
constexpr const char* kUsbFolder = "/mnt/usb/";
constexpr const char* kProgressTitle = "Do not interrupt the system";
constexpr const char* kProgressText = "It takes 5 minutes to upgrade";
constexpr const char* kRestartTitle = "SYSTEM";
constexpr const char* kRestartText = "Please Restart the Unit";
constexpr const char* kFpgaFailedText = "FPGA update failed, error ";
// Matches the progressStep calls of a successful run: two in unpack and three in install. Adding
// or dropping a step means changing this as well.
constexpr int kProgressSteps = 5;
// The box stands above its hint line.
constexpr int kProgressX = 250, kProgressY = 110;
constexpr int kProgressTextX = 250, kProgressTextY = 240;
constexpr int kBoxX = 220, kBoxY = 130;
constexpr int kBoxShowMs = 1000;
constexpr int kLcdModeNormal = 4;
constexpr int kSettleMs = 1000, kFinalSyncMs = 2000, kFpgaResetWaitMs = 1000;
constexpr int kWaitPollMs = 50;
// The last byte is the gzip flag field, so a file compressed with its original name stored in the
// header (flag 0x08) does not match.
constexpr unsigned char kGzipHeader[4] = {0x1F, 0x8B, 0x08, 0x00};

std::atomic<int> _phase{UPDATE_IDLE};
std::atomic<bool> _busy{false};

// Decodes a wait status: a program ending with exit(2) gives 512 on Linux and yields 2 here. One
// killed by a signal, or a failed start reported as -1, yields -1, so comparing with 0 is enough
// to detect success.
int exitCode(int status) { return status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The log text must hold one %d. It prints the raw wait status, not the decoded exit code that is
// returned; a null log prints nothing.
int runLogged(const std::vector<std::string>& argv, const char* log) {
  const int status = platform::run(argv);
  if (log) std::printf(log, status);
  return exitCode(status);
}

void syncAll() { platform::run({"sync"}); }

// With -f a missing folder is no error, so this may run whether or not anything was unpacked.
void removeWorkFolder(const char* log) { runLogged({"rm", "-rf", platform::path(UPDATE_WORK_FOLDER)}, log); }

// ---- the progress box with its hint under it

void progressStep() {
  SDL_Surface* back = uiGetBuffer();
  prgsDraw(back, kProgressX, kProgressY);
  fontDrawText(back, systemGetFont(0), kProgressTextX, kProgressTextY, kProgressText, uiGetColor(COLOR_GREEN),
               TEXT_PLAIN);
  uiUpdateScreen();
}

void showBox(const char* title, const char* body) {
  msgboxDraw(MSGBOX_COMMON, kBoxShowMs, uiGetBuffer(), kBoxX, kBoxY, title, body, "", 0.0f);
  uiUpdateScreen();
}

// ---- selection and checks

int refuse(int text) {
  fileUsbUnmount();
  // A negative text refuses without a message, as for a failed mount or a wrong name prefix.
  if (text >= 0) mqueueAddText(text, COLOR_RED);
  _phase = UPDATE_IDLE;
  return MENUACT_NAVIGATE;
}

bool isPackageName(const std::string& name) { return name.size() >= 2 && name[0] == 'a' && name[1] == 'k'; }

// A file shorter than the header fails on the byte count, before any comparison.
bool isGzip(const std::string& instrumentPath) {
  unsigned char head[sizeof kGzipHeader] = {};
  return fileReadRaw(instrumentPath, head, sizeof head) == sizeof head &&
         std::equal(std::begin(head), std::end(head), std::begin(kGzipHeader));
}

// The package chosen on the mounted stick; "" when none.
std::string choosePackage() {
  // The action state covers only the file list and is reset on both outcomes. The list opens only
  // when the stick has a matching file; leaving it with LIST_ESC counts as no choice.
  uiSetState(UI_STATE_ACTION);
  const std::string name = fileCount(kUsbFolder, kExtension) > 0 ? fileGetListInDirEx(kUsbFolder, kExtension) : "";
  uiSetState(UI_STATE_NORMAL);
  return name == LIST_ESC ? "" : name;
}

// ---- unpacking

bool markerPresent() {
  struct stat st {};
  const std::string marker = platform::path(std::string(UPDATE_WORK_FOLDER) + UPDATE_MARKER);
  // lstat does not follow links, so a symbolic link in the marker's place is not accepted, nor is
  // an empty file.
  return ::lstat(marker.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

bool unpack(const std::string& package) {
  uiDrawAllObject();  // the file list goes; the screen shows behind the box
  prgsStart(kProgressSteps, 1, 1, kProgressTitle);
  progressStep();
  // Clears what an interrupted run left behind; otherwise an old marker could make a new package
  // look complete.
  removeWorkFolder("system msg 1 = %d\n\r");
  syncAll();
  sleepMs(kSettleMs);
  runLogged({"mkdir", platform::path(UPDATE_WORK_FOLDER)}, "system msg 2 = %d\n\r");
  std::string reason;
  if (!packageListingSafe(platform::path(package), reason)) {
    std::printf("Upgrade refused: %s\n\r", reason.c_str());
    return false;
  }
  const int tar = runLogged({"tar", "-xzvf", platform::path(package), "-C", platform::path(UPDATE_WORK_FOLDER) + "/"},
                            nullptr);
  progressStep();
  // Both conditions are needed: tar may succeed on an archive that has no marker.
  return tar == 0 && markerPresent();
}

// ---- install

// One file of the package over its place in /korvale, written crash-safe and
// keeping the package's permissions (programs stay executable): they are set
// on the copy before it replaces the file, so a cut never leaves a program
// that cannot run.
bool installFile(const fs::path& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  const std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  std::error_code ec;
  const fs::perms perms = fs::status(from, ec).permissions();
  if (ec) return false;
  const auto keepPermissions = [perms](const std::string& copy) {
    std::error_code denied;
    fs::permissions(copy, perms, denied);
    return !denied;
  };
  return fileWriteSafe(to, data.data(), data.size(), keepPermissions) == FILE_WRITTEN;
}

// The link is made beside its place and renamed over it: a cut never leaves
// the name missing.
bool installLink(const fs::path& from, const std::string& to) {
  std::error_code ec;
  // The target is taken as written, not resolved, so a relative link stays relative in its new
  // place.
  const fs::path target = fs::read_symlink(from, ec);
  if (ec) return false;
  const fs::path at = platform::path(to);
  const fs::path copy = at.string() + platform::kReplaceSuffix;
  // A leftover copy from an interrupted run would make create_symlink fail. An error here needs no
  // check, since the next call sets ec again.
  fs::remove(copy, ec);
  platform::writeStep("create link");
  fs::create_symlink(target, copy, ec);
  if (ec) return false;
  platform::writeStep("rename link");
  fs::rename(copy, at, ec);
  if (ec) fs::remove(copy, ec);
  return !ec;
}

// The package's korvale tree over /korvale, entry by entry; false at the first failure.
bool installTree() {
  const fs::path top = platform::path(std::string(UPDATE_WORK_FOLDER) + "/" + PACKAGE_TOP);
  std::error_code ec;
  // Folders are visited before their contents, so a file's parent folder exists by the time the
  // file is written.
  for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string to = "/korvale/" + fs::relative(it->path(), top, ec).generic_string();
    const fs::file_status st = it->symlink_status(ec);
    // Stays false for anything but a folder, link or regular file, which then ends the copy.
    bool ok = false;
    // create_directories returns false for a folder that already exists, so is_directory decides
    // that case.
    if (fs::is_directory(st)) ok = fs::create_directories(platform::path(to), ec) || fs::is_directory(platform::path(to));
    else if (fs::is_symlink(st)) ok = installLink(it->path(), to);
    else if (fs::is_regular_file(st)) ok = installFile(it->path(), to);
    if (!ok) {
      std::printf("Upgrade copy failed: %s\n\r", to.c_str());
      return false;
    }
  }
  // An iterator that cannot open the tree or advance ends the loop with ec set, and is reported
  // here as a failure.
  return !ec;
}

// Unlike refuse, this also clears the work folder, and it shows the text both in a box and in the
// message queue.
int installFailed() {
  removeWorkFolder(nullptr);
  syncAll();
  fileUsbUnmount();
  showBox(kRestartTitle, errscGetText(kTextBadPackage));
  mqueueAddText(kTextBadPackage, COLOR_RED);
  _phase = UPDATE_IDLE;
  return MENUACT_NAVIGATE;
}

// Until the instrument is switched off: keys are read and dropped.
void waitForPowerOff() {
  _phase = UPDATE_WAITING;
  while (eventPump() != EVENT_STOP) sleepMs(kWaitPollMs);
}

int install() {
  _phase = UPDATE_INSTALLING;
  _busy = true;
  const bool copied = installTree();
  // Runs before the result is looked at, so copied files are flushed on the failure path too. On
  // success the unpacked tree is deleted only after this flush.
  syncAll();
  if (!copied) return installFailed();
  progressStep();
  removeWorkFolder(nullptr);
  syncAll();
  sleepMs(kSettleMs);
  fileUsbUnmount();
  fileRemove(STATE_LAST_FILE);
  sleepMs(kSettleMs);
  syncAll();
  progressStep();
  const int fpga = updateFpga();
  // Removed whatever the result, so the same design file is not found again by a later updateFpga
  // call.
  fileRemove(UPDATE_FPGA_FILE);
  progressStep();
  syncAll();
  sleepMs(kFinalSyncMs);
  uiDrawAllObject();
  // Only a positive result is a failure. The -1 for a design file that cannot be opened leads to
  // the normal completion notice, while a result of 3 shows "FPGA update failed, error 3".
  if (fpga > 0) {
    // The program files are new but the FPGA may hold no design: say so
    // where it stays visible, behind the restart notice.
    const std::string text = std::string(kFpgaFailedText) + std::to_string(fpga);
    mqueueAddSlot(text.c_str(), COLOR_RED);
    showBox(kRestartTitle, text.c_str());
  } else {
    showBox(kRestartTitle, errscGetText(kTextComplete));
  }
  showBox(kRestartTitle, kRestartText);
  uiUpdateScreen();
  waitForPowerOff();
  return MENUACT_STAY;
}

struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

UpdatePhase updatePhase() { return UpdatePhase(_phase.load()); }
bool updateBusy() { return _busy; }

// Returns -1 when the design file cannot be opened, otherwise the result of xsvfExecute, where 0
// is success.
int updateFpga() {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(platform::path(UPDATE_FPGA_FILE).c_str(), "rb"));
  if (!file) {
    std::printf("ERROR:  Cannot open file /fpga.xsvf\r");
    return -1;
  }
  // Held until return, so it covers the whole JTAG session, including the reset wait and
  // devhalJtagEnd.
  const auto lock = devhalLock();
  devhalJtagBegin();
  std::printf("Start\r");
  DeviceJtagPort port(file.get());
  const int result = xsvfExecute(port);
  file.reset();
  if (result == 0) std::printf("Success\r");
  else std::printf("Error : %d\r", result);
  sleepMs(kFpgaResetWaitMs);
  FpgaReset(port);
  FpgaReset(port);
  std::printf("Reset\r");
  devhalJtagEnd();
  return result;
}

// Menu action; its argument is unused. The checks go from cheap to costly, and each refusal after
// the mount attempt unmounts the stick and returns the phase to idle.
int updateFirmware(int) {
  if (fileUsbPresence() == 0) return MENUACT_NAVIGATE;
  _phase = UPDATE_CHECKING;
  if (fileUsbMount() != 1) return refuse(-1);
  // Must follow the mount: before it, the path would give the capacity of the file system beneath
  // the mount point.
  if (platform::fsCapacityBytes("/mnt/usb") < UPDATE_MIN_STICK_BYTES) return refuse(kTextStickTooSmall);
  const std::string name = choosePackage();
  if (name.empty()) return refuse(kTextNoFile);
  const std::string package = std::string(kUsbFolder) + name;
  std::printf("Upgrade pFileName = %s\n\r", package.c_str());
  if (!isPackageName(name)) return refuse(-1);
  if (!isGzip(package)) return refuse(kTextBadPackage);
  _phase = UPDATE_UNPACKING;
  if (!unpack(package)) {
    // Unpacking may have stopped halfway, so the partial tree is removed before the refusal.
    removeWorkFolder(nullptr);
    devhalSetLCDNew(kLcdModeNormal);
    return refuse(kTextBadPackage);
  }
  return install();
}
