/*
 * Mounts USB disks in folders under /data and takes them away again. The thread clears old
 * volumes, scans /sys/block for disks already present, then turns hot-plug messages into Attach()
 * and Remove(), which report through UpdateUSBStatus. labelByDevice_ links the two: it keeps the
 * folder name given to a device, as a removed device can no longer be asked for its label. The
 * count has a mutex because other threads may read it. A timer in the owner's thread separately
 * unmounts volumes whose disk has gone.
 */
#include "usbstorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exitflag.h"
#include "platform/fs.h"
#include "platform/hotplug.h"
#include "qpath.h"
#include "platform/volume.h"

namespace {

const char* const kDataDir = "/data";
const char* const kInternal = "Internal";
const char* const kSysBlock = "/sys/block";
const char* const kMounts = "/proc/mounts";
const char* const kLabelProgram = "/korvale/do_getLabel";
const char* const kLabelFile = "/tmp/usb_label.txt";
const char* const kLabelFlag = "/tmp/usb_flag.txt";
constexpr int kReceiveBuffer = 0x9fff;
// Also the longest time that a quiet receive keeps run() from noticing stop_.
constexpr int kReceiveTimeoutMs = 200;
constexpr int kEventSettleUs = 200;
constexpr int kSweepMs = 1500;
constexpr int kLabelBytes = 19;
// 1000 tries with 100 microseconds between them: a step that keeps failing holds the thread for at
// least 0.1 s.
constexpr int kRetries = 1000;
constexpr int kRetryPauseUs = 100;
// Major number of SCSI disks, under which USB mass storage is seen.
const char* const kScsiDiskMajor = "MAJOR=8";

std::string mappedStd(const QString& instrumentPath) { return platform::path(instrumentPath.toStdString()); }

// A path as /proc/mounts writes it: blanks, tabs, newlines and backslashes
// are octal escapes.
QString mountsField(const QString& path) {
  // "/data/MY STICK" becomes "/data/MY\040STICK", which stays in one field when a line is split at
  // blanks.
  QString out;
  for (const QChar c : path) {
    switch (c.unicode()) {
      case ' ': out += "\\040"; break;
      case '\t': out += "\\011"; break;
      case '\n': out += "\\012"; break;
      case '\\': out += "\\134"; break;
      default: out += c;
    }
  }
  return out;
}

QStringList mountsLines() {
  QFile file(mappedPath(kMounts));
  // An unreadable file gives an empty list, which callers take as nothing mounted.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

// Field 0 is the device, field 1 the mount point.
QString mountsColumn(const QString& line, int column) {
  const QStringList fields = line.split(' ');
  return fields.size() > column ? fields[column] : QString();
}

QString readText(const QString& instrumentPath, qint64 limit = -1) {
  QFile file(mappedPath(instrumentPath));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(limit < 0 ? file.readAll() : file.read(limit));
}

// The sub-folders of an instrument folder.
QStringList folderNames(const QString& instrumentPath) {
  return QDir(mappedPath(instrumentPath)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
}

QStringList volumeFolders() {
  QStringList names = folderNames(kDataDir);
  // The internal folder is no USB volume; left in the list, it would be unmounted by the start-up
  // cleaning.
  names.removeAll(kInternal);
  return names;
}

template <typename Step>
bool retry(Step step) {
  for (int attempt = 0; attempt < kRetries; ++attempt) {
    if (step()) return true;
    usleep(kRetryPauseUs);
  }
  return false;
}

// The fields of a hot-plug message: its first text is the header line
// ("add@/devices/..."), the others are KEY=VALUE.
QMap<QString, QString> ueventFields(const QByteArray& message) {
  QMap<QString, QString> fields;
  const QList<QByteArray> texts = message.split('\0');
  // Text 0 is the header line. Only the first '=' divides a text, so a value may contain more of
  // them, and the empty text after the last NUL is dropped.
  for (int i = 1; i < texts.size(); ++i) {
    const int eq = texts[i].indexOf('=');
    if (eq > 0) fields.insert(QString::fromLatin1(texts[i].left(eq)), QString::fromLatin1(texts[i].mid(eq + 1)));
  }
  return fields;
}

}  // namespace

void clearDiskInfo(usb_disk_info* info) {
  const usb_disk_info fresh;
  // The sizes are saved first because the assignment below overwrites the whole structure.
  const qint32 total = info->totalSize, used = info->usedSize, free = info->freeSize;
  *info = fresh;
  info->totalSize = total;
  info->usedSize = used;
  info->freeSize = free;
}

// The name comes from outside and ends up in paths and program arguments. "sda" and "sda1" pass;
// "../sda" and "mmcblk0p1" do not.
bool validDeviceName(const QString& name) {
  static const QRegularExpression pattern("^[a-z]{1,8}[0-9]{0,3}$");
  return pattern.match(name).hasMatch();
}

// The label becomes a folder name under /data, so it must not contain a slash or start with a dot:
// "../A:B" turns into "_._A_B". A label with nothing left after trimming gives way to the device
// name.
QString safeVolumeLabel(const QString& label, const QString& deviceName) {
  QString out = label.trimmed();
  for (QChar& c : out) {
    if (!c.isLetterOrNumber() && c != ' ' && c != '-' && c != '_' && c != '.') c = '_';
  }
  if (out.startsWith('.')) out[0] = '_';
  return out.isEmpty() ? deviceName : out;
}

USBStoragePrivate::USBStoragePrivate(QObject* parent) : QThread(parent) {
  // Needed for the structure to travel in a queued signal, from the listening thread to a receiver
  // in another one.
  qRegisterMetaType<usb_disk_info>("usb_disk_info");
  connect(&sweepTimer_, &QTimer::timeout, this, &USBStoragePrivate::SlotUSBCheckCurrentMountStatus);
}

USBStoragePrivate::~USBStoragePrivate() {
  Stop();
  // The thread uses the members, so it must have ended before they are destroyed.
  wait();
}

void USBStoragePrivate::Stop() {
  // Set before the timer is stopped, so that a start still waiting in the event queue finds it and
  // does nothing.
  stop_ = true;
  QMetaObject::invokeMethod(&sweepTimer_, "stop", Qt::AutoConnection);
}

int USBStoragePrivate::deviceCount() const {
  QMutexLocker lock(&countMutex_);
  return deviceCount_;
}

void USBStoragePrivate::ChangeDeviceCount(int by) {
  QMutexLocker lock(&countMutex_);
  // 0 means reset, not "no change". The copy in kv_ is written under the same lock, so the two
  // cannot get out of step.
  deviceCount_ = by == 0 ? 0 : deviceCount_ + by;
  kv_.SetSysInfoUSBDevice(deviceCount_);
}

// The timer belongs to the thread that owns this object; it is started there.
void USBStoragePrivate::StartSweep() {
  // stop_ is tested when the call is delivered, not when it is queued; a Stop() in between keeps
  // the timer off.
  QMetaObject::invokeMethod(
      this, [this] { if (!stop_) sweepTimer_.start(kSweepMs); }, Qt::QueuedConnection);
}

void USBStoragePrivate::run() {
  labelByDevice_.clear();
  labelsInUse_.clear();
  ChangeDeviceCount(0);
  platform::HotplugSocket socket;
  std::string error;
  // Opened before the scan, so a disk plugged in meanwhile waits in the socket and is not missed.
  const bool listening = socket.open(error);
  if (!listening) qWarning("Cannot open  (%s)", error.c_str());
  kv_.ClearSysInfoUSBDevice();
  // The sweep is started even when the socket failed and the thread is about to end.
  StartSweep();
  if (!listening) return;
  USBDeviceDeleteDir();
  USBDeviceFileList();
  QByteArray buffer(kReceiveBuffer, '\0');
  while (!stop_) {
    const int n = socket.receive(buffer.data(), std::size_t(buffer.size()), kReceiveTimeoutMs);
    if (n < 0) {
      qWarning("recvmsg(%s)", std::strerror(errno));
      // Keeps a lasting receive error from turning the loop into a busy one.
      msleep(kReceiveTimeoutMs);
      continue;
    }
    if (n == 0) continue;
    usleep(kEventSettleUs);
    HandleUevent(buffer.left(n));
  }
}

// Volumes mounted by an earlier run are dropped before coldplug mounts the
// sticks that are present.
void USBStoragePrivate::USBDeviceDeleteDir() {
  for (const QString& name : volumeFolders()) {
    const QString dir = QString(kDataDir) + "/" + name;
    platform::unmountVolume(dir.toStdString());
    // rmdir takes only empty folders, so a volume that could not be unmounted keeps its files.
    QDir().rmdir(mappedPath(dir));
  }
}

void USBStoragePrivate::USBDeviceFileList() {
  for (const QString& disk : folderNames(kSysBlock)) {
    if (!validDeviceName(disk)) continue;
    // Only the first partition is considered: for sda it is sda1. A disk without that one is tried
    // as a whole.
    const QString partition = disk + "1";
    const QString partitionFile = QString("%1/%2/%3/uevent").arg(kSysBlock, disk, partition);
    const QString diskFile = QString("%1/%2/uevent").arg(kSysBlock, disk);
    const bool hasPartition = QFileInfo::exists(mappedPath(partitionFile));
    if (!hasPartition && !QFileInfo::exists(mappedPath(diskFile))) {
      qDebug("Find (%s)", qPrintable(disk));
      continue;
    }
    const QString text = readText(hasPartition ? partitionFile : diskFile);
    const char* type = hasPartition ? "DEVTYPE=partition" : "DEVTYPE=disk";
    // A partition's text starts with its major number, as in "MAJOR=8", "MINOR=1", "DEVNAME=sda1",
    // "DEVTYPE=partition".
    if (!text.startsWith(kScsiDiskMajor) || !text.contains(type)) {
      qDebug(" Not Usb disk storage !!");
      continue;
    }
    Attach(hasPartition ? partition : disk, true);
  }
}

void USBStoragePrivate::HandleUevent(const QByteArray& message) {
  const QMap<QString, QString> fields = ueventFields(message);
  const QString type = fields.value("DEVTYPE"), name = fields.value("DEVNAME");
  if (fields.value("SUBSYSTEM") != "block" || (type != "partition" && type != "disk")) return;
  // Checked before the name is put into a path below.
  if (!validDeviceName(name)) {
    qWarning("Refused device name in a hot-plug message");
    return;
  }
  const QString action = fields.value("ACTION");
  if (action == "add") Attach(name, false);
  else if (action == "remove") Remove(name);
}

void USBStoragePrivate::Attach(const QString& deviceName, bool coldplug) {
  // A stick plugged while the start-up scan runs is found by the scan and
  // announced again: mounting it twice would list it twice.
  if (labelByDevice_.contains(deviceName)) return;
  usb_disk_info disk;
  // Counted before the label is known and taken back if it cannot be read. In that case nothing is
  // remembered for the device, and Remove() leaves the count alone.
  ChangeDeviceCount(+1);
  disk.deviceName = deviceName;
  disk.devicePath = "/dev/" + deviceName;
  if (!ReadLabel(&disk)) {
    ChangeDeviceCount(-1);
    emit UpdateUSBStatus(kDiskAttached, disk);
    return;
  }
  disk.label = USBDeviceCheckDuplicateLabel(disk.label);
  disk.mountPath += disk.label;
  labelsInUse_.insert(labelsInUse_.size() + 1, disk.label);
  // Remembered before the mount is tried, so that after a failed mount Remove() still finds the
  // folder and deletes it.
  labelByDevice_.insert(deviceName, disk.label);
  QDir().mkdir(mappedPath(disk.mountPath).trimmed());
  kv_.setUsbPath(disk.mountPath);
  // Sizes are read only from a mounted volume; a failed mount is still announced, with its status
  // saying why.
  if (tMount(&disk)) GetDiskSizeInfo(&disk);
  if (coldplug) kv_.SetSysInfoUSBDeviceCountIncrease();
  emit UpdateUSBStatus(kDiskAttached, disk);
}

void USBStoragePrivate::Remove(const QString& deviceName) {
  kv_.setUsbPath(QString());
  usb_disk_info disk;
  disk.deviceName = deviceName;
  disk.devicePath = "/dev/" + deviceName;
  // Has to run before ForgetLabel(), which drops the entry it reads.
  const bool mounted = RemovedDeviceLabel(&disk);
  // No label means that the device was not attached or its label could not be read, so there is
  // neither a folder nor a count to undo.
  if (disk.label.isEmpty()) {
    emit UpdateUSBStatus(kDiskRemoved, disk);
    return;
  }
  ChangeDeviceCount(-1);
  disk.mountPath += disk.label;
  if (mounted) {
    // A volume can be busy for a moment after the stick is pulled, hence the repeated tries.
    const bool unmounted = retry([&] { return platform::unmountVolume(disk.mountPath.toStdString()) == 0; });
    // This status lasts only if the folder cannot be deleted; otherwise kDiskDirectoryRemoved
    // replaces it.
    disk.status = unmounted ? kDiskUnmounted : kDiskUnmountFailed;
  }
  // A folder left by a failed mount goes too: it would list an empty volume.
  if (retry([&] { return QDir().rmdir(mappedPath(disk.mountPath)); })) disk.status = kDiskDirectoryRemoved;
  emit UpdateUSBStatus(kDiskRemoved, disk);
  ForgetLabel(deviceName);
}

void USBStoragePrivate::ForgetLabel(const QString& deviceName) {
  const QString label = labelByDevice_.take(deviceName);
  for (auto it = labelsInUse_.begin(); it != labelsInUse_.end(); ++it) {
    if (it.value() == label) {
      labelsInUse_.erase(it);
      // Leaving at once also keeps the loop from advancing an iterator that has been erased.
      break;
    }
  }
}

bool USBStoragePrivate::ReadLabel(usb_disk_info* info) {
  runWithExitFlag({mappedStd(kLabelProgram), mappedStd(info->devicePath)}, kLabelFlag);
  const bool ran = exitFlagSucceeded(kLabelFlag, {"Not Found Usb Disk  flag file !!", "Fail Open Usb Disk info flag file !"});
  QFile file(mappedPath(kLabelFile));
  // The exit status is tested first: after a failed run the label file may still hold the label of
  // another device.
  if (!ran || !file.open(QIODevice::ReadOnly)) {
    info->label.clear();
    info->status = kDiskLabelUnreadable;
    qWarning("Cannot read usb storage device (%s)", qPrintable(info->devicePath));
    return false;
  }
  info->label = safeVolumeLabel(QString::fromLatin1(file.read(kLabelBytes)), info->deviceName);
  return true;
}

// Mode 3: the label remembered for the device; true when it is mounted.
bool USBStoragePrivate::RemovedDeviceLabel(usb_disk_info* info) const {
  info->label = labelByDevice_.value(info->deviceName);
  const QString device = mountsField(mappedPath(info->devicePath));
  for (const QString& line : mountsLines())
    if (mountsColumn(line, 0) == device) return true;
  return false;
}

QString USBStoragePrivate::USBDeviceCheckDuplicateLabel(const QString& label) const {
  QString candidate = label;
  int n = 0;
  for (const QString& inUse : labelsInUse_) {
    // The number is put after the original label: with STICK and STICK1 in use, in that order, a
    // new STICK becomes STICK1 and then STICK2.
    if (candidate == inUse) candidate = label + QString::number(++n);
  }
  return candidate;
}

bool USBStoragePrivate::tMount(usb_disk_info* info) {
  // Tested apart from the mount so that a device without read and write access gets its own
  // status. access() takes the mapped path, while mountVolume() is given the instrument paths.
  if (access(mappedStd(info->devicePath).c_str(), R_OK | W_OK) != 0) {
    info->status = kDiskNoAccess;
    qWarning("Cannot access %s file. (%s)", qPrintable(info->devicePath), std::strerror(errno));
    return false;
  }
  const int error = platform::mountVolume(info->devicePath.toStdString(), info->mountPath.toStdString(),
                                          info->fsType.toStdString());
  if (error != 0) {
    info->status = kDiskMountFailed;
    // mountVolume() returns the error number itself, so errno is not used here.
    qWarning("Cannot mount %s  (%s)", qPrintable(info->devicePath), std::strerror(error));
    return false;
  }
  info->status = kDiskMounted;
  return true;
}

bool USBStoragePrivate::GetDiskSizeInfo(usb_disk_info* info) {
  QFile mounts(mappedPath(info->mountsFile));
  if (!mounts.open(QIODevice::ReadOnly)) {
    qWarning("Cannot open '/proc/mounts' file. (%s)", qPrintable(mounts.errorString()));
    return false;
  }
  if (!QString::fromLocal8Bit(mounts.readAll()).contains(mountsField(mappedPath(info->mountPath))))
    qDebug("Cannot read directory %s (%s)", qPrintable(info->mountPath), "not mounted");
  const std::string path = info->mountPath.toStdString();
  const long long total = static_cast<long long>(platform::fsCapacityBytes(path) / 1024);
  // A negative result counts as no free space.
  const long long free = std::max(0LL, platform::fsFreeKiB(path));
  // The fields are 32 bits wide and count KiB, so they end just below 2 TiB; 4 TiB is stored as
  // 2147483647.
  auto clamp = [](long long kib) { return qint32(std::min<long long>(kib, INT32_MAX)); };
  info->totalSize = clamp(total);
  info->freeSize = clamp(free);
  // Worked out from the unclamped values: 4 TiB with 3 TiB free gives 1 TiB used, where the
  // clamped ones would give 0.
  info->usedSize = clamp(std::max(0LL, total - free));
  return true;
}

bool USBStoragePrivate::GetUSBDiskSizeInfo(usb_disk_info* info) {
  // The mount table is set here so that a caller need not fill it in before asking for sizes.
  info->mountsFile = kMounts;
  return GetDiskSizeInfo(info);
}

// Unmounts the volumes whose device is no longer listed under /sys/block
// (a removal event that was lost).
void USBStoragePrivate::SlotUSBCheckCurrentMountStatus() {
  if (!QFileInfo::exists(mappedPath(kMounts))) return;
  const QStringList lines = mountsLines();
  const QStringList volumes = volumeFolders(), devices = folderNames(kSysBlock);
  for (const QString& volume : volumes) {
    const QString dir = QString(kDataDir) + "/" + volume;
    const QString field = mountsField(mappedPath(dir));
    for (const QString& line : lines) {
      if (mountsColumn(line, 1) != field) continue;
      // "/dev/sda1" gives "sda1", which starts with the disk name "sda", so a partition counts as
      // present while its disk is listed.
      const QString device = mountsColumn(line, 0).section('/', -1);
      const bool present = std::any_of(devices.begin(), devices.end(),
                                       [&](const QString& disk) { return device.startsWith(disk); });
      // Only the mount goes. This runs in the timer's thread, so the label maps, which the
      // listening thread uses without a lock, are left alone.
      if (!present) platform::unmountVolume(dir.toStdString());
    }
  }
}
