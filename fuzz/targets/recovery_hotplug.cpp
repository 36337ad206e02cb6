// Kernel hot-plug messages as the recovery program's USB monitor takes them:
// through the hot-plug socket into HandleUevent. An input holds one or more
// messages, split at kSeparator, for one run of the monitor. The label
// program answers at once with one fixed label, so that attaching stays
// cheap and repeated labels get numbered; no device file exists, so nothing
// is mounted. The same bytes also stand for the analyzer's /proc/partitions,
// its own stick test.
#include <QByteArray>
#include <QDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fuzzinput.h"
#include "kv.h"
#include "platform/hotplug.h"
#include "platform/paths.h"
#include "platform/volume.h"
#include "sim/volumes.h"
#include "storage/file.h"
#include "support/testroot.h"
#include "usbstorage.h"

namespace fs = std::filesystem;

namespace {

const char kSeparator[] = "\xff\xfe";
// The monitor's receive buffer: a longer message is dropped by the socket.
constexpr std::size_t kReceiveBytes = 0x9fff;
constexpr int kReceiveWaitMs = 1000;
const char* const kDataDir = "/data";
const char* const kInternal = "Internal";

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "hot-plug: %s\n", why.c_str());
  std::abort();
}

std::set<std::string> topLevel() {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(fuzzRoot().folder())) names.insert(e.path().filename().string());
  return names;
}

const char* const kLabelProgram = "/korvale/do_getLabel";
const char kQuickLabel[] = "#!/bin/sh\nprintf FIELDKIT > \"$MOONFISH_ROOT/tmp/usb_label.txt\"\n";

struct Listener {
  platform::HotplugSocket socket;
  std::set<std::string> top;
  Listener() {
    fuzzRoot();
    fuzzWriteFile(kLabelProgram, reinterpret_cast<const std::uint8_t*>(kQuickLabel), sizeof kQuickLabel - 1);
    fs::permissions(platform::path(kLabelProgram), fs::perms::owner_all);
    std::string error;
    if (!socket.open(error)) fail(error);
    top = topLevel();
  }
};

Listener& listener() {
  static Listener l;
  return l;
}

std::vector<QByteArray> messages(const std::uint8_t* data, std::size_t size) {
  const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
  std::vector<QByteArray> out;
  for (qsizetype at = 0;;) {
    const qsizetype end = all.indexOf(kSeparator, at);
    out.push_back(all.mid(at, end < 0 ? -1 : end - at));
    if (end < 0) return out;
    at = end + qsizetype(sizeof kSeparator - 1);
  }
}

// Every volume folder must be a name the monitor made harmless.
void checkVolumes() {
  const QDir data(QString::fromStdString(platform::path(kDataDir)));
  for (const QString& name : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (name == kInternal) continue;
    if (name.startsWith('.') || safeVolumeLabel(name, "x") != name) fail("volume folder " + name.toStdString());
  }
  if (topLevel() != listener().top) fail("a message made something at the top of the root");
}

// What a new start of the program finds: no volumes of an earlier run.
void dropVolumes() {
  const fs::path data = platform::path(kDataDir);
  for (const auto& e : fs::directory_iterator(data)) {
    if (e.path().filename() == kInternal) continue;
    if (e.is_symlink()) platform::unmountVolume(std::string(kDataDir) + "/" + e.path().filename().string());
    std::error_code ec;
    fs::remove(e.path(), ec);
  }
  KV::ResetAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Listener& l = listener();
  {
    USBStoragePrivate monitor;
    std::vector<char> buffer(kReceiveBytes);
    for (const QByteArray& message : messages(data, size)) {
      if (!sim::hotplugSend(fuzzRoot().folder(), message.toStdString())) fail("nobody listens");
      const int n = l.socket.receive(buffer.data(), buffer.size(), kReceiveWaitMs);
      if (n > 0) monitor.HandleUevent(QByteArray(buffer.data(), n));
    }
    checkVolumes();
  }
  dropVolumes();

  fuzzWriteFile("/proc/partitions", data, size);
  fileUsbPresence();
  return 0;
}
