// Setup image: encoding field by field at the offsets of state_layout.h,
// checking a read image before anything of it reaches the instrument, and
// the apply steps shared by file loads and the in-memory snapshot.
#include "analysis/state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/marker.h"
#include "analysis/state_layout.h"
#include "core/bytes.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "dtf/window.h"
#include "measure/vswr.h"
#include "power/powermeter.h"
#include "storage/file.h"
#include "storage/rlcode.h"

using namespace stateimg;

namespace {

// Point counts accepted for the sweep and, through dtfSound, for the DTF survey as well. An image
// holding any other count is refused whole, so a new choice has to be added here before its files
// can be loaded.
constexpr int kPointChoices[] = {61, 126, 251, 501, 1001};
// Both supplies are checked against this list even when the load then leaves the live bias tee
// alone, because the check knows nothing of that choice.
constexpr int kBiasVoltages[] = {12, 15, 18, 21, 24};
constexpr int kObjects[] = {OBJECT_VSWR, OBJECT_DTF,   OBJECT_CABLE,   OBJECT_POWER,
                            OBJECT_ILOSS, OBJECT_IGAIN, OBJECT_RFSOURCE};
// The analyzer's whole frequency range, whatever the model.
constexpr std::uint32_t kLowestHz = 25000000u, kHighestHz = 4000000000u;
// The display flags of stSYSTEM kept in the image start at its second menu flag.
constexpr int kFirstSysFlag = 1;
// Bounds used by pmSound, both ends included: a frequency of 20.0 MHz and an offset of 60.0 pass,
// 19.9 and 60.1 do not.
constexpr float kPmLowestMHz = 20.0f, kPmHighestMHz = 4000.0f, kPmExtOffsetMax = 60.0f;
constexpr std::size_t kFileMaxBytes = 2 * IMAGE_SIZE;
constexpr std::size_t kSnapshotNone = 0;

// Starts empty, so each use tests the callback before calling it.
stSTATEHOOKS _hooks{};
// False until stateLoadLast has finished. stateApplyImage reads it to decide whether the image
// sets the mode on screen or the screen sets the mode of the sweep.
bool _startupComplete = false;
// Full image held in memory, empty until the first stateSaveNOverlay. Applying it does not clear
// it, so one snapshot can be applied repeatedly.
std::vector<std::uint8_t> _snapshot;

template <class T, std::size_t N>
bool oneOf(const T (&set)[N], long v) {
  return std::find(std::begin(set), std::end(set), v) != std::end(set);
}
// Takes an unsigned value so that a signed field converted to it also fails when negative: -1
// becomes 4294967295, which is above 1.
bool flag(std::uint32_t v) { return v <= 1; }
// Rejects NaN as well as both infinities.
bool finite(float v) { return std::isfinite(v); }

// ---- array helpers

void putFloats(std::uint8_t* p, std::size_t o, const float* v, int n) {
  // Element i lies i * F32 bytes after o. getFloats uses the same stride, so the two must change
  // together.
  for (int i = 0; i < n; ++i) bytes::putF32(p, o + std::size_t(i) * F32, v[i]);
}
void getFloats(const std::uint8_t* p, std::size_t o, float* v, int n) {
  for (int i = 0; i < n; ++i) v[i] = bytes::getF32(p, o + std::size_t(i) * F32);
}
// Each value takes CPLX bytes, the real part first and the imaginary part F32 bytes later; getCplx
// relies on this order.
void putCplx(std::uint8_t* p, std::size_t o, const cplx* v, int n) {
  for (int i = 0; i < n; ++i) {
    bytes::putF32(p, o + std::size_t(i) * CPLX, v[i].real());
    bytes::putF32(p, o + std::size_t(i) * CPLX + F32, v[i].imag());
  }
}
void getCplx(const std::uint8_t* p, std::size_t o, cplx* v, int n) {
  for (int i = 0; i < n; ++i)
    v[i] = cplx(bytes::getF32(p, o + std::size_t(i) * CPLX), bytes::getF32(p, o + std::size_t(i) * CPLX + F32));
}
// Three consecutive floats in the order top, bottom, range. getScale fills the structure by
// position, so the order of the members of stSCALE matters too.
void putScale(std::uint8_t* p, std::size_t o, const stSCALE& s) {
  const float v[3] = {s.top, s.bottom, s.range};
  putFloats(p, o, v, 3);
}
stSCALE getScale(const std::uint8_t* p, std::size_t o) {
  return {bytes::getF32(p, o), bytes::getF32(p, o + F32), bytes::getF32(p, o + 2 * F32)};
}
// The range has to be strictly positive: a scale with range 0 makes the whole image unacceptable.
bool soundScale(const stSCALE& s) { return finite(s.top) && finite(s.bottom) && finite(s.range) && s.range > 0; }
void putBytes(std::uint8_t* p, std::size_t o, const std::uint8_t* v, int n) { std::copy(v, v + n, p + o); }
void getBytes(const std::uint8_t* p, std::size_t o, std::uint8_t* v, int n) { std::copy(p + o, p + o + n, v); }

// ---- sweep context

void putGrid(std::uint8_t* p, std::size_t o, const stCALGRID& g) {
  bytes::putU32(p, o + GRID_START, g.start);
  bytes::putU32(p, o + GRID_STOP, g.stop);
  bytes::putU32(p, o + GRID_STEP, g.step);
  bytes::putText(p, o + GRID_RANGE, g.range, VSWR_LABEL);
  bytes::putText(p, o + GRID_DATE, g.date, VSWR_LABEL);
}
void getGrid(const std::uint8_t* p, std::size_t o, stCALGRID& g) {
  g.start = bytes::getU32(p, o + GRID_START);
  g.stop = bytes::getU32(p, o + GRID_STOP);
  g.step = bytes::getU32(p, o + GRID_STEP);
  bytes::getText(p, o + GRID_RANGE, g.range, VSWR_LABEL);
  bytes::getText(p, o + GRID_DATE, g.date, VSWR_LABEL);
}

// The order of this table is the order of the labels in the image, and encoding and decoding both
// go through it; swapping two entries would exchange those labels in files already saved. The
// index is not checked, so callers stay below SW_LABEL_COUNT.
char* sweepLabel(stVSWR& v, int i) {
  char* labels[SW_LABEL_COUNT] = {v.startLabel, v.stopLabel, v.centreLabel, v.spanLabel, v.pointsLabel,
                                  v.sweepTimeLabel};
  return labels[i];
}

// Writes the sweep and the kept part of the system settings relative to the start of the sweep
// block. The caller holds dtfLock. The sweep is not const because sweepLabel hands out writable
// pointers, though nothing in it is changed here.
void encodeSweep(std::uint8_t* p, stVSWR& v, const stSYSTEM& sys) {
  putBytes(p, SW_CAL_VALID, v.calValid, 3);
  p[SW_CAL_TEMP_OK] = v.calTemperatureOk;
  putBytes(p, SW_STANDARD_DONE, v.standardDone, 4);
  putGrid(p, SW_REFL_GRID, v.reflGrid);
  putGrid(p, SW_TWO_PORT_GRID, v.twoPortGrid);
  putBytes(p, SW_LIMIT_ON, v.limitOn, 4);
  bytes::putI32(p, SW_POINTS, v.points);
  // Five consecutive 32-bit words from SW_START. The stop edge is i = 1 and lands at SW_START + 4,
  // which has to agree with SW_STOP, the offset used for reading it back.
  const std::uint32_t plan[] = {v.start, v.stop, v.centre, v.span, v.step};
  for (int i = 0; i < 5; ++i) bytes::putU32(p, SW_START + std::size_t(i) * 4, plan[i]);
  for (int i = 0; i < SW_LABEL_COUNT; ++i)
    bytes::putText(p, SW_LABELS + std::size_t(i) * VSWR_LABEL, sweepLabel(v, i), VSWR_LABEL);
  bytes::putF32(p, SW_SWEEP_TIME, v.sweepTime);
  bytes::putI32(p, SW_VIEW, v.view);
  bytes::putI32(p, SW_POINTS_MEASURED, v.pointsMeasured);
  bytes::putI32(p, SW_CURRENT_POINT, v.currentPoint.load());
  putCplx(p, SW_CORRECTED, v.corrected, VSWR_MAX_POINTS);
  putFloats(p, SW_VSWR, v.vswr, VSWR_MAX_POINTS);
  putFloats(p, SW_RETURN_LOSS, v.returnLoss, VSWR_MAX_POINTS);
  putFloats(p, SW_CABLE_LOSS, v.cableLoss, VSWR_MAX_POINTS);
  bytes::putU32(p, SW_TWO_PORT_SWITCH, v.twoPortSwitch.load());
  bytes::putI32(p, SW_MODE, v.mode);
  // Slots follow each other without a gap, each CAL_ENTRIES * CPLX bytes long, so slot 2 starts
  // two such lengths after SW_CAL.
  for (int s = 0; s < CAL_SLOTS; ++s) putCplx(p, SW_CAL + std::size_t(s) * CAL_ENTRIES * CPLX, v.cal[s], CAL_ENTRIES);
  bytes::putF32(p, SW_CAL_TEMPERATURE, v.calTemperature);
  bytes::putF32(p, SW_GAIN_AT_CAL, v.gainAtCal);
  p[SW_DATE_FORMAT_AT_CAL] = v.dateFormatAtCal;
  p[SW_DEBUG_PATH] = v.debugPath;
  putFloats(p, SW_AVERAGE, v.average, SW_VIEWS);
  for (int i = 0; i < SW_VIEWS; ++i) putScale(p, SW_SCALE + std::size_t(i) * 3 * F32, v.scale[i]);
  // This order is fixed by the file: decodeSweep assigns the five values by index, for the upper
  // and the lower limits alike.
  const float limits[SW_LIMIT_COUNT] = {v.limitVswr, v.limitRl, v.limitCable, v.limitGain, v.limitLoss};
  putFloats(p, SW_LIMITS, limits, SW_LIMIT_COUNT);
  const float lowers[SW_LIMIT_COUNT] = {v.lowerVswr, v.lowerRl, v.lowerCable, v.lowerGain, v.lowerLoss};
  putFloats(p, SW_LOWER_LIMITS, lowers, SW_LIMIT_COUNT);
  for (int i = 0; i < VSWR_MAX_POINTS; ++i) bytes::putI16(p, SW_FAIL_MARK + std::size_t(i) * 2, v.failMark[i]);
  // Copying starts at menuFlags[1], so the first flag is neither saved here nor changed by a load.
  putBytes(p, SW_SYS_FLAGS, sys.menuFlags + kFirstSysFlag, SW_SYS_FLAG_COUNT);
  bytes::putI32(p, SW_SYS_BIAS_VOLTAGE, sys.biasVoltage);
  bytes::putI32(p, SW_SYS_BIAS_VOLTAGE2, sys.biasVoltage2);
  p[SW_SYS_BIAS_ON] = sys.biasTeeOn;
  p[SW_SYS_BIAS2_ON] = sys.biasTee2On;
}

// Accepts n consecutive bytes only if each is exactly 0 or 1. Callers pass a count above 1 to
// cover neighbouring fields in one go, which ties them to the order of the fields in the layout.
bool flagsSound(const std::uint8_t* p, std::size_t o, int n) {
  return std::all_of(p + o, p + o + n, [](std::uint8_t b) { return flag(b); });
}

// A calibration grid: edges in order and a step above 0, unless the grid is
// narrower than its intervals (then it has one point).
bool gridSound(const std::uint8_t* p, std::size_t o) {
  // The order of the edges is tested before the width is taken, because the subtraction is
  // unsigned: start 100 and stop 90 would give 4294967286 instead of -10. Equal edges pass the
  // first test.
  const std::uint32_t start = bytes::getU32(p, o + GRID_START), stop = bytes::getU32(p, o + GRID_STOP);
  if (start > stop) return false;
  return bytes::getU32(p, o + GRID_STEP) > 0 || stop - start < std::uint32_t(CAL_POINTS - 1);
}

// Works on the raw bytes alone, so a refusal leaves the live sweep as it was. Centre, span and
// sweep position are not examined, since decodeSweep derives the first two and resets a position
// that does not fit.
bool sweepSound(const std::uint8_t* p) {
  const int points = bytes::getI32(p, SW_POINTS);
  const std::uint32_t start = bytes::getU32(p, SW_START), stop = bytes::getU32(p, SW_STOP);
  const std::int32_t view = bytes::getI32(p, SW_VIEW);
  // Start must be strictly below stop, so the span is at least 1 Hz, while the outer limits
  // themselves are allowed: 25000000 to 4000000000 passes, 25000000 to 25000000 does not. The two
  // bytes checked from SW_SYS_BIAS_ON are the switches of both bias supplies, which therefore have
  // to stay adjacent.
  bool ok = oneOf(kPointChoices, points) && view >= 0 && view < SW_VIEWS && start >= kLowestHz && start < stop &&
            stop <= kHighestHz && oneOf(kObjects, bytes::getI32(p, SW_MODE)) &&
            flag(bytes::getU32(p, SW_TWO_PORT_SWITCH)) && p[SW_DATE_FORMAT_AT_CAL] <= 2 &&
            flagsSound(p, SW_CAL_VALID, 3) && flagsSound(p, SW_CAL_TEMP_OK, 1) &&
            flagsSound(p, SW_STANDARD_DONE, 4) && flagsSound(p, SW_LIMIT_ON, 4) &&
            flagsSound(p, SW_SYS_FLAGS, SW_SYS_FLAG_COUNT) && flagsSound(p, SW_SYS_BIAS_ON, 2) &&
            oneOf(kBiasVoltages, bytes::getI32(p, SW_SYS_BIAS_VOLTAGE)) &&
            oneOf(kBiasVoltages, bytes::getI32(p, SW_SYS_BIAS_VOLTAGE2)) && finite(bytes::getF32(p, SW_SWEEP_TIME));
  // With ok on the left of each test, one failure skips the remaining checks and can't be turned
  // back into success.
  for (std::size_t grid : {SW_REFL_GRID, SW_TWO_PORT_GRID}) ok = ok && gridSound(p, grid);
  for (int i = 0; i < SW_VIEWS; ++i) ok = ok && soundScale(getScale(p, SW_SCALE + std::size_t(i) * 3 * F32));
  for (int i = 0; i < SW_LIMIT_COUNT; ++i)
    ok = ok && finite(bytes::getF32(p, SW_LIMITS + std::size_t(i) * F32)) &&
         finite(bytes::getF32(p, SW_LOWER_LIMITS + std::size_t(i) * F32));
  return ok;
}

// Expects bytes that sweepSound has accepted and a caller that holds dtfLock. The stored step is
// not read back; applySweepAndDtf calls vswrRefreshPlan once the lock is released.
void decodeSweep(const std::uint8_t* p, stVSWR& v, stSYSTEM& sys, bool keepBiasTee) {
  getBytes(p, SW_CAL_VALID, v.calValid, 3);
  v.calTemperatureOk = p[SW_CAL_TEMP_OK];
  getBytes(p, SW_STANDARD_DONE, v.standardDone, 4);
  getGrid(p, SW_REFL_GRID, v.reflGrid);
  getGrid(p, SW_TWO_PORT_GRID, v.twoPortGrid);
  getBytes(p, SW_LIMIT_ON, v.limitOn, 4);
  v.points = bytes::getI32(p, SW_POINTS);
  v.start = bytes::getU32(p, SW_START);
  v.stop = bytes::getU32(p, SW_STOP);
  // Derived from the edges rather than taken on trust.
  v.centre = vswrMidpoint(v.start, v.stop);
  v.span = v.stop - v.start;
  for (int i = 0; i < SW_LABEL_COUNT; ++i)
    bytes::getText(p, SW_LABELS + std::size_t(i) * VSWR_LABEL, sweepLabel(v, i), VSWR_LABEL);
  v.sweepTime = bytes::getF32(p, SW_SWEEP_TIME);
  v.view = bytes::getI32(p, SW_VIEW);
  // The sweep position is a moment of the worker (in DTF it counts the DTF's
  // points): one outside this sweep starts it again rather than refusing the file.
  const std::int32_t measured = bytes::getI32(p, SW_POINTS_MEASURED);
  const std::int32_t current = bytes::getI32(p, SW_CURRENT_POINT);
  // The measured count may equal the number of points, but the current index may not. With 251
  // points, measured 251 and current 250 are kept, while current 251 sets both to 0, so the pair
  // never mixes a restored value with a reset one.
  const bool positionFits = measured >= 0 && measured <= v.points && current >= 0 && current < v.points;
  v.pointsMeasured = positionFits ? measured : 0;
  v.currentPoint = positionFits ? current : 0;
  getCplx(p, SW_CORRECTED, v.corrected, VSWR_MAX_POINTS);
  getFloats(p, SW_VSWR, v.vswr, VSWR_MAX_POINTS);
  getFloats(p, SW_RETURN_LOSS, v.returnLoss, VSWR_MAX_POINTS);
  getFloats(p, SW_CABLE_LOSS, v.cableLoss, VSWR_MAX_POINTS);
  v.twoPortSwitch = bytes::getU32(p, SW_TWO_PORT_SWITCH);
  v.mode = bytes::getI32(p, SW_MODE);
  for (int s = 0; s < CAL_SLOTS; ++s) getCplx(p, SW_CAL + std::size_t(s) * CAL_ENTRIES * CPLX, v.cal[s], CAL_ENTRIES);
  v.calTemperature = bytes::getF32(p, SW_CAL_TEMPERATURE);
  v.gainAtCal = bytes::getF32(p, SW_GAIN_AT_CAL);
  v.dateFormatAtCal = p[SW_DATE_FORMAT_AT_CAL];
  v.debugPath = p[SW_DEBUG_PATH];
  getFloats(p, SW_AVERAGE, v.average, SW_VIEWS);
  for (int i = 0; i < SW_VIEWS; ++i) v.scale[i] = getScale(p, SW_SCALE + std::size_t(i) * 3 * F32);
  // One buffer serves both sets of limits; the upper ones must be assigned before the second
  // getFloats overwrites it.
  float limits[SW_LIMIT_COUNT];
  getFloats(p, SW_LIMITS, limits, SW_LIMIT_COUNT);
  v.limitVswr = limits[0], v.limitRl = limits[1], v.limitCable = limits[2], v.limitGain = limits[3],
  v.limitLoss = limits[4];
  getFloats(p, SW_LOWER_LIMITS, limits, SW_LIMIT_COUNT);
  v.lowerVswr = limits[0], v.lowerRl = limits[1], v.lowerCable = limits[2], v.lowerGain = limits[3],
  v.lowerLoss = limits[4];
  for (int i = 0; i < VSWR_MAX_POINTS; ++i) v.failMark[i] = bytes::getI16(p, SW_FAIL_MARK + std::size_t(i) * 2);
  getBytes(p, SW_SYS_FLAGS, sys.menuFlags + kFirstSysFlag, SW_SYS_FLAG_COUNT);
  // Only the bias tee fields may stand below this return. Anything else added there would be
  // skipped for the last state and the snapshot. The display flags above are restored in either
  // case.
  if (keepBiasTee) return;
  sys.biasVoltage = bytes::getI32(p, SW_SYS_BIAS_VOLTAGE);
  sys.biasVoltage2 = bytes::getI32(p, SW_SYS_BIAS_VOLTAGE2);
  sys.biasTeeOn = p[SW_SYS_BIAS_ON];
  sys.biasTee2On = p[SW_SYS_BIAS2_ON];
}

// ---- DTF context

void encodeDtf(std::uint8_t* p, const stDTF& d) {
  // Both status words are written to fill their places in the image, but decodeDtf ignores them
  // and sets the live ones to 0.
  bytes::putI32(p, DT_STATUS, d.status);
  bytes::putI32(p, DT_STATUS2, d.status2);
  bytes::putU32(p, DT_SURVEY_POINT, d.surveyPoint);
  bytes::putF32(p, DT_START_DISTANCE, d.fStartDistance);
  bytes::putF32(p, DT_STOP_DISTANCE, d.fStopDistance);
  bytes::putF32(p, DT_CENTRE_DISTANCE, d.fCenterDistance);
  bytes::putText(p, DT_START_LABEL, d.szStartLabel, DTF_LABEL);
  bytes::putText(p, DT_STOP_LABEL, d.szStopLabel, DTF_LABEL);
  bytes::putF32(p, DT_VELOCITY, d.fVelocity);
  bytes::putF32(p, DT_CABLE_LOSS, d.fCableLoss);
  bytes::putText(p, DT_CABLE_NAME, d.szCableName, DTF_CABLE_NAME);
  bytes::putI32(p, DT_DISPLAY, d.nDisplay);
  bytes::putU32(p, DT_UNIT, d.nUnit);
  bytes::putU32(p, DT_WINDOW, d.nWindow);
  putScale(p, DT_VSWR_SCALE, d.vswrScale);
  putScale(p, DT_RL_SCALE, d.rlScale);
  bytes::putF32(p, DT_MEAN_VSWR, d.fMeanVswr);
  bytes::putF32(p, DT_MEAN_RL, d.fMeanRl);
  // Position as two signed and size as two unsigned 16-bit values, 8 bytes in all. They occupy
  // their place in the image although no load takes them back.
  bytes::putI16(p, DT_CHART_RECT, d.chartRect.x);
  bytes::putI16(p, DT_CHART_RECT + 2, d.chartRect.y);
  bytes::putU16(p, DT_CHART_RECT + 4, d.chartRect.w);
  bytes::putU16(p, DT_CHART_RECT + 6, d.chartRect.h);
  bytes::putF32(p, DT_STEP, d.fStep);
  bytes::putF32(p, DT_DISTANCE_STEP, d.fDistanceStep);
  putCplx(p, DT_CORRECTED, d.corrected, DTF_MAX_POINTS);
  putFloats(p, DT_VSWR_DISPLAY, d.vswrDisplay, DTF_DISPLAY_POINTS);
  putFloats(p, DT_RL_DISPLAY, d.rlDisplay, DTF_DISPLAY_POINTS);
  bytes::putF32(p, DT_LIMIT_VSWR, d.limitVswr);
  bytes::putF32(p, DT_LIMIT_RL, d.limitRl);
  bytes::putU32(p, DT_LIMIT_STATE, d.limitState);
  bytes::putU32(p, DT_DISTANCE_LIMIT, d.nDistanceLimit);
  bytes::putF32(p, DT_CABLE_LOSS_2G, d.fCableLoss2G);
  bytes::putF32(p, DT_LOWER_VSWR, d.lowerVswr);
  bytes::putF32(p, DT_LOWER_RL, d.lowerRl);
}

// Judges the DTF block before anything is decoded. Velocity must lie above 0 and up to 1, the stop
// distance above 0, and both cable losses may be 0 but not negative.
bool dtfSound(const std::uint8_t* p) {
  const float velocity = bytes::getF32(p, DT_VELOCITY);
  const float stop = bytes::getF32(p, DT_STOP_DISTANCE);
  const float loss = bytes::getF32(p, DT_CABLE_LOSS), loss2 = bytes::getF32(p, DT_CABLE_LOSS_2G);
  const std::uint32_t distanceLimit = bytes::getU32(p, DT_DISTANCE_LIMIT);
  // The survey point is converted to long for the lookup. Where long has 32 bits, a huge stored
  // value turns negative and still matches no choice.
  bool ok = oneOf(kPointChoices, long(bytes::getU32(p, DT_SURVEY_POINT))) &&
            flag(std::uint32_t(bytes::getI32(p, DT_DISPLAY))) && flag(bytes::getU32(p, DT_UNIT)) &&
            bytes::getU32(p, DT_WINDOW) < std::uint32_t(DTF_WINDOWS) && finite(velocity) && velocity > 0 &&
            velocity <= 1 && finite(stop) && stop > 0 && finite(loss) && loss >= 0 && finite(loss2) && loss2 >= 0 &&
            distanceLimit > 0 && distanceLimit <= DTF_MAX_DISTANCE_LIMIT && flag(bytes::getU32(p, DT_LIMIT_STATE)) &&
            soundScale(getScale(p, DT_VSWR_SCALE)) && soundScale(getScale(p, DT_RL_SCALE));
  // These fields have no range to meet; they only have to be real numbers.
  for (std::size_t o : {DT_START_DISTANCE, DT_CENTRE_DISTANCE, DT_STEP, DT_DISTANCE_STEP, DT_LIMIT_VSWR, DT_LIMIT_RL,
                        DT_LOWER_VSWR, DT_LOWER_RL})
    ok = ok && finite(bytes::getF32(p, o));
  return ok;
}

// The chart rectangle is the screen's own layout and stays.
void decodeDtf(const std::uint8_t* p, stDTF& d) {
  // Takes over values that dtfSound has accepted, under the lock held by applySweepAndDtf, so
  // parameters, traces and the cleared status change together for others who take that lock.
  d.surveyPoint = bytes::getU32(p, DT_SURVEY_POINT);
  d.fStartDistance = bytes::getF32(p, DT_START_DISTANCE);
  d.fStopDistance = bytes::getF32(p, DT_STOP_DISTANCE);
  d.fCenterDistance = bytes::getF32(p, DT_CENTRE_DISTANCE);
  bytes::getText(p, DT_START_LABEL, d.szStartLabel, DTF_LABEL);
  bytes::getText(p, DT_STOP_LABEL, d.szStopLabel, DTF_LABEL);
  d.fVelocity = bytes::getF32(p, DT_VELOCITY);
  d.fCableLoss = bytes::getF32(p, DT_CABLE_LOSS);
  bytes::getText(p, DT_CABLE_NAME, d.szCableName, DTF_CABLE_NAME);
  d.nDisplay = bytes::getI32(p, DT_DISPLAY);
  d.nUnit = bytes::getU32(p, DT_UNIT);
  d.nWindow = bytes::getU32(p, DT_WINDOW);
  d.vswrScale = getScale(p, DT_VSWR_SCALE);
  d.rlScale = getScale(p, DT_RL_SCALE);
  d.fMeanVswr = bytes::getF32(p, DT_MEAN_VSWR);
  d.fMeanRl = bytes::getF32(p, DT_MEAN_RL);
  d.fStep = bytes::getF32(p, DT_STEP);
  d.fDistanceStep = bytes::getF32(p, DT_DISTANCE_STEP);
  getCplx(p, DT_CORRECTED, d.corrected, DTF_MAX_POINTS);
  getFloats(p, DT_VSWR_DISPLAY, d.vswrDisplay, DTF_DISPLAY_POINTS);
  getFloats(p, DT_RL_DISPLAY, d.rlDisplay, DTF_DISPLAY_POINTS);
  d.limitVswr = bytes::getF32(p, DT_LIMIT_VSWR);
  d.limitRl = bytes::getF32(p, DT_LIMIT_RL);
  d.limitState = bytes::getU32(p, DT_LIMIT_STATE);
  d.nDistanceLimit = bytes::getU32(p, DT_DISTANCE_LIMIT);
  d.fCableLoss2G = bytes::getF32(p, DT_CABLE_LOSS_2G);
  d.lowerVswr = bytes::getF32(p, DT_LOWER_VSWR);
  d.lowerRl = bytes::getF32(p, DT_LOWER_RL);
  // The restored parameters start a fresh calculation.
  d.status = 0;
  d.status2 = 0;
}

// ---- power meter

void encodePm(std::uint8_t* p, const stPM& m) {
  // The failure and calibration-loaded bytes are stored as they stand, yet decodePm puts 0 in
  // both, so a load never brings them back.
  p[PM_KIND] = m.kind;
  p[PM_SPARE] = m.spare;
  p[PM_FAILURE] = m.failure;
  p[PM_CAL_LOADED] = m.calLoaded;
  bytes::putF32(p, PM_FREQUENCY, m.frequency);
  bytes::putF32(p, PM_EXT_OFFSET, m.extOffset);
  bytes::putF32(p, PM_ZERO_OFFSET, m.zeroOffset);
  bytes::putU32(p, PM_ROWS, m.rowsPerBand);
  bytes::putU16(p, PM_DETECTOR, m.detector);
  bytes::putF32(p, PM_POWER, m.power);
  bytes::putI16(p, PM_MODEL, m.model);
  bytes::putU32(p, PM_REF_MODE, m.refMode);
  bytes::putF32(p, PM_REFERENCE, m.reference);
  bytes::putF32(p, PM_SCALE_MAX, m.scaleMax);
  bytes::putF32(p, PM_SCALE_MIN, m.scaleMin);
  bytes::putU16(p, PM_LIMIT_ON, m.limitOn);
  bytes::putF32(p, PM_UPPER, m.upperLimit);
  bytes::putF32(p, PM_LOWER, m.lowerLimit);
  bytes::putU32(p, PM_DISPLAY_MODE, m.displayMode);
}

// A model of -1 is accepted without a table row; any other number must be known to pmModelRow. The
// top of the scale must lie strictly above the bottom, so equal ends are refused. The last test
// covers two consecutive bytes starting at the failure flag.
bool pmSound(const std::uint8_t* p) {
  const int model = bytes::getI16(p, PM_MODEL);
  const std::uint32_t rows = bytes::getU32(p, PM_ROWS);
  const float mhz = bytes::getF32(p, PM_FREQUENCY), offset = bytes::getF32(p, PM_EXT_OFFSET);
  const float top = bytes::getF32(p, PM_SCALE_MAX), bottom = bytes::getF32(p, PM_SCALE_MIN);
  bool ok = (p[PM_KIND] == PM_KIND_PEAK || p[PM_KIND] == PM_KIND_AVERAGE || p[PM_KIND] == PM_KIND_REPORTING) &&
            (rows == std::uint32_t(PM_PEAK_ROWS) || rows == std::uint32_t(PM_AVERAGE_ROWS)) &&
            (model == -1 || pmModelRow(model) != nullptr) && flag(bytes::getU32(p, PM_REF_MODE)) &&
            bytes::getU32(p, PM_DISPLAY_MODE) <= PM_MODE_REVERSE && finite(mhz) && mhz >= kPmLowestMHz &&
            mhz <= kPmHighestMHz && finite(offset) && offset >= 0 && offset <= kPmExtOffsetMax && finite(top) &&
            finite(bottom) && top > bottom && flag(bytes::getU16(p, PM_LIMIT_ON)) && flagsSound(p, PM_FAILURE, 2);
  // These may be negative or large, but a NaN or an infinity in one of them refuses the image.
  for (std::size_t o : {PM_ZERO_OFFSET, PM_POWER, PM_REFERENCE, PM_UPPER, PM_LOWER})
    ok = ok && finite(bytes::getF32(p, o));
  return ok;
}

// The calibration-download flags start over: the sensor's tables are fetched again.
void decodePm(const std::uint8_t* p, stPM& m) {
  m.kind = p[PM_KIND];
  m.spare = p[PM_SPARE];
  m.failure = 0;
  m.calLoaded = 0;
  m.frequency = bytes::getF32(p, PM_FREQUENCY);
  m.extOffset = bytes::getF32(p, PM_EXT_OFFSET);
  m.zeroOffset = bytes::getF32(p, PM_ZERO_OFFSET);
  m.rowsPerBand = bytes::getU32(p, PM_ROWS);
  m.detector = bytes::getU16(p, PM_DETECTOR);
  m.power = bytes::getF32(p, PM_POWER);
  m.model = bytes::getI16(p, PM_MODEL);
  m.refMode = bytes::getU32(p, PM_REF_MODE);
  m.reference = bytes::getF32(p, PM_REFERENCE);
  m.scaleMax = bytes::getF32(p, PM_SCALE_MAX);
  m.scaleMin = bytes::getF32(p, PM_SCALE_MIN);
  m.limitOn = bytes::getU16(p, PM_LIMIT_ON);
  m.upperLimit = bytes::getF32(p, PM_UPPER);
  m.lowerLimit = bytes::getF32(p, PM_LOWER);
  m.displayMode = bytes::getU32(p, PM_DISPLAY_MODE);
}

// ---- markers

std::size_t markerAt(int t, int n) { return MK_TABLES + std::size_t(t * MARKER_COUNT + n) * MR_SIZE; }

// The offset is that of the whole record, taken from markerAt, and the MR_ offsets count from
// there. decodeMarker mirrors this field by field.
void encodeMarker(std::uint8_t* p, std::size_t o, const stMARKER& m) {
  p[o + MR_ON] = m.on;
  p[o + MR_DELTA] = m.delta;
  bytes::putI16(p, o + MR_POINT, m.point);
  bytes::putF32(p, o + MR_VALUE, m.value);
  bytes::putF32(p, o + MR_DELTA_VALUE, m.deltaValue);
  bytes::putF32(p, o + MR_DELTA_X, m.deltaX);
  bytes::putF32(p, o + MR_REF_VALUE, m.refValue);
  bytes::putI16(p, o + MR_REF_POINT, m.refPoint);
  bytes::putText(p, o + MR_LABEL, m.label, sizeof m.label);
  bytes::putText(p, o + MR_REF_LABEL, m.refLabel, sizeof m.refLabel);
}

void decodeMarker(const std::uint8_t* p, std::size_t o, stMARKER& m) {
  m.on = p[o + MR_ON];
  m.delta = p[o + MR_DELTA];
  m.point = bytes::getI16(p, o + MR_POINT);
  m.value = bytes::getF32(p, o + MR_VALUE);
  m.deltaValue = bytes::getF32(p, o + MR_DELTA_VALUE);
  m.deltaX = bytes::getF32(p, o + MR_DELTA_X);
  m.refValue = bytes::getF32(p, o + MR_REF_VALUE);
  m.refPoint = bytes::getI16(p, o + MR_REF_POINT);
  bytes::getText(p, o + MR_LABEL, m.label, sizeof m.label);
  bytes::getText(p, o + MR_REF_LABEL, m.refLabel, sizeof m.refLabel);
}

void encodeMarkers(std::uint8_t* p) {
  for (int t = 0; t < MARKER_TABLES; ++t) {
    // Records are stored table by table: marker 0 of table 1 follows directly after the last
    // marker of table 0.
    for (int n = 0; n < MARKER_COUNT; ++n) encodeMarker(p, markerAt(t, n), markerTable(t)[n]);
    bytes::putI32(p, MK_CURRENT_COPY + std::size_t(t) * 4, markerGetCurrentCopy(t));
  }
  // The on states are packed into one word, bit i for band marker i: markers 0 and 1 on and the
  // others off give 1 + 2 = 3.
  std::uint32_t mask = 0;
  for (int i = 0; i < BANDMARKER_COUNT; ++i) {
    const stBANDMARKER* b = bandmarkerGet(i);
    bytes::putI32(p, MK_BAND_START + std::size_t(i) * 4, b->start);
    bytes::putI32(p, MK_BAND_STOP + std::size_t(i) * 4, b->stop);
    p[MK_BAND_EDIT_STOP + std::size_t(i)] = b->editStop;
    if (b->on) mask |= 1u << i;
  }
  bytes::putU32(p, MK_BAND_MASK, mask);
  bytes::putI32(p, MK_BAND_SELECTED, bandmarkerGetSelected());
}

// The bound is the capacity of the traces, not the number of points in the current sweep.
bool pointSound(int point) { return point >= 0 && point < VSWR_MAX_POINTS; }

// The mask test refuses a bit set beyond the last band marker. Selected band, current copies and
// points must all be within their tables, since they serve as indices after the load.
bool markersSound(const std::uint8_t* p) {
  bool ok = bytes::getU32(p, MK_BAND_MASK) < (1u << BANDMARKER_COUNT) &&
            bytes::getI32(p, MK_BAND_SELECTED) >= 0 && bytes::getI32(p, MK_BAND_SELECTED) < BANDMARKER_COUNT &&
            flagsSound(p, MK_BAND_EDIT_STOP, BANDMARKER_COUNT);
  for (int t = 0; t < MARKER_TABLES; ++t) {
    const std::int32_t copy = bytes::getI32(p, MK_CURRENT_COPY + std::size_t(t) * 4);
    ok = ok && copy >= 0 && copy < MARKER_COUNT;
    for (int n = 0; n < MARKER_COUNT; ++n) {
      const std::size_t o = markerAt(t, n);
      // The two flag bytes from MR_ON are the on and delta flags of this marker.
      ok = ok && flagsSound(p, o + MR_ON, 2) && pointSound(bytes::getI16(p, o + MR_POINT)) &&
           pointSound(bytes::getI16(p, o + MR_REF_POINT));
    }
  }
  for (int i = 0; i < BANDMARKER_COUNT; ++i) {
    const std::int32_t start = bytes::getI32(p, MK_BAND_START + std::size_t(i) * 4);
    const std::int32_t stop = bytes::getI32(p, MK_BAND_STOP + std::size_t(i) * 4);
    // The start is bounded before the minimum width is added to it; && stops there, so a corrupt
    // start near the largest integer never reaches the addition and cannot overflow it.
    ok = ok && start >= 0 && start <= BANDMARKER_START_MAX && stop >= start + BANDMARKER_MIN_WIDTH && stop <= BANDMARKER_PIXELS;
  }
  return ok;
}

// Fills the tables and the current copies only. stateApplyImage calls markerRestoreCurrent later,
// once the mode on screen has been set.
void decodeMarkerTables(const std::uint8_t* p) {
  for (int t = 0; t < MARKER_TABLES; ++t) {
    for (int n = 0; n < MARKER_COUNT; ++n) decodeMarker(p, markerAt(t, n), markerTable(t)[n]);
    markerSetCurrentCopy(t, bytes::getI32(p, MK_CURRENT_COPY + std::size_t(t) * 4));
  }
}

// Each edge through the markers' own setter: start first, then stop.
void decodeBandMarkers(const std::uint8_t* p) {
  const std::uint32_t mask = bytes::getU32(p, MK_BAND_MASK);
  for (int i = 0; i < BANDMARKER_COUNT; ++i) {
    // The edit flag tells bandmarkerSetEdge which edge to move, so it is forced to 0 for the start
    // and to 1 for the stop. The saved flag can go in only after both edges; set earlier, it would
    // be overwritten.
    bandmarkerSetEditStop(i, 0);
    bandmarkerSetEdge(i, bytes::getI32(p, MK_BAND_START + std::size_t(i) * 4));
    bandmarkerSetEditStop(i, 1);
    bandmarkerSetEdge(i, bytes::getI32(p, MK_BAND_STOP + std::size_t(i) * 4));
    bandmarkerSetEditStop(i, p[MK_BAND_EDIT_STOP + std::size_t(i)]);
    // Takes bit i back out of the mask: with mask 3, markers 0 and 1 are switched on and a marker
    // 2 would be off.
    bandmarkerSetOn(i, (mask >> i) & 1u);
  }
  bandmarkerSelect(bytes::getI32(p, MK_BAND_SELECTED));
}

// ---- the image

struct Layout {
  // Byte offsets from the start of the image. Both are 0 when the blocks are absent, which would
  // point into other data, so hasPmAndMarkers has to be tested before they are used.
  std::size_t pmAt, markerAt;
  bool hasPmAndMarkers;
};

// The length is the only thing that tells the formats apart, so a new format needs a length of its
// own. The first two differ in the size of the DTF block, which moves the power meter and marker
// blocks behind it; the third ends without those two. For any other length the layout is left
// untouched.
bool layoutOf(std::size_t size, Layout& l) {
  if (size == IMAGE_SIZE) l = {DTF_AT + DTF_SIZE, DTF_AT + DTF_SIZE + PM_SIZE, true};
  else if (size == IMAGE_SIZE_OLD_DTF) l = {DTF_AT + DTF_SIZE_OLD, DTF_AT + DTF_SIZE_OLD + PM_SIZE, true};
  else if (size == IMAGE_SIZE_SWEEP_DTF) l = {0, 0, false};
  else return false;
  return true;
}

// All blocks present are checked before the first one is applied, so a bad marker table at the end
// cannot leave a half-restored setup. The short format passes on its sweep and DTF blocks alone.
bool imageSound(const std::uint8_t* image, const Layout& l) {
  if (!sweepSound(image + SWEEP_AT) || !dtfSound(image + DTF_AT)) return false;
  return !l.hasPmAndMarkers || (pmSound(image + l.pmAt) && markersSound(image + l.markerAt));
}

void applySweepAndDtf(const std::uint8_t* image, bool lastState) {
  // The pause spans the whole exchange, from before the lock is taken until the restart has been
  // requested. The inner block exists to release the lock before vswrRefreshPlan and
  // vswrRequestRestart run.
  dtfSetPause(true);
  {
    const auto lock = dtfLock();
    // The last state and the snapshot pass true here, which keeps the bias tee as it is now; an
    // ordinary setup file switches it to the saved state.
    decodeSweep(image + SWEEP_AT, *vswrGet(), *systemGet(), lastState);
    decodeDtf(image + DTF_AT, *dtfGet());
  }
  vswrRefreshPlan();
  vswrRequestRestart();
  dtfSetPause(false);
}

void redrawAfterLoad(bool modeRestored) {
  // The limit callback runs only when DTF is on screen and the callback is set. The labels are
  // rewritten and the applied hook is called in every mode.
  if (uiGetObject() == OBJECT_DTF && dtfGetLimitHooks().changed) dtfGetLimitHooks().changed();
  dtfRewriteLabels();
  if (_hooks.applied) _hooks.applied(modeRestored);
}

}  // namespace

// Replaces the whole set, so a callback left empty in the new one is no longer called.
void stateSetHooks(const stSTATEHOOKS& hooks) { _hooks = hooks; }

// Produces the newest format whatever was loaded before. The DTF block always has its full size,
// so the power meter and marker offsets here must match the first case of layoutOf.
std::vector<std::uint8_t> stateEncode() {
  // Filled with zeros so that bytes no encoder writes have a fixed value in the file.
  std::vector<std::uint8_t> image(IMAGE_SIZE, 0);
  {
    // Sweep and DTF are copied under one lock so that they belong together. It is released before
    // the power meter and the markers are encoded.
    const auto lock = dtfLock();
    encodeSweep(image.data() + SWEEP_AT, *vswrGet(), *systemGet());
    encodeDtf(image.data() + DTF_AT, *dtfGet());
  }
  encodePm(image.data() + DTF_AT + DTF_SIZE, *pmGet());
  encodeMarkers(image.data() + DTF_AT + DTF_SIZE + PM_SIZE);
  return image;
}

int stateApplyImage(const std::uint8_t* image, std::size_t size, bool lastState) {
  Layout l{};
  // The order matters: the null test comes first, then the length, and only a known length makes
  // the offsets that imageSound reads valid. Up to this return nothing live has changed.
  if (!image || !layoutOf(size, l) || !imageSound(image, l)) return 0;
  applySweepAndDtf(image, lastState);
  if (l.hasPmAndMarkers) {
    decodePm(image + l.pmAt, *pmGet());
    decodeMarkerTables(image + l.markerAt);
  }
  // During startup the mode on screen wins over the one in the image, and the band markers of the
  // image are not taken; the marker tables and power meter settings are. Afterwards the image
  // decides.
  const bool modeRestored = _startupComplete;
  if (modeRestored) {
    // The mode has just been written by decodeSweep, so this has to follow applySweepAndDtf. Band
    // markers and the current marker are restored after the change of mode.
    uiSetObject(vswrGet()->mode);
    if (l.hasPmAndMarkers) decodeBandMarkers(image + l.markerAt);
    markerRestoreCurrent();
  } else {
    vswrGet()->mode = uiGetObject();  // the sweep's copy follows the mode on screen
  }
  if (l.hasPmAndMarkers) pmRefreshMenu();
  // Comes last so that the labels and the applied hook see the complete setup.
  redrawAfterLoad(modeRestored);
  return 1;
}

// All refusals come before the encoding and return 0; otherwise the result of the write is passed
// on unchanged.
int stateSave(const std::string& instrumentPath, int where) {
  if (statusGet()->recallView) return 0;
  const bool lastState = instrumentPath == STATE_LAST_FILE;
  // The last state is exempt from the limit on internal files, so it can still be written when the
  // folder is full. A count one below the maximum still allows a save, a count equal to it does
  // not.
  if (where == STATE_WHERE_INTERNAL && !lastState && fileCount(STATE_FOLDER, STATE_EXTENSION) >= STATE_MAX_INTERNAL)
    return 0;
  if (where == STATE_WHERE_USB && !fileUsbHasRoom()) return 0;
  const std::vector<std::uint8_t> image = stateEncode();
  const int result = fileWriteCompressed(instrumentPath, image.data(), image.size(), true);
  if (result == 1) std::printf("save state ok!\r");
  return result;
}

// Reads a file into a local buffer and leaves every check of its contents to stateApplyImage,
// which judges the length actually read rather than the size passed in.
int stateLoad(const std::string& instrumentPath, std::size_t size) {
  std::vector<std::uint8_t> image;
  // Older, shorter images keep their own size as the limit; a larger size is cut to IMAGE_SIZE.
  const std::size_t limit = std::min(size, IMAGE_SIZE);
  int result = 0;
  if (fileReadCompressed(instrumentPath, kFileMaxBytes, limit, image))
    result = stateApplyImage(image.data(), image.size(), instrumentPath == STATE_LAST_FILE);
  // A successful load has already called the hook through redrawAfterLoad, so this call is for
  // failures only and the hook runs once per load either way.
  if (result != 1 && _hooks.applied) _hooks.applied(false);  // the current setup, drawn again
  return result;
}

int stateLoadLast() {
  std::vector<FileEntry> files;
  const int count = fileList(STATE_SAVE_FOLDER, files, ".dat");
  std::printf("nCount %d\r\n", count);
  // Skips the folder part of the path, since the list is compared by bare names. This needs
  // STATE_LAST_FILE to begin with STATE_SAVE_FOLDER: a folder "a/" and a file "a/b.dat" give
  // "b.dat".
  const char* name = STATE_LAST_FILE + std::char_traits<char>::length(STATE_SAVE_FOLDER);
  int result = 0;
  for (const FileEntry& f : files) {
    if (f.name != name) continue;
    // The load runs while startup still counts as incomplete, so the mode already on screen is
    // kept.
    result = stateLoad(STATE_LAST_FILE, IMAGE_SIZE);
    std::printf("last state load ok %s,%d\r\n", f.name.c_str(), result);
    break;
  }
  // Set even when the file is absent or refused, as later loads must restore the mode in those
  // cases too. Moving it above the loop would let the last state change the mode on screen.
  _startupComplete = true;
  return result;
}

bool stateStartupComplete() { return _startupComplete; }
// The next image applied is treated as one loaded at startup again, until stateLoadLast has run.
void stateResetStartup() { _startupComplete = false; }

// Overwrites the previous snapshot; only one is held.
void stateSaveNOverlay() { _snapshot = stateEncode(); }

int stateLoadNOverlay() {
  // Without a snapshot nothing changes and no hook is called, unlike a failed stateLoad.
  if (_snapshot.size() == kSnapshotNone) return 0;
  // The snapshot takes the same checks and steps as a file. Passing true leaves the bias tee in
  // its present state.
  return stateApplyImage(_snapshot.data(), _snapshot.size(), true);
}
