// KV: the process-wide information store of the recovery program. Every
// instance reads and writes the same records, guarded by one mutex; getters
// hand out copies, never pointers into the records.
#pragma once

#include <QFileInfo>
#include <QObject>
#include <QString>

// Upgrade flag and process flag values.
constexpr int kUpgradeYes = 250;
constexpr int kUpgradeNo = 251;
// Upgrade flag numbers.
constexpr int kFlagLogo = 221;
constexpr int kFlagKernel = 222;
constexpr int kFlagFpga = 223;
constexpr int kFlagApp = 224;

// Plain integer fields of the system record: GetSysInfoX() and SetSysInfoX(int).
#define KV_INT_FIELDS(X)                                                                              \
  X(MemInfo) X(Language) X(PowerOnMode) X(AppInterface) X(DisplayMode) X(SleepTime) X(BackLight)       \
  X(LcdBrightness) X(SoundStatus) X(SoundVol) X(LanUsbCommMode) X(UartCommMode) X(TimeFormat)          \
  X(Timezone) X(LanDhcpMode) X(LanActionFlag) X(SubFrameWidget) X(SubSubFrameWidget) X(OpticalDevice) \
  X(EthernetId)
// Short texts of the system record (20 bytes each; the firmware version 40).
#define KV_TEXT_FIELDS(X) X(MainVer) X(BootVer) X(KernelVer) X(FPGAVer) X(KeyPadVer) X(RFVer) X(FWVer)

class KV : public QObject {
 public:
  explicit KV(QObject* parent = nullptr) : QObject(parent) {}

#define KV_DECLARE_INT(name) \
  int GetSysInfo##name() const; \
  void SetSysInfo##name(int v);
  KV_INT_FIELDS(KV_DECLARE_INT)
#undef KV_DECLARE_INT
#define KV_DECLARE_TEXT(name) \
  QString GetSysInfo##name() const; \
  void SetSysInfo##name(const char* text);
  KV_TEXT_FIELDS(KV_DECLARE_TEXT)
#undef KV_DECLARE_TEXT
  QString GetSysInfoSystemSerial() const;
  float GetSysInfoMainTemp() const;
  void SetSysInfoMainTemp(float t);
  float GetSysInfoRFTemp() const;
  void SetSysInfoRFTemp(float t);
  QString GetSysInfoTraceLocation() const;
  void SetSysInfoTraceLocation(const QString* location);
  void ClearSysInfoOpticalDevice();

  int GetSysInfoSystemModel() const;
  void SetSysInfoSystemModel(int model);
  float GetSysInfoBatterStatus() const;
  void SetSysInfoBatterStatus(float status);
  int GetSysInfoSleepTimeStatus() const;
  void SetSysInfoSleepTimeStatus(int v);
  void SetSysInfoSleepRestart();
  int GetSysInfoBackLightMode() const;
  void SetSysInfoBackLightMode(int v);
  void SetSysInfoBackLightRestart();
  int GetSysInfoLanMode() const;
  void SetSysInfoLanMode(int v);
  void SetSysInfoNetWorkInfo(int set, const QString* address, const QString* mask, const QString* gateway);
  QString GetSysInfoIpaddr() const;
  QString GetSysInfoNetMask() const;
  QString GetSysInfoGatWayIp() const;
  int GetSysInfoUSBDevice() const;
  void SetSysInfoUSBDevice(int n);
  void SetSysInfoUSBDeviceCountIncrease();
  void SetSysInfoUSBDeviceCountDecrease();
  void ClearSysInfoUSBDevice();

  // Upgrade status.
  void SetUpgradeProcessString(const QString& s);
  void GetUpgradeProcessString(QString* s) const;
  void SetUpgradeProcessFileString(const QString& s);
  void GetUpgradeProcessFileString(QString* s) const;
  // Stores the absolute path of the file's directory.
  void SetUpgradeProcessFilePath(const QFileInfo& file);
  void GetUpgradeProcessFilePath(QString* s) const;
  void SetUpgradeProcessFullFilePath(const QString& s);
  void GetUpgradeProcessFullFilePath(QString* s) const;
  void SetUpgradeKernelFileString(const QString& s);
  void GetUpgradeKernelFileString(QString* s) const;
  void SetUpgradeLogoFileString(const QString& s);
  void SetUpgradeFPGAFileString(const QString& s);
  void GetUpgradeFPGAFileString(QString* s) const;
  // which: 221 to 224; others are ignored (setter) or read as 251 (getter).
  void SetUpgradeFlag(int which, int value);
  int GetUpgradeFlag(int which) const;
  int GetUpgradeFileTotalCount() const;
  // Stores n only while the total differs from the real total; returns the real total.
  int SetUpgradeFileTotalCount(int n);
  void SetUpgradeFileCountIncrease();
  void SetUpgradeFileCountDdecrease();
  int GetUpgradeFileRealTotalCount() const;
  void SetUpgradeFileRealTotalCount(int n);
  void SetUpgradeFileProcessFlag(int v);
  int GetUpgradeFileProcessFlag() const;
  void SetClearUpgrade();

  void setUsbPath(const QString& path);
  QString getUsbPath() const;

  // Program start: every field zero, every text empty (tests start afresh).
  static void ResetAll();
};
