// The recovery program's screens: the main frame with its title and the
// Select and Quit buttons, the file page listing the upgrade packages on the
// internal and USB volumes under "/data", the messages, and the modal
// progress dialog that follows the upgrade engine. GUI owns the storage
// monitor and the upgrade engine threads; they reach it only through queued
// signals.
#pragma once

#include <QFont>
#include <QFrame>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "hal_kdevice.h"
#include "kv.h"
#include "upgrade.h"
#include "usbstorage.h"

class QApplication;
class QFileSystemModel;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTreeView;

// Message codes of SysUpgradeMesssage.
constexpr int kMessageNotPackage = 302;
constexpr int kMessageNoRoom = 304;
constexpr int kMessageConfirm = 305;
constexpr int kMessageDirectory = 307;

// Call before the QApplication exists: fonts are sized in points as the
// instrument's display renders them (72 dots per inch), whatever this
// machine's screen says.
void prepareDisplay();

// The frameless full-screen window behind everything.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

class GUI : public QWidget {
  Q_OBJECT

 public:
  explicit GUI(QWidget* parent = nullptr);
  ~GUI() override;

  void SetMainWindows(QApplication* app);
  void SystemFrame();
  void SysUpgradeWidget();
  void UpdateDirUSB(unsigned int);
  void SysUpgradeFileManage();
  void SysUpgradeMesssage(int code);
  bool gettmpfsMountStatus();

  // For tests and the screenshot tool.
  QFrame* mainFrame() const { return mainFrame_.get(); }
  QTreeView* fileTree() const { return fileTree_; }
  QFileSystemModel* fileModel() const { return fileModel_; }
  QProgressDialog* progressDialog() const { return progress_; }
  QPushButton* selectButton() const { return selectButton_; }
  QPushButton* quitButton() const { return quitButton_; }
  USBStoragePrivate& storageMonitor() { return storage_; }
  UpgradePrivate& upgradeEngine() { return engine_; }

 signals:
  void SigUpgradeDo();
  void SigSystemEnd();

 public slots:
  void SlotApply();
  void SlotCancel();
  void SlotUSBStorageRefresh();
  void SlotUpgradeDo();
  void SlotSysUpgradeSetProgressStatus(int value);
  void SlotSysUpgradeSetProgressString(QString Text);
  void SlotUpgradePrgressTimer();
  void SlotSystemEnd();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StopWorkers();
  bool MoveInTree(bool down);
  void ToggleExpansion();
  QString VolumeOf(const QString& directory) const;
  void EndProgram();

  USBStoragePrivate storage_;
  UpgradePrivate engine_;
  KV kv_;
  KDeviceHal hal_;
  QFont font_;

  std::unique_ptr<QFrame> mainFrame_;
  QFrame* titleFrame_ = nullptr;
  QLabel* titleLabel_ = nullptr;
  QFrame* buttonFrame_ = nullptr;
  QPushButton* selectButton_ = nullptr;
  QPushButton* quitButton_ = nullptr;

  QWidget* filePage_ = nullptr;
  QFileSystemModel* fileModel_ = nullptr;
  QTreeView* fileTree_ = nullptr;

  QProgressDialog* progress_ = nullptr;
  QTimer* progressTimer_ = nullptr;
  qint32 progressDone_ = 0, progressPosition_ = 0, progressLimit_ = 0, progressStepSeconds_ = 0;
  qint32 progressCursor_ = 0;
  bool progressShown_ = false;
  qint32 freeKiB_ = 0;
  QApplication* app_ = nullptr;
};
