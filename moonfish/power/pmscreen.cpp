// The power meter screen: one display pass reads the sensor (or shows the
// guide or failure picture) and draws the texts and the needle gauge.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/global.h"
#include "core/timing.h"
#include "display/font.h"
#include "display/ui.h"
#include "platform/draw.h"
#include "platform/paths.h"
#include "power/powermeter.h"
#include "services/msgqueue.h"

namespace {

// Draws one pass of the power meter into the shared UI buffer. pmDraw first lets the meter service
// its sensor, then picks one of three views: the guide when no sensor is there, the failure
// picture after repeated failed passes, or the texts and gauge. The drawing helpers read the
// meter's record and its accessors, and all gauge parts share angleFor and pointAt so that labels,
// limit arc and needle agree. The pictures stay cached until pmFreePictures.
constexpr int kFontText = 11, kFontSmall = 12, kFontValue = 9;
constexpr int kTextX = 50, kModelY = 80, kTypeY = 110, kSerialY = 140, kModeY = 170, kRefModeY = 200,
              kValueY = 235, kSecondY = 275, kFrequencyY = 305, kOffsetY = 335, kMaxY = 365, kMinY = 395;
constexpr int kPictureX = 28, kPictureY = 85;  // the 600 x 330 pictures centred on the panel
constexpr int kPicturePauseMs = 200;
constexpr int kTextConnectSensor = 430;
constexpr int kFailurePasses = 5, kFailureHold = 10;
// Gauge geometry on the gauge picture at (300, 85), 290 x 290.
constexpr int kGaugeCx = 445, kGaugeCy = 230;
constexpr double kNeedleLength = 100.0, kLabelRadius = 78.0, kArcRadius = 120.0;
constexpr double kStartDeg = 210.0, kSweepDeg = 240.0;
constexpr int kScaleLabels = 9;
constexpr int kArcSteps = 96;
constexpr double kPi = 3.14159265358979323846;
constexpr int kLanguageChinese = 3, kOemZolt = 3;

const char* const kModeNames[] = {"Average", "Peak", "VSWR", "Reverse Power"};

// Guide and failure pictures, each in its two languages: loaded once, kept
// until pmRelease.
enum { kGuide, kGuideCh, kFail, kFailCh, kPictures };
SDL_Surface* _pictures[kPictures] = {};

// The slot depends on language and OEM, so a language change loads the other picture and keeps the
// first. A failed load leaves the slot null, and the next call tries again.
SDL_Surface* picture(const char* base) {
  const bool chinese = systemGetLanguage() == kLanguageChinese && systemGetOEM() != kOemZolt;
  const bool isGuide = std::string(base) == "PM_Guide";
  SDL_Surface*& slot = _pictures[isGuide ? (chinese ? kGuideCh : kGuide) : (chinese ? kFailCh : kFail)];
  if (!slot) {
    const std::string file = std::string("/korvale/img/") + base + (chinese ? "_ch" : "") + ".jpg";
    slot = IMG_Load(platform::path(file).c_str());
  }
  return slot;
}

void showPicture(const char* base) {
  SDL_Surface* p = picture(base);
  if (!p) return;
  SDL_Rect at{kPictureX, kPictureY, 0, 0};
  SDL_BlitSurface(p, nullptr, uiGetBuffer(), &at);
}

void text(int y, const std::string& t, int font = kFontText) {
  fontDrawText(uiGetBuffer(), font, kTextX, y, t.c_str(), uiGetColor(COLOR_WHITE), TEXT_PLAIN);
}

// Callers may pass a pattern without %s: the surplus unit argument is then ignored by snprintf.
// Text beyond 63 characters is cut.
std::string format(const char* pattern, double v, const char* unit = "") {
  char buf[64];
  std::snprintf(buf, sizeof buf, pattern, v, unit);
  return buf;
}

// Maps a value to radians, falling clockwise from 210 degrees at lo to -30 at hi. On a scale of
// -40 to 30, -5 is half way: 210 - 120 = 90 degrees, straight up. Values off the scale rest at its
// ends, and an empty scale gives the start angle instead of a division by zero.
double angleFor(double v, double lo, double hi) {
  const double share = hi > lo ? (std::clamp(v, lo, hi) - lo) / (hi - lo) : 0.0;
  return (kStartDeg - kSweepDeg * share) * kPi / 180.0;
}

void pointAt(double angle, double r, int& x, int& y) {
  x = kGaugeCx + int(std::lround(r * std::cos(angle)));
  // Screen y grows downwards, so the sine is subtracted: 90 degrees at radius 100 gives (445,
  // 130).
  y = kGaugeCy - int(std::lround(r * std::sin(angle)));
}

void drawLimitArc(const stPM& pm) {
  SDL_Surface* s = uiGetBuffer();
  const double lo = pm.scaleMin, hi = pm.scaleMax;
  const double low = std::clamp(double(pm.lowerLimit), lo, hi), high = std::clamp(double(pm.upperLimit), lo, hi);
  for (int i = 0; i < kArcSteps; ++i) {
    const double v0 = lo + (hi - lo) * i / kArcSteps, v1 = lo + (hi - lo) * (i + 1) / kArcSteps;
    // A segment is green when both its ends lie within the limits, so one that straddles a limit
    // is red. With a scale of -40 to 30 and limits of -30 and 20, segments 14 to 81 are green.
    const bool inside = v0 >= low && v1 <= high;
    int x0, y0, x1, y1;
    pointAt(angleFor(v0, lo, hi), kArcRadius, x0, y0);
    pointAt(angleFor(v1, lo, hi), kArcRadius, x1, y1);
    const std::uint32_t c = uiGetColor565(inside ? COLOR_GREEN : COLOR_RED);
    SDL_drawLine_TG(s, x0, y0, x1, y1, c, 0, 0);
    // The second line, one pixel lower, thickens the arc.
    SDL_drawLine_TG(s, x0, y0 + 1, x1, y1 + 1, c, 0, 0);
  }
}

void drawGauge(const stPM& pm) {
  SDL_Surface* s = uiGetBuffer();
  if (pm.gauge.surface) {
    // The blit writes the clipped rectangle back into its argument, so it gets a copy and the
    // record's rectangle stays as it was.
    SDL_Rect at = pm.gauge.rect;
    SDL_BlitSurface(pm.gauge.surface, nullptr, s, &at);
  }
  const double lo = pm.scaleMin, hi = pm.scaleMax;
  for (int i = 0; i < kScaleLabels; ++i) {
    // Dividing by one less than the label count puts the first label on lo and the last on hi; a
    // scale of -40 to 30 has steps of 8.75.
    const double v = lo + i * (hi - lo) / (kScaleLabels - 1);
    int x, y;
    pointAt(angleFor(v, lo, hi), kLabelRadius, x, y);
    const std::string label = format("%.1f", v);
    const int w = fontTextWidth(kFontSmall, label.c_str(), int(label.size()));
    fontDrawText(s, kFontSmall, x - w / 2, y - fontMaxHeight(kFontSmall) / 2, label.c_str(), uiGetColor(COLOR_WHITE),
                 TEXT_PLAIN);
  }
  if (pm.limitOn) drawLimitArc(pm);
  // Without a reading the gauge keeps its labels and arc but shows no needle.
  if (!pmHasValue()) return;
  int x, y;
  pointAt(angleFor(pmShownValue(), lo, hi), kNeedleLength, x, y);
  const std::uint32_t needle = uiGetColor565(COLOR_YELLOW);
  for (int d = -1; d <= 1; ++d) SDL_drawLine_TG(s, kGaugeCx + d, kGaugeCy, x + d, y, needle, 0, 0);
}

void drawTexts(const stPM& pm) {
  const bool relative = pm.refMode == PM_REF_RELATIVE;
  const char* unit = relative ? "dB" : "dBm";
  text(kModelY, pmModelText(pm.model, systemGetOEM()));
  text(kTypeY, pmTypeText(pm.model));
  char serial[24];
  std::snprintf(serial, sizeof serial, "SN: %04d", pmSerial());
  text(kSerialY, pmSerial() ? serial : "SN: --");
  // The mode is capped at 3, the last index of kModeNames.
  text(kModeY, kModeNames[std::min<std::uint32_t>(pm.displayMode, 3)]);
  text(kRefModeY, relative ? "Relative Mode" : "Absolute Mode");
  text(kValueY, pmValueText(), kFontValue);
  text(kSecondY, relative ? format("Ref. Value : %.1fdBm", pm.reference) : pmWattText(pm.power, pmHasValue()),
       kFontSmall);
  text(kFrequencyY, format("Frequency: %.2fMHz", pm.frequency), kFontSmall);
  text(kOffsetY, format("Ext. Offset: %.2fdB", pm.extOffset), kFontSmall);
  if (pmHasValue()) {
    // The extremes are kept as absolute levels, so the relative view subtracts the reference here:
    // a maximum of -10 dBm against a reference of -20 dBm shows as 10.00dB.
    const double shift = relative ? pm.reference : 0.0;
    text(kMaxY, format("Max : %.2f%s", pmMaxSeen() - shift, unit), kFontSmall);
    text(kMinY, format("Min : %.2f%s", pmMinSeen() - shift, unit), kFontSmall);
  } else {
    text(kMaxY, std::string("Max : ---") + unit, kFontSmall);
    text(kMinY, std::string("Min : ---") + unit, kFontSmall);
  }
}

}  // namespace

void pmFreePictures() {
  for (SDL_Surface*& p : _pictures) {
    if (p) SDL_FreeSurface(p);
    // A null slot makes picture() load the file again after a release.
    p = nullptr;
  }
}

int pmDraw() {
  // Replies handled here can change the model, the failure flag and the no-sensor state, so this
  // comes before the tests below.
  pmService();
  stPM& pm = *pmGet();
  if (pmLegacyPass()) {
    // A legacy read blocks until the reply or its timeout; on timeout the pass ends with 0 and
    // draws nothing.
    if (!pmSensorReadLegacy()) return 0;
    pmConvertLegacy();
  }
  static bool guideQueued = false;
  if (pmNoSensor()) {
    showPicture("PM_Guide");
    // Queued once each time the guide appears, not on every pass.
    if (!guideQueued) mqueueAddText(kTextConnectSensor, COLOR_BLACK);
    guideQueued = true;
    sleepMs(kPicturePauseMs);
    return 1;
  }
  // pmFailureCount advances its count with each call, so it is asked once per pass. Counting from
  // zero, the sixth failed pass is the first to show the picture.
  if (pm.failure && pmFailureCount() > kFailurePasses) {
    showPicture("PM_Fail");
    sleepMs(kPicturePauseMs);
    // Setting the count back to 10 keeps it above the threshold without letting it grow while the
    // failure lasts.
    pmHoldFailureCount(kFailureHold);
    return 1;
  }
  guideQueued = false;
  drawTexts(pm);
  drawGauge(pm);
  return 1;
}
