// USBStoragePrivate: the thread that makes USB sticks appear as volumes under
// "/data", next to "/data/Internal". It listens to the kernel's hot-plug
// events, reads a new volume's label with the label program, mounts it at
// "/data/" + label, unmounts and removes the folder when the stick is pulled,
// sweeps away mounts whose device has gone, and announces every change.
//
// Threads: run() receives and handles the hot-plug events; the sweep timer
// and GetUSBDiskSizeInfo belong to the thread that owns the object (the GUI
// thread). The two share only the file system and the locked device count.
#pragma once

#include <QMap>
#include <QMetaType>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "kv.h"

// Outcomes written into a disk record, and the modes of a label request.
enum e_t_disk_error {
  kDiskNone = 0,
  kDiskAttached = 2,
  kDiskRemoved = 3,
  kDiskMountFailed = 4,
  kDiskMounted = 5,
  kDiskUnmountFailed = 6,
  kDiskUnmounted = 7,
  kDiskLabelUnreadable = 8,
  kDiskNoAccess = 10,
  kDiskDirectoryRemoved = 11,
};

// One disk. Paths are instrument paths.
struct usb_disk_info {
  QString deviceName = "DEV";
  QString fsType = "vfat";
  QString mountPath = "/data/";
  QString devicePath = "/dev/";
  QString label;
  QString mountsFile = "/proc/mounts";
  qint32 deviceCount = 0;
  qint32 reserved = 0;
  qint32 totalSize = 0;  // KiB
  qint32 usedSize = 0;
  qint32 freeSize = 0;
  qint32 status = kDiskNone;
};
Q_DECLARE_METATYPE(usb_disk_info)

// Back to the defaults; the size figures are kept.
void clearDiskInfo(usb_disk_info* info);

// The label as one harmless folder name: characters outside letters, digits,
// blank, '-', '_' and '.' become '_', as does a leading '.', and an empty
// label becomes the device name.
QString safeVolumeLabel(const QString& label, const QString& deviceName);
// A kernel device name the monitor accepts ("sda", "sdb1", ...).
bool validDeviceName(const QString& name);

class USBStoragePrivate : public QThread {
  Q_OBJECT

 public:
  explicit USBStoragePrivate(QObject* parent = nullptr);
  ~USBStoragePrivate() override;

  // Total, used and free KiB of the volume whose mount path is set; false
  // when "/proc/mounts" cannot be opened.
  bool GetUSBDiskSizeInfo(usb_disk_info* info);
  bool GetDiskSizeInfo(usb_disk_info* info);
  // Handles one hot-plug message as received (NUL-separated texts).
  void HandleUevent(const QByteArray& message);
  // Ends run() at its next receive timeout and stops the sweep.
  void Stop();
  int deviceCount() const;

 signals:
  // 2 after an attach was handled, 3 after a removal; the record is a copy.
  void UpdateUSBStatus(qint32 status, usb_disk_info info);

 public slots:
  void SlotUSBCheckCurrentMountStatus();

 protected:
  void run() override;

 private:
  void StartSweep();
  void USBDeviceDeleteDir();
  void USBDeviceFileList();
  void Attach(const QString& deviceName, bool coldplug);
  void Remove(const QString& deviceName);
  bool ReadLabel(usb_disk_info* info);
  bool RemovedDeviceLabel(usb_disk_info* info) const;
  QString USBDeviceCheckDuplicateLabel(const QString& label) const;
  bool tMount(usb_disk_info* info);
  void ForgetLabel(const QString& deviceName);
  void ChangeDeviceCount(int by);

  KV kv_;
  QMap<QString, QString> labelByDevice_;
  QMap<int, QString> labelsInUse_;
  mutable QMutex countMutex_;
  int deviceCount_ = 0;
  QTimer sweepTimer_;
  std::atomic<bool> stop_{false};
};
