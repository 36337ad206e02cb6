// The trace file image at its byte offsets, its checks, and the conversion
// of the older layout. Files may come from a stick: every field that steers
// the program is range-checked and every text is terminated before use.
#include "tracecodec/traceimage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "bytes/lebytes.h"
#include "tracecodec/runlength.h"

namespace {

// Offsets of the image.
enum : std::size_t {
  // The fields are packed without alignment (kPoints sits at 271), and the offsets are the file
  // format itself, so moving one makes existing files unreadable. Each array's room follows from
  // the next offset: kFreq to kRe is 4004 bytes, 1001 points of 4 bytes, and kMarkerFreq to
  // kMarkerDist is 40 bytes, ten markers.
  kDate = 0, kTime = 8, kLabel = 14, kModeName = 94, kMaker = 174, kModel = 194, kVersion = 201, kNone = 207,
  kSerial = 213, kDtfFlag = 223, kScale = 224, kZero225 = 225, kMode = 226, kConst227 = 227, kConst228 = 228,
  kSignature = 229, kUnit = 232, kDateFormat = 233, kSweepStatus = 234, kCalOn = 240, kCalDate = 241,
  kMean = 255, kMaxDistance = 259, kDtfStart = 263, kDtfStop = 267, kPoints = 271, kPoints2 = 275,
  kBandName = 279, kStartHz = 319, kStopHz = 323, kSpanHz = 327, kUserName = 331, kVelocity = 371,
  kLoss1G = 375, kLoss2G = 379, kScaleTop = 383, kScaleBottom = 387, kHold = 391, kLimitOn = 392,
  kLimit = 393, kMarkerFreq = 405, kMarkerDist = 445, kFreq = 485, kRe = 4489, kIm = 8493, kView = 12497,
  kDeltaFreq = 12498, kDeltaDist = 12508, kDeltaFreqValue = 12518, kDeltaDistValue = 12558, kWindow = 12598,
  kStatusMarkerValue = 12602, kBiasTee = 12606, kBandStart = 12610, kBandStop = 12614, kBandOn = 12634,
  kSmithView = 12635, kStatusMarkerPoint = 12636,
};
// Band markers are stored as start and stop pairs: 12610 and 12614, then 12618 and 12622. Three
// pairs end exactly at kBandOn.
constexpr std::size_t kBandStride = 8;
constexpr std::size_t kSignatureBytes = 3;
constexpr std::size_t kBandNameBytes = 40, kUserNameBytes = 40;
constexpr std::size_t kDateBytes = 8, kTimeBytes = 6, kCalDateBytes = 14;
constexpr std::uint8_t kDtfTrace = 2, kOtherTrace = 1;

// Ranges of the coded fields: views 0-7, five DTF windows, metre or feet, three date formats.
constexpr int kViewCount = 8;
constexpr std::uint32_t kWindowCount = 5;
constexpr int kUnitCount = 2;
constexpr int kDateFormatCount = 3;
constexpr int kMaxMonth = 12, kMaxHour = 24, kMaxMinute = 60;

// Maps the program's object numbers to the codes stored in files, read in both directions by
// traceModeCode and traceObjectOfCode. No listed code is 0, which leaves 0 free to mean that an
// object has none.
const struct {
  int object;
  int code;
} kModeCodes[] = {{TRACE_OBJECT_VSWR, 13}, {TRACE_OBJECT_DTF, 14}, {TRACE_OBJECT_CABLE, 16}, {TRACE_OBJECT_IGAIN, 20},
                {TRACE_OBJECT_ILOSS, 21}};
const char* const kCurrentSignatures[] = {"NV1", "NV2"};
// traceFileConvertOld stamps its images with the first of these, so a converted trace stays
// distinguishable from one with a current signature.
const char* const kOldSignatures[] = {"OV1", "OV2"};

// Only the first three characters count; a shorter signature fails because its terminator differs.
bool signatureIn(const char* signature, const char* const (&list)[2]) {
  for (const char* s : list)
    if (std::strncmp(signature, s, kSignatureBytes) == 0) return true;
  return false;
}

// A text field of n bytes into a buffer of at least n + 1: always terminated.
void getField(const std::uint8_t* image, std::size_t offset, char* dst, std::size_t n) {
  std::memcpy(dst, image + offset, n);
  dst[n] = '\0';
}
// A text into a field of n bytes: cut to fit, the rest zero.
void putField(std::uint8_t* image, std::size_t offset, const char* text, std::size_t n) {
  const std::size_t len = strnlen(text, n);
  std::memcpy(image + offset, text, len);
  std::memset(image + offset + len, 0, n - len);
}
// The field width comes from the array, one byte being kept for the terminator, so resizing a text
// member of stTRACEFILE also changes which bytes of the image are read. The three arguments select
// this template over the four-argument getText of namespace bytes.
template <std::size_t N>
void getText(const std::uint8_t* image, std::size_t offset, char (&dst)[N]) {
  getField(image, offset, dst, N - 1);
}
template <std::size_t N>
void putText(std::uint8_t* image, std::size_t offset, const char (&src)[N], std::size_t n = N) {
  putField(image, offset, src, n < N ? n : N);
}

// Two decimal digits at the offset; -1 when they are not digits.
int twoDigits(const std::uint8_t* image, std::size_t offset) {
  const int hi = image[offset] - '0', lo = image[offset + 1] - '0';
  if (hi < 0 || hi > 9 || lo < 0 || lo > 9) return -1;
  return hi * 10 + lo;
}

// The limit itself passes, so month 12 is accepted with a limit of 12; so does 00. Anything but
// two digits gives -1 and fails.
bool digitsBelow(const std::uint8_t* image, std::size_t offset, int limit) {
  const int v = twoDigits(image, offset);
  return v >= 0 && v <= limit;
}

}  // namespace

int traceModeCode(int object) {
  for (const auto& m : kModeCodes)
    if (m.object == object) return m.code;
  return 0;
}

// Answers -1 rather than 0 for an unknown code; traceFileValidate takes any result from 0 up as a
// known object.
int traceObjectOfCode(int code) {
  for (const auto& m : kModeCodes)
    if (m.code == code) return m.object;
  return -1;
}

// Types 0, 1, 5, 6 and 7 become codes 3, 4, 2, 5 and 6. The codes are distinct, and types 2, 3 and
// 4 have none, so a trace with such a scale cannot be converted.
int traceScaleCode(int scaleType) {
  switch (scaleType) {
    case 0:
    case 1: return scaleType + 3;
    case 5: return 2;
    case 6:
    case 7: return scaleType - 1;
    default: return -1;
  }
}

namespace {
// Searches through traceScaleCode instead of keeping a second list, so the accepted codes, 2 to 6,
// follow any change made there.
bool scaleCodeKnown(int code) {
  for (int type = 0; type < kViewCount; ++type)
    if (traceScaleCode(type) == code) return true;
  return false;
}
}  // namespace

bool traceSignatureCurrent(const char* signature) { return signatureIn(signature, kCurrentSignatures); }
bool traceSignatureKnown(const char* signature) {
  return traceSignatureCurrent(signature) || signatureIn(signature, kOldSignatures);
}

void traceFileEncode(const stTRACEFILE& r, TraceImage& image) {
  using namespace bytes;
  std::uint8_t* p = image.data();
  // Clears the bytes that no field below writes, such as offset 225 and the gap after
  // kSweepStatus, so equal records give equal images.
  image.fill(0);
  putField(p, kDate, r.date, kDateBytes);
  putField(p, kTime, r.time, kTimeBytes);
  putText(p, kLabel, r.label);
  putText(p, kModeName, r.modeName);
  putText(p, kMaker, r.maker);
  putText(p, kModel, r.model);
  putText(p, kVersion, r.version);
  putText(p, kNone, r.none);
  putText(p, kSerial, r.serial);
  p[kDtfFlag] = r.dtfFlag;
  p[kScale] = r.scaleCode;
  p[kMode] = r.modeCode;
  // These two constants are also written by traceFileConvertOld; traceFileDecode does not read
  // them back.
  p[kConst227] = 2;
  p[kConst228] = 1;
  putField(p, kSignature, r.signature, kSignatureBytes);
  p[kUnit] = r.unit;
  p[kDateFormat] = r.dateFormat;
  p[kSweepStatus] = r.sweepStatus;
  p[kCalOn] = r.calOn;
  putField(p, kCalDate, r.calDate, kCalDateBytes);
  putI32(p, kMean, r.mean);
  putI32(p, kMaxDistance, r.maxDistance);
  putI32(p, kDtfStart, r.dtfStart);
  putI32(p, kDtfStop, r.dtfStop);
  putU32(p, kPoints, r.points);
  // The count is stored twice, and traceFileValidate rejects an image whose two copies differ.
  putU32(p, kPoints2, r.points);
  putField(p, kBandName, r.bandName, kBandNameBytes);
  putU32(p, kStartHz, r.startHz);
  putU32(p, kStopHz, r.stopHz);
  putU32(p, kSpanHz, r.spanHz);
  putField(p, kUserName, r.userName, kUserNameBytes);
  putI32(p, kVelocity, r.velocity);
  putI32(p, kLoss1G, r.loss1G);
  putI32(p, kLoss2G, r.loss2G);
  putI32(p, kScaleTop, r.scaleTop);
  putI32(p, kScaleBottom, r.scaleBottom);
  p[kHold] = r.hold;
  p[kLimitOn] = r.limitOn;
  for (int i = 0; i < 3; ++i) putI32(p, kLimit + 4 * i, r.limit[i]);
  for (int i = 0; i < TRACE_MARKERS; ++i) {
    putU32(p, kMarkerFreq + 4 * i, r.markerFreq[i]);
    putU32(p, kMarkerDist + 4 * i, r.markerDist[i]);
    p[kDeltaFreq + i] = r.deltaFreq[i];
    p[kDeltaDist + i] = r.deltaDist[i];
    putU32(p, kDeltaFreqValue + 4 * i, r.deltaFreqValue[i]);
    putU32(p, kDeltaDistValue + 4 * i, r.deltaDistValue[i]);
  }
  const std::uint32_t points = r.points <= std::uint32_t(TRACE_MAX_POINTS) ? r.points : TRACE_MAX_POINTS;
  // With fewer points than the arrays hold, the remaining slots keep the zeros of the fill. A
  // larger count is still stored as given in kPoints, but the copying stops at TRACE_MAX_POINTS.
  for (std::uint32_t k = 0; k < points; ++k) {
    putU32(p, kFreq + 4 * k, r.freq[k]);
    putI32(p, kRe + 4 * k, r.re[k]);
    putI32(p, kIm + 4 * k, r.im[k]);
  }
  p[kView] = r.view;
  putU32(p, kWindow, r.window);
  putU32(p, kStatusMarkerValue, r.statusMarkerValue);
  putU16(p, kBiasTee, r.biasTeeOn);
  for (int j = 0; j < TRACE_BAND_MARKERS; ++j) {
    putU32(p, kBandStart + kBandStride * j, r.bandStart[j]);
    putU32(p, kBandStop + kBandStride * j, r.bandStop[j]);
  }
  p[kBandOn] = r.bandOn;
  p[kSmithView] = r.smithView;
  putU16(p, kStatusMarkerPoint, r.statusMarkerPoint);
}

// Reads the fields without judging them, so traceFileValidate belongs before it when the image
// comes from a file. Every member is reset first, so nothing from an earlier trace survives in r,
// not even past the last point.
void traceFileDecode(const TraceImage& image, stTRACEFILE& r) {
  using namespace bytes;
  const std::uint8_t* p = image.data();
  r = stTRACEFILE{};
  getField(p, kDate, r.date, kDateBytes);
  getField(p, kTime, r.time, kTimeBytes);
  getText(p, kLabel, r.label);
  getText(p, kModeName, r.modeName);
  getText(p, kMaker, r.maker);
  getText(p, kModel, r.model);
  getText(p, kVersion, r.version);
  getText(p, kNone, r.none);
  getText(p, kSerial, r.serial);
  r.dtfFlag = p[kDtfFlag];
  r.scaleCode = p[kScale];
  r.modeCode = p[kMode];
  getField(p, kSignature, r.signature, kSignatureBytes);
  r.unit = p[kUnit];
  r.dateFormat = p[kDateFormat];
  r.sweepStatus = p[kSweepStatus];
  r.calOn = p[kCalOn];
  getField(p, kCalDate, r.calDate, kCalDateBytes);
  r.mean = getI32(p, kMean);
  r.maxDistance = getI32(p, kMaxDistance);
  r.dtfStart = getI32(p, kDtfStart);
  r.dtfStop = getI32(p, kDtfStop);
  r.points = getU32(p, kPoints);
  getField(p, kBandName, r.bandName, kBandNameBytes);
  r.startHz = getU32(p, kStartHz);
  r.stopHz = getU32(p, kStopHz);
  r.spanHz = getU32(p, kSpanHz);
  getField(p, kUserName, r.userName, kUserNameBytes);
  r.velocity = getI32(p, kVelocity);
  r.loss1G = getI32(p, kLoss1G);
  r.loss2G = getI32(p, kLoss2G);
  r.scaleTop = getI32(p, kScaleTop);
  r.scaleBottom = getI32(p, kScaleBottom);
  r.hold = p[kHold];
  r.limitOn = p[kLimitOn];
  for (int i = 0; i < 3; ++i) r.limit[i] = getI32(p, kLimit + 4 * i);
  for (int i = 0; i < TRACE_MARKERS; ++i) {
    r.markerFreq[i] = getU32(p, kMarkerFreq + 4 * i);
    r.markerDist[i] = getU32(p, kMarkerDist + 4 * i);
    r.deltaFreq[i] = p[kDeltaFreq + i];
    r.deltaDist[i] = p[kDeltaDist + i];
    r.deltaFreqValue[i] = getU32(p, kDeltaFreqValue + 4 * i);
    r.deltaDistValue[i] = getU32(p, kDeltaDistValue + 4 * i);
  }
  // Only the points the file claims, and never past the arrays.
  const std::uint32_t points = r.points <= std::uint32_t(TRACE_MAX_POINTS) ? r.points : 0;
  // A count beyond the arrays copies no points at all, although r.points still holds the number
  // from the file.
  for (std::uint32_t k = 0; k < points; ++k) {
    r.freq[k] = getU32(p, kFreq + 4 * k);
    r.re[k] = getI32(p, kRe + 4 * k);
    r.im[k] = getI32(p, kIm + 4 * k);
  }
  r.view = p[kView];
  r.window = getU32(p, kWindow);
  r.statusMarkerValue = getU32(p, kStatusMarkerValue);
  r.biasTeeOn = getU16(p, kBiasTee);
  for (int j = 0; j < TRACE_BAND_MARKERS; ++j) {
    r.bandStart[j] = getU32(p, kBandStart + kBandStride * j);
    r.bandStop[j] = getU32(p, kBandStop + kBandStride * j);
  }
  r.bandOn = p[kBandOn];
  r.smithView = p[kSmithView];
  r.statusMarkerPoint = getU16(p, kStatusMarkerPoint);
}

// Works on the raw image, so a bad file can be refused before anything is decoded. Of the date and
// time only month, hour and minute are looked at. The mode and scale codes must be ones the tables
// above can produce, and the signature is a separate check, traceImageSignatureKnown.
bool traceFileValidate(const TraceImage& image) {
  using namespace bytes;
  const std::uint8_t* p = image.data();
  const std::uint32_t points = getU32(p, kPoints);
  return digitsBelow(p, kDate + 4, kMaxMonth) && digitsBelow(p, kTime, kMaxHour) &&
         digitsBelow(p, kTime + 2, kMaxMinute) && points != 0 && points <= std::uint32_t(TRACE_MAX_POINTS) &&
         getU32(p, kPoints2) == points && traceObjectOfCode(p[kMode]) >= 0 && scaleCodeKnown(p[kScale]) &&
         p[kView] < kViewCount && getU32(p, kWindow) < kWindowCount && p[kUnit] < kUnitCount &&
         p[kDateFormat] < kDateFormatCount;
}

// ---- the older layout: a trace slot record stored as it was in memory

namespace {

// Offsets of the trace slot record.
enum : std::size_t {
  // Here the fields lie on 4-byte boundaries, and the measured values are floats where the newer
  // image has scaled integers.
  kOldMode = 0, kOldPoints = 4, kOldView = 8, kOldScaleType = 12, kOldData = 16, kOldTop = 12032,
  kOldBottom = 12036, kOldLabel = 12040, kOldXStart = 12540, kOldXStop = 12544, kOldStartMHz = 12548,
  kOldStopMHz = 12552, kOldVelocity = 12568, kOldCableLoss = 12572, kOldCaptureTime = 12584, kOldLimit = 12592,
  kOldLimitOn = 12604,
};
constexpr std::size_t kOldLabelBytes = 500;
// The clock record of the capture time: second, minute, hour, day, month, -, year.
enum { kClockSecond = 0, kClockMinute = 1, kClockHour = 2, kClockDay = 3, kClockMonth = 4, kClockYear = 6 };
// The largest value that %02d still prints in two digits.
constexpr int kMaxClockField = 99;
// In hundredths of a metre, so 1250 m.
constexpr double kMaxDistanceCap = 125000;
// Hundredths as well: a trace without a distance axis gets a stop of 20.00.
constexpr std::int32_t kOldNonDtfStop = 2000;
constexpr const char* kOldCalDate = "200XXXXX000000";

// Float fields scaled into integer fields; a value that no integer field can
// hold (not finite, out of range) makes the conversion fail.
class Scaler {
 public:
  // Converting a double outside the target's range to an integer is undefined in C++, so every
  // value passes through checked before the cast.
  std::int32_t i32(double v) { return std::int32_t(checked(v, std::numeric_limits<std::int32_t>::min(), 2147483647.0)); }
  std::uint32_t u32(double v) { return std::uint32_t(checked(v, 0, 4294967295.0)); }
  bool ok() const { return ok_; }

 private:
  // Cuts toward zero before comparing, so -0.5 counts as 0 and fits an unsigned field. A failure
  // yields 0 and clears ok_, which is never set again; the conversion can therefore scale all its
  // fields and ask ok() once at the end.
  double checked(double v, double lo, double hi) {
    const double t = std::trunc(v);
    if (!std::isfinite(t) || t < lo || t > hi) {
      ok_ = false;
      return 0;
    }
    return t;
  }
  bool ok_ = true;
};

// Writes the date as year, month, day and the time as hour, minute, second, so year 26, month 1,
// day 2 gives 20260102. Each value is checked first because a three-digit one would push the
// following digits out of place in the fixed fields.
bool oldDateTime(const std::uint8_t* clock, std::uint8_t* p) {
  for (int f : {kClockSecond, kClockMinute, kClockHour, kClockDay, kClockMonth, kClockYear})
    if (clock[f] > kMaxClockField) return false;
  char text[16];
  std::snprintf(text, sizeof text, "20%02d%02d%02d", clock[kClockYear], clock[kClockMonth], clock[kClockDay]);
  std::memcpy(p + kDate, text, kDateBytes);
  std::snprintf(text, sizeof text, "%02d%02d%02d", clock[kClockHour], clock[kClockMinute], clock[kClockSecond]);
  std::memcpy(p + kTime, text, kTimeBytes);
  return true;
}

}  // namespace

// The range in hundredths of a metre, with velocity as a fraction of light speed: 0.8 and a 2 MHz
// step give 0.8 * 149.9 / 2 * 0.95 * 100, about 5696 or 56.96 m.
double traceFileMaxDistance(double velocity, double stepMHz) {
  // Written as a negation so that a NaN step, which fails every comparison, takes the cap together
  // with zero and negative steps.
  if (!(stepMHz > 0)) return kMaxDistanceCap;
  const double d = velocity * 149.9 / stepMHz * 0.95 * 100;
  return d > kMaxDistanceCap ? kMaxDistanceCap : d;
}

// Builds a current-layout image from an old record in three stages: the size, point count and
// codes are checked, the texts and fixed fields are filled in, then the floats go through one
// Scaler. A false result can come after the image is partly or wholly written, so the caller must
// not use it then.
bool traceFileConvertOld(const std::uint8_t* old, std::size_t size, TraceImage& image) {
  using namespace bytes;
  if (size != TRACE_OLD_IMAGE_SIZE) return false;
  const int points = getI16(old, kOldPoints);
  const int mode = getU16(old, kOldMode);
  const int scaleCode = traceScaleCode(getI32(old, kOldScaleType));
  const int modeCode = traceModeCode(mode);
  // The point count bounds the copy loop below, so it has to be checked before any point is read.
  if (points < 1 || points > TRACE_MAX_POINTS || scaleCode < 0 || modeCode == 0) return false;

  image.fill(0);
  std::uint8_t* p = image.data();
  if (!oldDateTime(old + kOldCaptureTime, p)) return false;
  char label[kOldLabelBytes + 1];
  getField(old, kOldLabel, label, kOldLabelBytes);
  // One byte less than the 80 of the field, so the zero from the fill terminates even a label that
  // had to be cut.
  putField(p, kLabel, label, 79);
  putField(p, kModeName, "Old Trace File", 80);
  putField(p, kMaker, "Undefined", 20);
  for (std::size_t o : {std::size_t(kModel), std::size_t(kVersion), std::size_t(kSerial)}) putField(p, o, "N/A", 4);
  putField(p, kBandName, "N/A", 4);
  putField(p, kUserName, "N/A", 4);
  const bool dtf = mode == TRACE_OBJECT_DTF;
  p[kDtfFlag] = dtf ? kDtfTrace : kOtherTrace;
  p[kScale] = std::uint8_t(scaleCode);
  p[kMode] = std::uint8_t(modeCode);
  p[kConst227] = 2;
  p[kConst228] = 1;
  putField(p, kSignature, "OV1", kSignatureBytes);
  p[kCalOn] = 1;
  putField(p, kCalDate, kOldCalDate, kCalDateBytes);

  Scaler s;
  const double xStart = getF32(old, kOldXStart), xStop = getF32(old, kOldXStop);
  // Only a DTF record has a distance axis in its x range; in the other modes the x range holds the
  // frequencies, which is why the start and stop in MHz come from different places below.
  putI32(p, kDtfStart, dtf ? s.i32(xStart * 100) : 0);
  putI32(p, kDtfStop, dtf ? s.i32(xStop * 100) : kOldNonDtfStop);
  putU32(p, kPoints, std::uint32_t(points));
  putU32(p, kPoints2, std::uint32_t(points));
  const double startMHz = dtf ? getF32(old, kOldStartMHz) : xStart;
  const double stopMHz = dtf ? getF32(old, kOldStopMHz) : xStop;
  const std::uint32_t startHz = s.u32(startMHz * 1000000), stopHz = s.u32(stopMHz * 1000000);
  putU32(p, kStartHz, startHz);
  putU32(p, kStopHz, stopHz);
  putU32(p, kSpanHz, stopHz - startHz);
  // The small addition keeps truncation from losing a step: 0.83 as a float lies just under 0.83
  // and would give 829, but with 0.0001 added it gives 830.
  const std::int32_t velocity = s.i32((getF32(old, kOldVelocity) + 0.0001) * 1000);
  putI32(p, kVelocity, velocity);
  putI32(p, kLoss1G, s.i32(getF32(old, kOldCableLoss) * 10000));
  const double spanMHz = (double(stopHz) - double(startHz)) / 1000000;
  // A full record counts half its points, so 1001 points over 1000 MHz give 1000 / 500 = 2 MHz.
  // This step serves the maximum distance only; the frequency of each point uses pointStepMHz.
  const double stepMHz = points == TRACE_MAX_POINTS ? spanMHz / (points / 2) : spanMHz / (points - 1);
  putI32(p, kMaxDistance, s.i32(traceFileMaxDistance(velocity / 1000.0, stepMHz)));
  putI32(p, kScaleTop, s.i32(getF32(old, kOldTop) * 100));
  putI32(p, kScaleBottom, s.i32(getF32(old, kOldBottom) * 100));
  p[kLimitOn] = getU32(old, kOldLimitOn) != 0;
  for (int i = 0; i < 3; ++i) putI32(p, kLimit + 4 * i, s.i32(getF32(old, kOldLimit + 4 * i) * 100));
  const double pointStepMHz = points > 1 ? spanMHz / (points - 1) : 0;
  for (int k = 0; k < points; ++k) {
    // Frequencies are stored in hundredths of a MHz: 100 MHz becomes 10000.
    putU32(p, kFreq + 4 * k, s.u32((startHz / 1000000.0 + pointStepMHz * k) * 100));
    // One float per point goes into the real array in hundredths; the imaginary array stays zero.
    putI32(p, kRe + 4 * k, s.i32(getF32(old, kOldData + 4 * k) * 100));
  }
  for (int i = 0; i < TRACE_MARKERS; ++i) {
    // Zero would be a valid marker value, so each slot is explicitly marked as unused.
    putU32(p, kMarkerFreq + 4 * i, TRACE_NO_MARKER);
    putU32(p, kMarkerDist + 4 * i, TRACE_NO_MARKER);
    putU32(p, kDeltaFreqValue + 4 * i, TRACE_NO_MARKER);
    putU32(p, kDeltaDistValue + 4 * i, TRACE_NO_MARKER);
  }
  p[kView] = std::uint8_t(getI16(old, kOldView));
  // The view is judged on the full 16-bit value, because the byte stored above would turn 256 into
  // a valid 0.
  return s.ok() && getI16(old, kOldView) >= 0 && getI16(old, kOldView) < kViewCount;
}

bool traceImageSignatureKnown(const TraceImage& image) {
  char signature[kSignatureBytes + 1];
  getField(image.data(), kSignature, signature, kSignatureBytes);
  return traceSignatureKnown(signature);
}

// Success means that the code unpacked to a whole image or that an old record was converted.
// Callers still need traceImageSignatureKnown and traceFileValidate before trusting the fields.
bool traceImageDecode(const std::uint8_t* code, std::size_t size, TraceImage& image) {
  if (size == 0 || size > TRACE_FILE_MAX_BYTES) return false;
  std::vector<std::uint8_t> decoded;
  if (!fileDecompress(code, size, TRACE_IMAGE_SIZE, decoded)) return false;
  // The unpacked length alone tells the layouts apart; traceFileConvertOld refuses any length but
  // its own, so a truncated image fails there.
  if (decoded.size() == TRACE_IMAGE_SIZE) {
    std::copy(decoded.begin(), decoded.end(), image.begin());
    return true;
  }
  return traceFileConvertOld(decoded.data(), decoded.size(), image);
}
