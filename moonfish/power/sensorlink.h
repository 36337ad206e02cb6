// The power sensor link: the sensor serial port and the USB sensor node, the
// frames the instrument sends, the reader thread that feeds the receive ring,
// and the framing of one reply out of the ring.
//
// Threads: the reader thread only pushes into the ring; everything else runs
// on the main thread. The ring is guarded by one lock; the reply-pending flag
// is atomic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr const char* PM_SERIAL_PORT = "/dev/ttyS1";
constexpr const char* PM_USB_NODE = "/dev/KV42XUH1";
constexpr const char* PM_USB_DEVICES = "/proc/bus/usb/devices";
constexpr std::size_t PM_RING_BYTES = 2048;

// Opens the serial port and starts the reader thread; 1, or -1 when the port
// cannot be opened (the thread then serves the USB node alone).
int pmLinkStart();
// Stops the reader thread and closes both ports.
void pmLinkStop();

// 1 when "/proc/bus/usb/devices" (its first 1000 bytes) names the USB sensor.
int pmSensorPresent();

// Frames. Each sets the reply-pending flag and goes to the USB node when the
// sensor is present there, and always to the serial port.
void pmSensorSend(char c, std::uint8_t a);
// Command pair and command with value: only in the power meter mode.
void pmSensorSendNew(char c, char s);
void pmSensorSendData(char c, char s, std::int32_t value);
void pmSensorAck();

bool pmSensorPending();
// Milliseconds since the last frame was sent.
std::uint32_t pmSensorSinceSendMs();
void pmSensorClearPending();

// Bytes for the ring (the reader thread, and tests standing in for it);
// false when one was dropped because the ring was full.
bool pmRingPush(const std::uint8_t* bytes, std::size_t n);
void pmRingClear();
std::size_t pmRingSize();

// One reply framed out of the ring: '[' letter, ']' or ',' then its fields.
struct stPMREPLY {
  char letter = 0;
  char third = 0;
  std::vector<std::uint8_t> bytes;  // from the '[' on
};
enum { PM_TAKE_NONE = 0, PM_TAKE_REPLY = 1, PM_TAKE_WAIT = 2 };
// Takes one reply: PM_TAKE_REPLY (the ring is then cleared), PM_TAKE_WAIT when
// a reply has begun but is not complete (left in the ring), PM_TAKE_NONE when
// nothing usable is there (the ring is cleared unless it holds under 4 bytes).
// peakTable: 'P' replies carry the eleven values of the averaging Peak mode.
int pmSensorTake(stPMREPLY& reply, bool peakTable);

// Reply layout.
constexpr std::size_t PM_FIELD = 3;            // first field byte
constexpr std::size_t PM_START_WITHIN = 4;     // '[' must lie within the first bytes held
constexpr std::size_t PM_CAL_PACKET = 64;      // calibration bytes per 'D' packet
constexpr int PM_PEAK_VALUES = 11;             // values of an averaging Peak 'P' reply
constexpr std::size_t PM_PEAK_SPACING = 5;
