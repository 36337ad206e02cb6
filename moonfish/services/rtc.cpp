// The board's real-time clock: the clock text, setting it, and setting the
// system time from it.
#include "rtc.h"

#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "core/assertion.h"
#include "core/global.h"
#include "display/font.h"
#include "display/ui.h"
#include "device/device.h"
#include "platform/shell.h"

namespace {

// Turns the eight bytes from devhalReadClock into a ClockRecord, which feeds both the "date"
// command and the display text. rtcSet writes the same byte layout and then goes through
// rtcSyncSystem, so the system gets the time the clock reports back. rtcGetText keeps its text and
// read time in the file's variables, and rtcDraw relies on that cache when drawing often.
constexpr std::uint32_t kReadIntervalMs = 1000;
constexpr int kWeekdayWritten = 4;
constexpr int kClockFont = 12;
RtcClockSetFn _clockSet = nullptr;

struct ClockRecord {
  int second, minute, hour, day, month, year;
};

// Byte 5, the weekday, is skipped. Byte 6 holds the years since 2000, so 24 becomes 2024. On
// failure c stays as it was.
bool readClock(ClockRecord& c) {
  std::uint8_t r[8] = {};
  if (devhalReadClock(r) != 1) return false;
  c = {r[0], r[1], r[2], r[3], r[4], r[6] + 2000};
  return true;
}

char _rtcText[64];
bool _rtcHaveText = false;
std::uint32_t _rtcLastRead = 0;
bool _rtcEverRead = false;

}  // namespace

int rtcSyncSystem() {
  ClockRecord c{};
  if (!readClock(c)) return -1;
  char command[64];
  // The fields follow date's order MMDDhhmmYYYY.ss: 5 March 2024, 14:07:09 gives "date -u
  // 030514072024.09".
  std::snprintf(command, sizeof command, "date -u %02d%02d%02d%02d%04d.%02d", c.month, c.day, c.hour,
                c.minute, c.year, c.second);
  std::printf("time %s\r\n", command);
  platform::shell(command);
  return 1;
}

void rtcSetClockNotice(RtcClockSetFn notice) { _clockSet = notice; }

int rtcSet(int year, int month, int day, int hour, int minute, int second) {
  // Since 2000 + 48 is 2048, a multiple of 256, the year byte becomes the years since 2000: 2024 +
  // 48 = 2072, and 2072 % 256 = 24.
  const std::uint8_t record[8] = {std::uint8_t(second), std::uint8_t(minute), std::uint8_t(hour),
                                  std::uint8_t(day),    std::uint8_t(month),  kWeekdayWritten,
                                  std::uint8_t((year + 48) % 256), 0};
  if (devhalWriteClock(record) != 1) return -1;
  rtcSyncSystem();
  // The system time jumped: the idle time of the automatic sleep starts again.
  if (_clockSet) _clockSet();
  return 1;
}

const char* rtcGetText() {
  const std::uint32_t now = SDL_GetTicks();
  // The unsigned difference stays right when the tick counter wraps. Without _rtcEverRead, a call
  // in the first second would find no text and skip the read.
  if (_rtcEverRead && now - _rtcLastRead < kReadIntervalMs) return _rtcHaveText ? _rtcText : nullptr;
  _rtcEverRead = true;
  // Set before the read, so a failing clock is also tried only once per interval, while the last
  // good text stays in use.
  _rtcLastRead = now;
  ClockRecord c{};
  if (!readClock(c)) return _rtcHaveText ? _rtcText : nullptr;
  switch (systemGet()->dateFormat) {
    case 1:
      std::snprintf(_rtcText, sizeof _rtcText, "%02d/%02d/%4d %02d:%02d:%02d", c.month, c.day, c.year,
                    c.hour, c.minute, c.second);
      break;
    case 2:
      std::snprintf(_rtcText, sizeof _rtcText, "%02d/%02d/%4d %02d:%02d:%02d", c.day, c.month, c.year,
                    c.hour, c.minute, c.second);
      break;
    default:
      std::snprintf(_rtcText, sizeof _rtcText, "%4d/%02d/%02d %02d:%02d:%02d", c.year, c.month, c.day,
                    c.hour, c.minute, c.second);
  }
  _rtcHaveText = true;
  return _rtcText;
}

int rtcDraw(SDL_Surface* pTarget, int x, int y) {
  MF_ASSERT(pTarget != nullptr, "pTarget", "rtc");
  const char* text = rtcGetText();
  if (!text) return -1;
  fontDrawText(pTarget, kClockFont, x, y, text, uiGetColor(COLOR_WHITE), TEXT_PLAIN);
  return 1;
}
