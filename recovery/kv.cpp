/*
 * Keeps one set of system, upgrade and USB path records for the whole process, and every KV object
 * is only a handle on it. Each accessor takes the store's mutex, touches the record and returns a
 * copy, so single calls are atomic but a get followed by a set is not. The mutex is not recursive:
 * a member that holds it must not call another KV member. Most texts are cut to fixed field sizes
 * and kept as Latin-1 on the way in, then turned back into QString on the way out.
 */
#include "kv.h"

#include <QDir>

#include <climits>
#include <cmath>
#include <mutex>

namespace {

// Field sizes in bytes, the terminating NUL included where one is kept.
constexpr int kShortText = 20;
constexpr int kFirmwareText = 40;
constexpr int kLongText = 4096;
constexpr int kPathText = 2048;
constexpr int kNetworkSets = 2;
constexpr int kSleepPaused = 2, kSleepRestart = 3;
constexpr int kBacklightPaused = 4, kBacklightRestart = 3;
// These two differ on purpose of SetUpgradeFileTotalCount, which refuses to store while the total
// equals the real total.
constexpr int kInitialTotal = 1, kInitialRealTotal = 999;

struct NetworkSet {
  QByteArray address, mask, gateway;
};

struct SysInfo {
// The field lists in kv.h produce the members here and the accessors below, so a name added there
// needs no further code.
#define KV_INT_MEMBER(name) int name = 0;
  KV_INT_FIELDS(KV_INT_MEMBER)
#undef KV_INT_MEMBER
#define KV_TEXT_MEMBER(name) QByteArray name;
  KV_TEXT_FIELDS(KV_TEXT_MEMBER)
#undef KV_TEXT_MEMBER
  QByteArray serial, traceLocation;
  float mainTemp = 0, rfTemp = 0;
  int model = 0;
  int battery = 0;
  int sleepStatus = 0;
  int backlightMode = 0;
  int lanMode = 0;
  NetworkSet net[kNetworkSets];
  int usbDevices = 0;
};

struct UpgradeInfo {
  QByteArray process, file, path, fullPath, kernel, logo, fpga;
  // Indexed by flag number minus 221. A fresh record holds 0, which is neither kUpgradeYes nor
  // kUpgradeNo, until a setter or SetClearUpgrade runs.
  int flags[4] = {0, 0, 0, 0};  // 221..224
  int total = 0, realTotal = 0, processFlag = 0;
};

struct Store {
  std::mutex mutex;
  SysInfo sys;
  UpgradeInfo up;
  QString usbPath;
};

// The static is built on first use, so KV works even from the constructors of other static
// objects. The reference is unguarded; callers lock the mutex before touching the records.
Store& store() {
  static Store s;
  return s;
}

using Lock = std::lock_guard<std::mutex>;

// A char* source copied with the field size as its limit: a source that long
// fills the field without a terminator, so readers stop at the field size.
QByteArray fromBytes(const char* text, int field) {
  // A null source gives an empty text, so passing null to a text setter clears the field. With a
  // field of 20, a source of 20 or more characters keeps 20, one more than fromString would keep.
  if (!text) return {};
  return QByteArray(text, int(qstrnlen(text, uint(field))));
}

// A QString stored as Latin-1, at most the field size less its terminator.
QByteArray fromString(const QString& s, int field) { return s.toLatin1().left(field - 1); }

int* flagSlot(UpgradeInfo& u, int which) {
  // The range check relies on the four flag numbers being consecutive: 221 maps to slot 0 and 224
  // to slot 3, anything else to null.
  if (which < kFlagLogo || which > kFlagApp) return nullptr;
  return &u.flags[which - kFlagLogo];
}

}  // namespace

// Declares a local that holds the mutex to the end of the function, so a returned copy is complete
// before the lock is released.
#define KV_LOCK Lock lock(store().mutex)

#define KV_DEFINE_INT(name)                                                  \
  int KV::GetSysInfo##name() const { KV_LOCK; return store().sys.name; } \
  void KV::SetSysInfo##name(int v) { KV_LOCK; store().sys.name = v; }
KV_INT_FIELDS(KV_DEFINE_INT)
#undef KV_DEFINE_INT
#define KV_DEFINE_TEXT(name)                                                                      \
  QString KV::GetSysInfo##name() const { KV_LOCK; return QString::fromLatin1(store().sys.name); } \
  void KV::SetSysInfo##name(const char* t) {                                                      \
    KV_LOCK;                                                                                      \
    store().sys.name = fromBytes(t, qstrcmp(#name, "FWVer") == 0 ? kFirmwareText : kShortText);   \
  }
KV_TEXT_FIELDS(KV_DEFINE_TEXT)
#undef KV_DEFINE_TEXT
QString KV::GetSysInfoSystemSerial() const { KV_LOCK; return QString::fromLatin1(store().sys.serial); }
float KV::GetSysInfoMainTemp() const { KV_LOCK; return store().sys.mainTemp; }
void KV::SetSysInfoMainTemp(float t) { KV_LOCK; store().sys.mainTemp = t; }
float KV::GetSysInfoRFTemp() const { KV_LOCK; return store().sys.rfTemp; }
void KV::SetSysInfoRFTemp(float t) { KV_LOCK; store().sys.rfTemp = t; }
QString KV::GetSysInfoTraceLocation() const { KV_LOCK; return QString::fromLatin1(store().sys.traceLocation); }
void KV::SetSysInfoTraceLocation(const QString* l) {
  KV_LOCK;
  // A null pointer leaves the old location in place, unlike the char* setters, where null clears.
  if (l) store().sys.traceLocation = fromString(*l, kLongText);
}
void KV::ClearSysInfoOpticalDevice() { KV_LOCK; store().sys.OpticalDevice = 0; }
int KV::GetSysInfoSystemModel() const { KV_LOCK; return store().sys.model; }
void KV::SetSysInfoSystemModel(int m) { KV_LOCK; store().sys.model = m; }

float KV::GetSysInfoBatterStatus() const { KV_LOCK; return float(store().sys.battery); }
void KV::SetSysInfoBatterStatus(float v) {
  KV_LOCK;
  // The value is kept as an int, so 87.9 reads back as 87. Converting NaN or an out-of-range float
  // to int is undefined, hence the branches; float(INT_MAX) rounds up to 2147483648, which is why
  // the upper test uses >=.
  int stored = 0;
  if (std::isnan(v)) stored = 0;
  else if (v >= float(INT_MAX)) stored = INT_MAX;
  else if (v <= float(INT_MIN)) stored = INT_MIN;
  else stored = int(v);
  store().sys.battery = stored;
}

int KV::GetSysInfoSleepTimeStatus() const { KV_LOCK; return store().sys.sleepStatus; }
void KV::SetSysInfoSleepTimeStatus(int v) { KV_LOCK; store().sys.sleepStatus = v; }
void KV::SetSysInfoSleepRestart() {
  KV_LOCK;
  // Only a status of 2 moves on to 3; any other stays as it is, so repeated calls change nothing.
  if (store().sys.sleepStatus == kSleepPaused) store().sys.sleepStatus = kSleepRestart;
}
int KV::GetSysInfoBackLightMode() const { KV_LOCK; return store().sys.backlightMode; }
void KV::SetSysInfoBackLightMode(int v) { KV_LOCK; store().sys.backlightMode = v; }
void KV::SetSysInfoBackLightRestart() {
  KV_LOCK;
  // Works like the sleep restart, but from 4 to 3.
  if (store().sys.backlightMode == kBacklightPaused) store().sys.backlightMode = kBacklightRestart;
}

int KV::GetSysInfoLanMode() const { KV_LOCK; return store().sys.lanMode; }
void KV::SetSysInfoLanMode(int v) { KV_LOCK; store().sys.lanMode = v; }
void KV::SetSysInfoNetWorkInfo(int set, const QString* a, const QString* m, const QString* g) {
  KV_LOCK;
  // Only sets 0 and 1 exist; another number is ignored. Each null pointer leaves its own field
  // unchanged, so one address can be replaced alone.
  if (set < 0 || set >= kNetworkSets) return;
  NetworkSet& n = store().sys.net[set];
  if (a) n.address = fromString(*a, kShortText);
  if (m) n.mask = fromString(*m, kShortText);
  if (g) n.gateway = fromString(*g, kShortText);
}

namespace {
// Mode 1 selects set 1 and every other mode set 0, so changing the LAN mode switches what the
// three getters below return without rewriting either set. The caller must already hold the mutex.
const NetworkSet& activeSet() { return store().sys.net[store().sys.lanMode == 1 ? 1 : 0]; }
}  // namespace

QString KV::GetSysInfoIpaddr() const { KV_LOCK; return QString::fromLatin1(activeSet().address); }
QString KV::GetSysInfoNetMask() const { KV_LOCK; return QString::fromLatin1(activeSet().mask); }
QString KV::GetSysInfoGatWayIp() const { KV_LOCK; return QString::fromLatin1(activeSet().gateway); }

int KV::GetSysInfoUSBDevice() const { KV_LOCK; return store().sys.usbDevices; }
// A negative count is stored as 0, and the decrease below stops at 0, so an extra removal cannot
// push the count under zero.
void KV::SetSysInfoUSBDevice(int n) { KV_LOCK; store().sys.usbDevices = n < 0 ? 0 : n; }
void KV::SetSysInfoUSBDeviceCountIncrease() { KV_LOCK; ++store().sys.usbDevices; }
void KV::SetSysInfoUSBDeviceCountDecrease() {
  KV_LOCK;
  if (store().sys.usbDevices > 0) --store().sys.usbDevices;
}
void KV::ClearSysInfoUSBDevice() { KV_LOCK; store().sys.usbDevices = 0; }

void KV::SetUpgradeProcessString(const QString& s) { KV_LOCK; store().up.process = fromString(s, kLongText); }
// The getters that fill a QString write through the pointer unchecked, so it must not be null.
void KV::GetUpgradeProcessString(QString* s) const { KV_LOCK; *s = QString::fromLatin1(store().up.process); }
void KV::SetUpgradeProcessFileString(const QString& s) { KV_LOCK; store().up.file = fromString(s, kPathText); }
void KV::GetUpgradeProcessFileString(QString* s) const { KV_LOCK; *s = QString::fromLatin1(store().up.file); }
void KV::SetUpgradeProcessFilePath(const QFileInfo& f) {
  // The directory is worked out before locking, which keeps the lock short: "/data/usb/a.bin" is
  // stored as "/data/usb".
  const QString dir = f.absoluteDir().absolutePath();
  KV_LOCK;
  store().up.path = fromString(dir, kPathText);
}
void KV::GetUpgradeProcessFilePath(QString* s) const { KV_LOCK; *s = QString::fromLatin1(store().up.path); }
void KV::SetUpgradeProcessFullFilePath(const QString& s) { KV_LOCK; store().up.fullPath = fromString(s, kPathText); }
void KV::GetUpgradeProcessFullFilePath(QString* s) const { KV_LOCK; *s = QString::fromLatin1(store().up.fullPath); }
void KV::SetUpgradeKernelFileString(const QString& s) { KV_LOCK; store().up.kernel = fromString(s, kPathText); }
void KV::GetUpgradeKernelFileString(QString* s) const { KV_LOCK; *s = QString::fromLatin1(store().up.kernel); }
void KV::SetUpgradeLogoFileString(const QString& s) { KV_LOCK; store().up.logo = fromString(s, kPathText); }
void KV::SetUpgradeFPGAFileString(const QString& s) { KV_LOCK; store().up.fpga = fromString(s, kPathText); }
void KV::GetUpgradeFPGAFileString(QString* s) const { KV_LOCK; *s = QString::fromLatin1(store().up.fpga); }

void KV::SetUpgradeFlag(int which, int value) {
  KV_LOCK;
  // An unknown flag number is dropped silently, and the value itself is not checked against 250
  // and 251.
  if (int* slot = flagSlot(store().up, which)) *slot = value;
}

int KV::GetUpgradeFlag(int which) const {
  KV_LOCK;
  const int* slot = flagSlot(store().up, which);
  return slot ? *slot : kUpgradeNo;
}

int KV::GetUpgradeFileTotalCount() const { KV_LOCK; return store().up.total; }
int KV::SetUpgradeFileTotalCount(int n) {
  KV_LOCK;
  UpgradeInfo& u = store().up;
  // After SetClearUpgrade the pair is 1 and 999, so a call with 12 stores 12 and returns 999. Once
  // the real total is also 12, further calls leave the total at 12. In a fresh store both are 0,
  // so nothing is stored until one of them changes.
  if (u.total != u.realTotal) u.total = n;
  return u.realTotal;
}
void KV::SetUpgradeFileCountIncrease() { KV_LOCK; ++store().up.total; }
void KV::SetUpgradeFileCountDdecrease() {
  KV_LOCK;
  if (store().up.total > 0) --store().up.total;
}
int KV::GetUpgradeFileRealTotalCount() const { KV_LOCK; return store().up.realTotal; }
void KV::SetUpgradeFileRealTotalCount(int n) { KV_LOCK; store().up.realTotal = n; }
void KV::SetUpgradeFileProcessFlag(int v) { KV_LOCK; store().up.processFlag = v; }
int KV::GetUpgradeFileProcessFlag() const { KV_LOCK; return store().up.processFlag; }

void KV::SetClearUpgrade() {
  KV_LOCK;
  UpgradeInfo& u = store().up;
  // Unlike ResetAll, this writes an explicit 251 into the flags and leaves the system record and
  // the USB path alone.
  for (int& f : u.flags) f = kUpgradeNo;
  u.processFlag = kUpgradeNo;
  u.total = kInitialTotal;
  u.realTotal = kInitialRealTotal;
  // The full path is left alone: the copy step always rewrites it.
  for (QByteArray* t : {&u.process, &u.file, &u.path, &u.kernel, &u.logo, &u.fpga}) t->clear();
}

// This path is kept as a QString, with neither the Latin-1 conversion nor a length limit.
void KV::setUsbPath(const QString& p) { KV_LOCK; store().usbPath = p; }
QString KV::getUsbPath() const { KV_LOCK; return store().usbPath; }

void KV::ResetAll() {
  KV_LOCK;
  // The records are replaced one by one because the mutex beside them cannot be assigned and is
  // held here.
  store().sys = SysInfo();
  store().up = UpgradeInfo();
  store().usbPath.clear();
}
