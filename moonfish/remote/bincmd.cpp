// Single-byte service commands on the PC serial port: acknowledge, baud
// change, model, serial number, the legacy trace list and records.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/global.h"
#include "measure/survey.h"
#include "remote/dispatch.h"
#include "remote/legacy.h"
#include "remote/link.h"
#include "remote/services.h"

namespace {

constexpr std::uint8_t kAck = 0xFF;
constexpr std::size_t kModelChars = 6;
constexpr std::size_t kSerialScan = 100;
constexpr int kBaudSettleMs = 1000;

void reply(const std::vector<std::uint8_t>& bytes) { remoteReply(bytes.data(), bytes.size()); }

bool twoByte(std::uint8_t cmd) { return cmd == 0x11 || cmd == 0x21 || cmd == 0xC5; }

// 0xC5: the port reopens at the new rate; the acknowledgement goes out on it.
void changeBaud(std::uint8_t index) {
  if (index >= LINK_BAUD_INDEXES) return;
  linkSerialClose();
  std::printf("--- set baud %d\r\n", index);
  linkSerialOpen(index);
  std::this_thread::sleep_for(std::chrono::milliseconds(kBaudSettleMs));
  reply({kAck});
}

// 0x45: 0x00 0x10, six characters of the model name, a blank, the version.
void model() {
  std::vector<std::uint8_t> out{0x00, 0x10};
  const char* name = systemModelRow(systemGetModel()).name;
  for (std::size_t i = 0; i < kModelChars; ++i) out.push_back(i < strnlen(name, kModelChars) ? std::uint8_t(name[i]) : ' ');
  out.push_back(' ');
  char version[16];
  std::snprintf(version, sizeof version, "%.2f", REMOTE_APP_VERSION);
  out.insert(out.end(), version, version + 4);
  reply(out);
}

// 0xDD: the digits of the serial number text as one number, big-endian.
void serialNumber() {
  const stSYSTEM* s = systemGet();
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < kSerialScan && i < sizeof s->serialNumber && s->serialNumber[i]; ++i)
    if (s->serialNumber[i] >= '0' && s->serialNumber[i] <= '9') value = value * 10 + std::uint32_t(s->serialNumber[i] - '0');
  std::printf("serial number = %d\n\r", int(value));
  reply({std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)});
}

// 0x11 / 0x21: the current measurement (0) or entry k of the legacy list.
void traceRecord(std::uint8_t index) {
  TraceImage image;
  if (index == 0) {
    int count = 0;
    float top = 0, bottom = 0;
    if (!globalGetSurveyInfo(&count, &top, &bottom, nullptr)) return;
    std::printf("survey %d, max %f,min %f\r\n", count, double(top), double(bottom));
    if (!remoteCaptureCurrent(image)) return;
    const std::vector<std::uint8_t> record = legacyTraceRecord(image, "current");
    std::printf("---------size %d\r\n", int(record.size()));
    reply(record);
    return;
  }
  std::vector<std::string> paths;
  legacyTraceList(&paths);
  if (index > paths.size() || traceFileRead(paths[index - 1], image) != 1) return;
  const std::string& path = paths[index - 1];
  reply(legacyTraceRecord(image, path.substr(path.rfind('/') + 1).c_str()));
}

}  // namespace

int binaryCommandService() {
  stRING& ring = linkRing();
  if (systemGet()->remoteSerialMode == 0 || ring.count() == 0) return 0;
  const std::uint8_t cmd = ring.peek(0);
  std::printf("--- cmd analyzing 0x%x\r\n", cmd);
  if (twoByte(cmd) && ring.count() < 2) return 1;
  const std::uint8_t second = ring.peek(1);
  ring.clear();
  switch (cmd) {
    case 0x13:
    case 0xFF: reply({kAck}); break;
    case 0xC5: changeBaud(second); break;
    case 0x45: model(); break;
    case 0x18: reply(legacyTraceList()); break;
    case 0x11:
    case 0x21: traceRecord(second); break;
    case 0xDD: serialNumber(); break;
    default: break;
  }
  return 0;
}
