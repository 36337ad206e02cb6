/*
 * Carries out an upgrade on a thread that polls start_ and hands each request to RunAttempt(),
 * which runs the steps in a fixed order. The steps pass data on through files in the RAM file
 * system and through kv_, which holds the package path and the kernel, FPGA and application flags.
 * Checkpoint() stands before the changing steps and can end the attempt by throwing PowerCut.
 * Other failures go through Fail(), which shows a text and clears start_. A failed attempt also
 * ends the thread.
 */
#include "upgrade.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include "exitflag.h"
#include "package.h"
#include "pause.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/powercut.h"
#include "platform/replacefile.h"
#include "platform/shell.h"
#include "qpath.h"

namespace {

const char* const kTmpfs = "/mnt/tmpfs";
const char* const kUpgradeRoot = "/mnt/tmpfs/MakeUpgrade";
const char* const kStatusFile = "/tmp/upgrade_flag";
const char* const kKernelImage = "/mnt/tmpfs/kernel_image";
const char* const kKernelPartition = "/dev/mtd1";
const char* const kFwFlag = "/system/fw_flag";
const char* const kNanddumpMarker = "/korvale/nanddump";
constexpr int kMtdCount = 7;
// Compared with <=, so at least 5000 KiB must be free.
constexpr long long kMinFreeKiB = 4999;
// Length of an ending such as "_ZT425C", cut from a kernel file name before it is compared with
// the running release.
constexpr int kKernelSuffix = 7;
// Results of CommHalGetNandType(), which gives 0 for a chip it cannot read or does not know.
constexpr int kNand256 = 320, kNand1G = 321;
constexpr unsigned kCheckDoneDelayMs = 1000, kFinishDelayMs = 3000;

// Expected partition sizes in bytes, indexed by FlashClass, so rows and enum values must keep the
// same order. The first row adds up to 256 MiB, the second and third to 1 GiB each. The first two
// differ only in the last partition.
const long long kOlmFlashInfo[4][kMtdCount] = {
    {0x80000, 0x480000, 0x280000, 0x300000, 0xF00000, 0x6400000, 0x8280000},
    {0x80000, 0x480000, 0x280000, 0x300000, 0xF00000, 0x6400000, 0x38280000},
    {0x80000, 0xA00000, 0x280000, 0x3200000, 0x3200000, 0x17200000, 0x21D00000},
    {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
};

const char* const kTextUpdating =
    QT_TRANSLATE_NOOP("UpgradePrivate", "Updating the firmware. Do not turn off the instrument \nuntil the update is complete.");
const char* const kTextWrongModel =
    "You have selected an incorrect model for the firmware. Check the model number and try again. ";
const char* const kTextUnsuitable =
    "This version of firmware cannot be installed. \nTry to install the correct version again.";
const char* const kTextFpga =
    "Updating the FPGA Firmware. Do not remove the USB memory \nfrom the instrument until the update is completed.";
const char* const kTextApp =
    "Updating the firmware. Do not remove the USB memory from the \ninstrument until the update is completed.";
// Texts of failures that leave the dialog otherwise waiting for ever.
const char* const kTextCopyFailed = "The firmware file could not be copied. Check the USB memory and try again.";
const char* const kTextBadPackage = "The firmware file is damaged and cannot be installed.";
const char* const kTextKernelFailed = "The kernel could not be written. The update has failed.";
const char* const kTextFpgaFailed = "The FPGA could not be programmed. The update has failed.";
const char* const kTextAppFailed = "The application could not be installed. The update has failed.";

std::string S(const QString& instrumentPath) { return platform::path(instrumentPath.toStdString()); }

}  // namespace

UpgradePrivate::UpgradePrivate(QObject* parent) : QThread(parent) {}

void UpgradePrivate::Checkpoint(const QString& step) {
  // The exception is caught in RunAttempt(), so steps with a checkpoint must run inside it. The
  // hook comes before writeStep(), so a step that is cut is not recorded.
  if (hook_ && !hook_(step)) throw PowerCut{};
  platform::writeStep(step.toUtf8().constData());
}

void UpgradePrivate::SyncTwice() {
  platform::run({"sync"});
  platform::run({"sync"});
}

// The result is false in every case, so a caller can show the text and leave in one statement.
// Unmounting is asked for when the model or the package does not suit the instrument, not when a
// later step fails.
bool UpgradePrivate::Fail(const QString& text, bool unmount) {
  SyncTwice();
  if (unmount) platform::run({"umount", platform::path(kTmpfs)});
  start_ = 0;
  emit SigUpgradeProgressText(tr(text.toUtf8().constData()));
  return false;
}

// Runs the program, records its exit status in the status file and reads it
// back as the instrument's shell clauses do.
int UpgradePrivate::ShellStep(const QString& step, const std::vector<std::string>& argv) {
  Checkpoint(step);
  runWithExitFlag(argv, kStatusFile);
  // Any failure becomes 1, whatever status the program gave; diff's "different" and "trouble" look
  // the same to the caller.
  return SystemUpgradeCheckSuccess() ? 0 : 1;
}

bool UpgradePrivate::SystemUpgradeCheckSuccess() {
  return exitFlagSucceeded(kStatusFile, {"Not Found update Flag file !!", "Fail Open update Flag file !"});
}

int UpgradePrivate::SystemUpgradeCheckFile() {
  QString dir, name;
  kv_.GetUpgradeProcessFilePath(&dir);
  kv_.GetUpgradeProcessFileString(&name);
  // The file is examined where the user picked it, before anything is copied. The results 301 and
  // 302 have the same numbers as two progress codes, so they must not be sent to the progress bar.
  return packageIsPackage(mappedPath(dir + "/" + name)) ? kCheckIsPackage : kCheckNotPackage;
}

int UpgradePrivate::CommHalGetNandType() {
  QFile f(mappedPath("/proc/nand/nand_chip_id"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  bool ok = false;
  // The first line is read as hexadecimal, with or without "0x": "DA" gives 0xDA and so kNand256.
  const uint id = QString::fromLatin1(f.readLine()).trimmed().toUInt(&ok, 16);
  if (!ok) return 0;
  return id == 0xDA ? kNand256 : id == 0xD3 ? kNand1G : 0;
}

UpgradePrivate::FlashClass UpgradePrivate::GetFlashSystemModelInfo() {
  const int model = hal_.GetEEPromStoredModelData();
  // These models come with either flash size, so the chip decides. An unreadable chip counts as
  // 256 MByte here; the partition sizes must still match that row before the upgrade goes on.
  if (model == 102 || model == 103 || model == 106)
    return CommHalGetNandType() == kNand1G ? FlashClass::k1GByte : FlashClass::k256MByte;
  if (model == 201 || model == 202) return FlashClass::kWide;
  return FlashClass::kUnknown;
}

bool UpgradePrivate::GetCpuBoardFlashPatitionInfo(long long* sizes, int count) {
  QFile f(mappedPath("/proc/mtd"));
  if (!f.exists()) return false;
  if (!f.open(QIODevice::ReadOnly)) {
    std::fill(sizes, sizes + count, 0);
    return false;
  }
  // The first line of /proc/mtd holds the column titles.
  f.readLine();
  for (int i = 0; i < count && !f.atEnd(); ++i) {
    const QStringList fields = QString::fromLatin1(f.readLine()).split(' ', Qt::SkipEmptyParts);
    // A line such as "mtd0: 00080000 00020000" has the size in field 1, in hexadecimal: 0x80000.
    // If the file has fewer lines than count, the remaining entries keep what the caller put
    // there.
    sizes[i] = fields.size() > 1 ? fields[1].toLongLong(nullptr, 16) : 0;
    qDebug("mtd%d : 0x%llX", i, sizes[i]);
  }
  return true;
}

bool UpgradePrivate::CheckValidSystemModelAndFlash(FlashClass* flash) {
  *flash = GetFlashSystemModelInfo();
  // Zeroed so that a partition missing from /proc/mtd fails the comparison.
  long long sizes[kMtdCount] = {};
  if (!GetCpuBoardFlashPatitionInfo(sizes, kMtdCount)) return false;
  const long long* want = kOlmFlashInfo[int(*flash)];
  for (int i = 0; i < kMtdCount; ++i) {
    if (want[i] != sizes[i]) {
      qDebug("Fail Info : 0x%llX 0x%llX", want[i], sizes[i]);
      return false;
    }
  }
  return true;
}

bool UpgradePrivate::SystemUpgradeCopyUpgradeFile() {
  emit SigUpgradeProgressPos(kProgressCopyStart);
  QString dir, name;
  kv_.GetUpgradeProcessFilePath(&dir);
  kv_.GetUpgradeProcessFileString(&name);
  // "--" ends the options, so no path after it can be taken for one.
  if (ShellStep("copy package", {"cp", "-adp", "--", S(dir + "/" + name), S(kTmpfs)}) != 0) return false;
  // The two following steps fetch this path from kv_ and so work on the copy.
  kv_.SetUpgradeProcessFullFilePath(QString(kTmpfs) + "/" + name);
  emit SigUpgradeProgressPos(kProgressCopyDone);
  return true;
}

bool UpgradePrivate::SystemUpgradeFixedFile() {
  emit SigUpgradeProgressPos(kProgressFixStart);
  QString full;
  kv_.GetUpgradeProcessFullFilePath(&full);
  Checkpoint("restore header");
  // Only the copy in the RAM file system is changed; the user's file keeps its marker and can be
  // picked again.
  if (!packageRestoreHeader(mappedPath(full))) return false;
  emit SigUpgradeProgressPos(kProgressFixDone);
  return true;
}

bool UpgradePrivate::SystemUpgradeUncompresssFile() {
  emit SigUpgradeProgressPos(kProgressUnpackStart);
  QString full;
  kv_.GetUpgradeProcessFullFilePath(&full);
  // The check must come before tar, which writes while it reads; a refused package thus leaves no
  // unpacked files.
  const std::string refused = packageCheckArchive(S(full));
  if (!refused.empty()) {
    qWarning("Refused package: %s", refused.c_str());
    return false;
  }
  if (ShellStep("unpack package", {"tar", "-zxf", S(full), "-C", S(kTmpfs)}) != 0) return false;
  emit SigUpgradeProgressPos(kProgressUnpackDone);
  return true;
}

// Looks at the unpacked tree, so it has to follow the unpacking. A 1 GByte instrument needs a
// marker file in the package, a wide one its own kernel folder, and a 256 MByte one accepts any
// package.
bool UpgradePrivate::CheckPackageSuitsDevice(FlashClass flash) {
  if (flash == FlashClass::k1GByte)
    return QFile::exists(mappedPath(QString(kUpgradeRoot) + "/script/system_folder/ZT424C_1GBYTE_OK"));
  if (flash == FlashClass::kWide) return QDir(mappedPath(QString(kUpgradeRoot) + "/kernel_ZT425C")).exists();
  return true;
}

// Without a readable flag file the flags in kv_ stay as they were.
void UpgradePrivate::SystemUpgradeSetInfo() {
  QFile f(mappedPath(QString(kUpgradeRoot) + "/flag/UpgradeFlag.sh"));
  if (!f.exists()) {
    qWarning("Not Found Upgrade Flag file !!");
    return;
  }
  if (!f.open(QIODevice::ReadOnly)) {
    qWarning("Fail Open Upgrade Flag file !");
    return;
  }
  QTextStream in(&f);
  const std::pair<int, const char*> keys[] = {
      {kFlagKernel, "KERNEL_UPGRADE=yes"}, {kFlagFpga, "FPGA_UPGRADE=yes"}, {kFlagApp, "APP_UPGRADE=yes"}};
  for (const auto& k : keys) {
    // Each lookup starts at the top, so the lines may stand in any order in the file.
    in.seek(0);
    kv_.SetUpgradeFlag(k.first, packageFlagLookup(k.second, in));
  }
}

bool UpgradePrivate::WideModel() const {
  const int model = kv_.GetSysInfoSystemModel();
  return model == 201 || model == 202;
}

bool UpgradePrivate::KernelPartitionMatches(const QString& packageKernel) {
  const QString image = mappedPath(kKernelImage);
  Checkpoint("read kernel partition");
  if (QFile::exists(mappedPath(kNanddumpMarker))) {
    // Qt's permission bits use one hexadecimal digit each for owner, user, group and others; 7 is
    // read, write and execute.
    QFile::setPermissions(mappedPath(kNanddumpMarker), QFileDevice::Permissions(0x7777));
    platform::run({"nanddump", "-b", "-o", S(kKernelPartition), "--file=" + image.toStdString()});
  } else {
    // QFile::copy() does not overwrite, so an image from an earlier call would be compared
    // instead.
    QFile::remove(image);
    QFile::copy(mappedPath(kKernelPartition), image);
  }
  // The partition is larger than the kernel. The image is cut to the kernel's length so that diff
  // does not compare what follows it: a dump of 0x480000 bytes and a kernel of 0x300000 leave
  // 0x300000 to compare.
  const qint64 size = QFileInfo(mappedPath(packageKernel)).size();
  QFile cut(image);
  if (!cut.open(QIODevice::ReadWrite) || !cut.resize(size)) return false;
  cut.close();
  return ShellStep("compare kernel", {"diff", "-urNq", S(packageKernel), image.toStdString()}) == 0;
}

// Returns 0 when the kernel is in place, 1 for a failure worth another try and 2 when the
// package's kernel folder is unusable. SystemUpgradeProgress() repeats the call only on 1.
int UpgradePrivate::SystemUpgradeKernel() {
  QFile release(mappedPath("/proc/sys/kernel/osrelease"));
  release.open(QIODevice::ReadOnly);
  // With release 3.2.0 this is "kernel_olm_3.2.0". A file "kernel_olm_3.2.0_ZT425C" loses its last
  // 7 characters below and then matches.
  const QString expected = "kernel_olm_" + QString::fromLatin1(release.readLine()).simplified();
  const QString dir = QString(kUpgradeRoot) + (WideModel() ? "/kernel_ZT425C/" : "/kernel/");
  const QStringList files = QDir(mappedPath(dir)).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
  if (files.isEmpty()) {
    qWarning("%d, Fail Kernel Upgrade!!!", __LINE__);
    return 2;
  }
  const QString name = files.first();
  const QString kernel = dir + name;
  kv_.SetUpgradeKernelFileString(kernel);
  const int suffix = name.contains("ZT425C") || name.contains("ZT426C") ? kKernelSuffix : 0;
  // The name alone is not enough: the running kernel says nothing about what the partition holds
  // now, for example after a broken write. When the names differ, the slow read of the partition
  // is left out.
  if (expected == name.left(name.size() - suffix) && KernelPartitionMatches(kernel)) {
    qWarning("Already Kernel Upgrade!!!");
    return 0;
  }
  // With several files there is no telling which one to write, so the call gives up before the
  // erase.
  if (files.size() > 1) {
    qWarning("%d, Fail Kernel Upgrade!!!", __LINE__);
    return 2;
  }
  // NAND flash must be erased before it is written. From here until the write ends the partition
  // holds no complete kernel.
  if (ShellStep("erase kernel", {"flash_eraseall", S(kKernelPartition)}) != 0) return 1;
  if (ShellStep("write kernel", {"nandwrite", "-p", "-f", S(kKernelPartition), S(kernel)}) != 0) return 1;
  platform::run({"sync"});
  // Reads the partition back; a mismatch gives 1, and the next try erases and writes again.
  return KernelPartitionMatches(kernel) ? 0 : 1;
}

bool UpgradePrivate::SystemUpgradeFPGA() {
  const bool wide = WideModel();
  QFile versionFile(mappedPath(QString(kUpgradeRoot) +
                      (wide ? "/fpga_ZT425C/fpga_version_ZT425C.txt" : "/fpga/fpga_version.txt")));
  // Used when the version file cannot be opened, so that the FPGA is programmed unless it reports
  // this very text.
  QString version = "99999";
  if (versionFile.open(QIODevice::ReadOnly)) version = QString::fromLatin1(versionFile.readLine()).simplified();
  if (version == kv_.GetSysInfoFPGAVer().simplified()) return true;
  emit SigUpgradeProgressText(tr(kTextFpga));
  const QString file = QString(kUpgradeRoot) + (wide ? "/fpga_ZT425C/olm_ZT425C.xsvf" : "/fpga/olm.xsvf");
  Checkpoint("program FPGA");
  return hal_.FpgaUpdate(file.toLocal8Bit().constData()) == 0;
}

bool UpgradePrivate::WriteFwFlag(bool fw1Ok, bool fw2Ok) {
  Checkpoint(QString("fw_flag %1 %2").arg(fw1Ok).arg(fw2Ok));
  // For (false, true) the file reads "FW_1=NO" and "FW_2=OK", a line each.
  const QByteArray text = QByteArray("FW_1=") + (fw1Ok ? "OK" : "NO") + "\nFW_2=" + (fw2Ok ? "OK" : "NO") + "\n";
  return replaceFileAtomically(mappedPath(kFwFlag), text);
}

// Writes one application copy whole while the flag file marks it NO and the
// other OK, then marks both OK.
bool UpgradePrivate::InstallCopy(int copy, const QString& tree) {
  const QString target = QString("/korvale/FW_%1").arg(copy);
  const QString links = QString("%1/korvale/FileLink_%2/FileLink.tar.gz").arg(kUpgradeRoot).arg(copy);
  // For copy 1 this writes FW_1=NO and FW_2=OK. If a later step fails, the mark stays, and the
  // next upgrade starts with the damaged copy.
  if (!WriteFwFlag(copy != 1, copy != 2)) return false;
  // The NO mark should reach the storage before the copy begins to change.
  SyncTwice();
  if (ShellStep(QString("unpack links %1").arg(copy),
                {"tar", "-zxf", S(links), "-C", S(target + "/LinkFile")}) != 0)
    return false;
  // The ending "/." copies what is in the folder, hidden files included, and not the folder
  // itself.
  if (ShellStep(QString("copy app %1").arg(copy), {"cp", "-adp", "--", S(tree + "/."), S(target)}) != 0)
    return false;
  // The files go out before the OK mark; otherwise a power loss could leave a copy marked OK with
  // data missing.
  SyncTwice();
  return WriteFwFlag(true, true);
}

bool UpgradePrivate::SystemUpgradeApp() {
  // The event log is given up only when space is short. The same limit is tested again below, and
  // then it ends the step.
  if (platform::fsFreeKiB("/korvale") <= kMinFreeKiB) {
    Checkpoint("delete event log");
    platform::removeFile(S("/korvale/Log.csv"));
    SyncTwice();
  }
  Checkpoint("make copy folders");
  for (const char* d : {"/korvale/FW_1/LinkFile", "/korvale/FW_2/LinkFile"}) QDir().mkpath(mappedPath(d));
  emit SigUpgradeProgressText(tr(kTextApp));
  if (platform::fsFreeKiB("/korvale") <= kMinFreeKiB) return false;
  const QString korvale = QString(kUpgradeRoot) + "/korvale";
  // Both link archives are checked before either copy is touched, so a bad second archive cannot
  // stop the work halfway.
  for (int copy : {1, 2}) {
    const std::string refused =
        packageCheckArchive(S(QString("%1/FileLink_%2/FileLink.tar.gz").arg(korvale).arg(copy)));
    if (!refused.empty()) {
      qWarning("Refused link archive %d: %s", copy, refused.c_str());
      return false;
    }
  }
  std::vector<std::string> scripts = {"cp", "-adp", "--"};
  for (const QString& f : QDir(mappedPath(korvale)).entryList({"*.sh"}, QDir::Files)) scripts.push_back(S(korvale + "/" + f));
  scripts.push_back(S("/korvale/"));
  // Three fixed words and the destination make 4; more means that at least one script was found.
  // Without one, cp would fail for want of a source.
  if (scripts.size() > 4 && ShellStep("copy scripts", scripts) != 0) return false;
  // The copy the flag file does not vouch for is written first, so the one
  // marked OK stays whole throughout.
  QFile flag(mappedPath(kFwFlag));
  const QByteArray marks = flag.open(QIODevice::ReadOnly) ? flag.readAll() : QByteArray();
  // Copy 2 goes first only when copy 1 alone is marked OK. With both marked, neither marked or no
  // flag file, copy 1 goes first.
  const bool fw2First = marks.contains("FW_1=OK") && !marks.contains("FW_2=OK");
  const int first = fw2First ? 2 : 1;
  // 3 - first names the other copy: 2 for 1, and 1 for 2. If the first install fails, the other
  // copy is left alone.
  return InstallCopy(first, korvale + "/app") && InstallCopy(3 - first, korvale + "/app");
}

// Runs whatever the three flags say. The script's exit status is not looked at, so it does not
// affect the result of the upgrade.
void UpgradePrivate::SystemUpgradeScript() {
  const QString script = QString(kUpgradeRoot) + "/script/system_script.sh";
  QFile::setPermissions(mappedPath(script), QFileDevice::Permissions(0x7777));
  Checkpoint("package script");
  platform::run({"/bin/sh", S(script)});
  SyncTwice();
}

bool UpgradePrivate::SystemUpgradeProgress() {
  if (kv_.GetUpgradeFlag(kFlagKernel) == kUpgradeYes) {
    int result = 1;
    // Up to 10 calls, ending early on success (0) or on a package that no retry can help (2).
    for (int call = 0; call < kKernelAttempts && result == 1; ++call) result = SystemUpgradeKernel();
    if (result != 0) return Fail(kTextKernelFailed, false);
  }
  // The progress codes are sent for skipped parts too, so the bar moves on in either case.
  emit SigUpgradeProgressPos(kProgressKernelDone);
  if (kv_.GetUpgradeFlag(kFlagFpga) == kUpgradeYes && !SystemUpgradeFPGA()) return Fail(kTextFpgaFailed, false);
  emit SigUpgradeProgressPos(kProgressFpgaDone);
  emit SigUpgradeProgressPos(kProgressAppStart);
  if (kv_.GetUpgradeFlag(kFlagApp) == kUpgradeYes && !SystemUpgradeApp()) return Fail(kTextAppFailed, false);
  SystemUpgradeScript();
  emit SigUpgradeProgressPos(kProgressAppDone);
  return true;
}

void UpgradePrivate::SystemUpgradeFileDelete() {
  emit SigUpgradeProgressPos(kProgressCleanStart);
  Checkpoint("clean up");
  // run.sh has to be saved before the loop below empties the RAM file system.
  if (QFile::exists(mappedPath("/mnt/tmpfs/run.sh"))) {
    platform::run({"cp", "-adp", "--", S("/mnt/tmpfs/run.sh"), S("/korvale/")});
    QFile::setPermissions(mappedPath("/korvale/run.sh"), QFileDevice::Permissions(0x7777));
  }
  QDir tmpfs(mappedPath(kTmpfs));
  for (const QFileInfo& e : tmpfs.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
    // isDir() follows links. Without the second test, a link to a folder would have the contents
    // of its target deleted.
    if (e.isDir() && !e.isSymLink()) QDir(e.filePath()).removeRecursively();
    else QFile::remove(e.filePath());
  }
  for (const char* f : {"/korvale/Last.sta", "/system/Last.sta", "/system/system_info.sta", "/system/LastNoOverlay.sta"})
    platform::removeFile(S(f));
  QDir system(mappedPath("/system"));
  for (const QString& f : system.entryList({"*.qm"}, QDir::Files)) platform::removeFile(system.filePath(f).toStdString());
  EventLogMaintenance();
  emit SigUpgradeProgressPos(kProgressComplete);
  recoveryPause(kFinishDelayMs);
  emit SigCloseMessageProgress();
}

void UpgradePrivate::EventLogMaintenance() {
  log_.ClearGarbageChars();
  log_.Load();
}

bool UpgradePrivate::RunAttempt() {
  try {
    emit SigUpgradeProgressText(tr(kTextUpdating));
    FlashClass flash = FlashClass::kUnknown;
    // The class is tested as well as the sizes, so an unknown model cannot pass on its table row.
    if (!CheckValidSystemModelAndFlash(&flash) || flash == FlashClass::kUnknown) return Fail(kTextWrongModel, true);
    if (!SystemUpgradeCopyUpgradeFile()) return Fail(kTextCopyFailed, false);
    // The order matters: neither the archive check nor tar can read the package until its header
    // is back.
    if (!SystemUpgradeFixedFile() || !SystemUpgradeUncompresssFile()) return Fail(kTextBadPackage, false);
    if (!CheckPackageSuitsDevice(flash)) {
      Fail(kTextUnsuitable, true);
      emit SigCloseMessageProgress();
      recoveryPause(kCheckDoneDelayMs);
      return false;
    }
    SystemUpgradeSetInfo();
    // The failing part has already shown its own text through Fail().
    if (!SystemUpgradeProgress()) return false;
    SystemUpgradeFileDelete();
    SyncTwice();
    // SystemUpgradeFileDelete() has already waited and asked for the dialog to close, so a success
    // takes two waits of 3000 ms and sends the close signal twice.
    recoveryPause(kFinishDelayMs);
    emit SigCloseMessageProgress();
    start_ = 0;
    return true;
  } catch (const PowerCut&) {
    // Fail() is passed over on purpose: no sync, no unmount and no text, just as after a real
    // power loss.
    return false;
  }
}

void UpgradePrivate::run() {
  EventLogMaintenance();
  // The start word is 0 from construction; clearing it here would drop a
  // request the GUI made while the log upkeep ran.
  while (!stop_) {
    msleep(100);
    // stop_ is looked at between attempts; a running one is carried to its end.
    while (start_ == 1 && !stop_) {
      if (!RunAttempt()) {
        start_ = 0;
        emit SigCloseMessageProgress();
        // Leaving run() ends the thread, so another request is served only after the thread has
        // been started again.
        return;
      }
    }
  }
}
