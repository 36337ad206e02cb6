// UpgradePrivate: the engine thread that installs an upgrade package chosen
// in the GUI: model and flash checks, copy to the RAM file system, header
// restore and unpack, suitability checks, then kernel, FPGA, the two
// application copies and the package's script, with progress codes and
// texts for the GUI. Every outside program runs with an argument list; its
// exit status goes through "/tmp/upgrade_flag".
#pragma once

#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

#include "eventlog.h"
#include "hal_kdevice.h"
#include "kv.h"

// Progress codes for the GUI's bar.
enum UpgradeProgress {
  kProgressCopyStart = 201,
  kProgressCopyDone = 202,
  kProgressFixStart = 301,
  kProgressFixDone = 302,
  kProgressUnpackStart = 401,
  kProgressUnpackDone = 402,
  kProgressAppStart = 501,
  kProgressAppDone = 502,
  kProgressCleanStart = 601,
  kProgressComplete = 602,
  kProgressKernelDone = 701,
  kProgressFpgaDone = 702,
};
constexpr int kCheckIsPackage = 301;
constexpr int kCheckNotPackage = 302;
constexpr int kKernelAttempts = 10;

class UpgradePrivate : public QThread {
  Q_OBJECT

 public:
  explicit UpgradePrivate(QObject* parent = nullptr);

  void SystemUpgradeDo(int start) { start_ = start; }
  int SystemUpgradeCheckFile();
  // One attempt, on the calling thread; true when the package installed.
  bool RunAttempt();
  // Tests: called before every step that changes a file or the flash, with
  // the step's name; returning false cuts the power there (the attempt stops
  // at once and leaves everything as it is).
  void SetStepHook(std::function<bool(const QString&)> hook) { hook_ = std::move(hook); }
  // Ends the polling loop of run().
  void Stop() { stop_ = true; }
  // Event-log upkeep: strip, load, trim, save.
  void EventLogMaintenance();

 signals:
  void SigUpgradeProgressText(QString text);
  void SigUpgradeProgressPos(int code);
  void SigCloseMessageProgress();

 protected:
  void run() override;

 private:
  struct PowerCut {};
  enum class FlashClass { k256MByte = 0, k1GByte = 1, kWide = 2, kUnknown = 3 };

  void Checkpoint(const QString& step);
  bool Fail(const QString& text, bool unmount);
  int ShellStep(const QString& step, const std::vector<std::string>& argv);
  bool SystemUpgradeCheckSuccess();
  void SyncTwice();
  FlashClass GetFlashSystemModelInfo();
  int CommHalGetNandType();
  bool GetCpuBoardFlashPatitionInfo(long long* sizes, int count);
  bool CheckValidSystemModelAndFlash(FlashClass* flash);
  bool SystemUpgradeCopyUpgradeFile();
  bool SystemUpgradeFixedFile();
  bool SystemUpgradeUncompresssFile();
  bool CheckPackageSuitsDevice(FlashClass flash);
  void SystemUpgradeSetInfo();
  bool SystemUpgradeProgress();
  int SystemUpgradeKernel();
  bool KernelPartitionMatches(const QString& packageKernel);
  bool SystemUpgradeFPGA();
  bool SystemUpgradeApp();
  bool InstallCopy(int copy, const QString& tree);
  bool WriteFwFlag(bool fw1Ok, bool fw2Ok);
  void SystemUpgradeScript();
  void SystemUpgradeFileDelete();
  bool WideModel() const;

  KV kv_;
  KDeviceHal hal_;
  EventLog log_;
  std::atomic<int> start_{0};
  std::atomic<bool> stop_{false};
  std::function<bool(const QString&)> hook_;
};
