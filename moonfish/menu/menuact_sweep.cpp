// Menu actions of the sweep: frequencies, points, calibration, the DTF
// plan and cable, and the measurement choice of the gain/loss menu.
#include <cstdio>
#include <string>

#include "analysis/marker.h"
#include "analysis/trace.h"
#include "core/assertion.h"
#include "core/global.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "menu/menu.h"
#include "menu/menuact_group.h"
#include "menu/menuscript.h"
#include "services/msgqueue.h"

namespace {

constexpr int kTextStartTitle = 105, kTextStopTitle = 106, kTextCentreTitle = 104, kTextSpanTitle = 103;
constexpr int kTextStartRefused = 376, kTextOutOfRange = 250;
constexpr int kTextDistanceTitle = 167, kTextVelocityTitle = 127, kTextCableLossTitle = 102;
constexpr int kTextVelocityRefused = 251, kTextCableLossRefused = 252;
constexpr int kTextCalPrompt = 183;
constexpr int kTextFrequency = 166, kTextFrequencyRefused = 255;
constexpr const char* kMHz = "MHz";
// Velocity and cable loss pass this step to menuActAsk; the frequency and distance entries pass
// MENUACT_STEP.
constexpr float kCableStep = 0.1f;

// The four sweep entries of every frequency menu, start first.
constexpr int kSweepMenus[][4] = {
    {1001, 1002, 1003, 1004}, {17011, 17012, 17013, 17014}, {17101, 17102, 17103, 17104}, {17201, 17202, 17203, 17204}};

// The division is done in double, so a uint32_t frequency in Hz loses nothing before it is printed
// with two decimals: 1234560000 gives 1234.56.
double mhz(std::uint32_t hz) { return hz / 1e6; }
// Truncates toward zero, so a limit of 2999.9 appears as 2999 in a refusal text.
int wholeMHz(float mhz) { return int(mhz); }

}  // namespace

// Writes the current plan to the soft keys of all four frequency menus, whichever is open, so a
// menu opened later already shows the right numbers. The order of values must match the columns of
// kSweepMenus: start, stop, centre, span.
void menuActRefreshSweepItems() {
  const stVSWR* v = vswrGet();
  const double values[4] = {mhz(v->start), mhz(v->stop), mhz(v->centre), mhz(v->span)};
  for (const auto& menu : kSweepMenus)
    for (int k = 0; k < 4; ++k) menuUpdateItem(menu[k], values[k], kMHz, MENU_UPDATE_FLOAT2);
}

namespace {

void refreshSweepItems() { menuActRefreshSweepItems(); }


// One row for each sweep quantity. The member pointer lets sweepEntry read the present value from
// the live plan without a case for each quantity, and set takes the typed number in MHz.
struct stSWEEPENTRY {
  int title;
  std::uint32_t stVSWR::*field;
  int (*set)(double mhz);
  // Queues the refusal of a value; nullptr: refused silently.
  void (*refuse)();
};

void refuseStart() {
  menuActRefuse(menuActFormat("%s {%dMHz <= Frequency <= %dMHz}", menuActText(kTextStartRefused),
                              wholeMHz(vswrGetLowerLimit()), wholeMHz(vswrGetUpperLimit())));
}

// Indexed by the result of sweepField, so the rows must keep the column order of kSweepMenus.
const stSWEEPENTRY kSweepEntries[4] = {
    {kTextStartTitle, &stVSWR::start, vswrSetStartFREQ, refuseStart},
    {kTextStopTitle, &stVSWR::stop, vswrSetStopFREQ, nullptr},
    {kTextCentreTitle, &stVSWR::centre, vswrSetCenterFREQ, nullptr},
    {kTextSpanTitle, &stVSWR::span, vswrSetSpanFREQ, nullptr},
};

// Which of start, stop, centre and span an item enters.
int sweepField(int itemId) {
  // The column is the answer and the row does not matter: 17102 is found in the third row at k =
  // 1, which means stop.
  for (const auto& menu : kSweepMenus)
    for (int k = 0; k < 4; ++k)
      if (menu[k] == itemId) return k;
  return -1;
}

int sweepEntry(int itemId) {
  // An item routed here by menuActSweepRows must also stand in kSweepMenus, otherwise the
  // assertion below fails.
  const int field = sweepField(itemId);
  MF_ASSERT(field >= 0, "itemId", "menu");
  const stSWEEPENTRY& e = kSweepEntries[field];
  std::string typed;
  double value = 0;
  // The prompt opens with the present value in MHz. A cancelled entry or text that is not a number
  // leaves the plan as it was.
  if (!menuActAsk(itemId, menuActText(e.title), menuActFormat("%.2f", mhz(vswrGet()->*e.field)), kMHz, MENUACT_STEP,
                  typed) ||
      !menuActParseDouble(typed, value))
    return MENUACT_NAVIGATE;
  // Must be read before the setter runs, because the setter itself can change the current menu and
  // the comparison below depends on the old id.
  const int menuBefore = menuscCurrentMenuId();
  const int result = e.set(value);
  // An access code opened its service menu: stay there.
  if (menuscCurrentMenuId() != menuBefore) return MENUACT_STAY;
  // Two results mean the value was taken: 1, and VSWR_OFF_GRID, which also gives up the
  // calibration. Any other result skips the refresh and the save.
  if (result == 1 || result == VSWR_OFF_GRID) {
    if (result == VSWR_OFF_GRID) vswrCalLost();
    // All four items are rewritten because the quantities depend on each other: a new start also
    // moves the centre and the span.
    refreshSweepItems();
    menuActSaveLastState();
  } else if (e.refuse) {
    e.refuse();
  }
  return MENUACT_NAVIGATE;
}

int favouriteLabels(int) {
  menuRefreshLabels();
  return MENUACT_NAVIGATE;
}

// ---- points

struct stPOINTCHOICE {
  int item;
  int points;
};
// The item ids have a gap at 205 and the counts follow no formula, so they are looked up and not
// computed.
constexpr stPOINTCHOICE kSweepPoints[] = {{201, 501}, {202, 251}, {203, 126}, {204, 61}, {206, 1001}};
constexpr stPOINTCHOICE kDtfPoints[] = {{251, 251}, {252, 501}, {253, 1001}, {254, 126}};

// Taking the array by reference lets N be deduced, so a table can grow without a separate length.
// An id that is not in the table gives 0.
template <std::size_t N>
int pointsOf(const stPOINTCHOICE (&choices)[N], int itemId) {
  for (const stPOINTCHOICE& c : choices)
    if (c.item == itemId) return c.points;
  return 0;
}

int sweepPoints(int itemId) {
  const int points = pointsOf(kSweepPoints, itemId);
  // The old count has to be taken before vswrSetSurveyPoint replaces it. The ratio is built from
  // the intervals between points, not the points: going from 501 to 251 gives 250 / 500 = 0.5. The
  // test for more than one point keeps the divisor above zero.
  const int before = vswrGet()->points;
  // The markers stay on the same part of the trace.
  if (before > 1) markerRescale(float(points - 1) / float(before - 1));
  vswrSetSurveyPoint(points);
  // The traces are set up again after the new count is in place, not before.
  traceInit();
  return MENUACT_NAVIGATE;
}

// Declared early because dtfPoints needs it ahead of the DTF plan section.
void dtfPlanChanged();

int dtfPoints(int itemId) {
  dtfSetSurveyPoint(pointsOf(kDtfPoints, itemId));
  traceInit();
  dtfPlanChanged();
  return MENUACT_NAVIGATE;
}

// ---- one-port calibration

int calibrate(int itemId) {
  // The order follows the item ids: 101 is open, 102 short and 103 load, so the id less 101 is the
  // index.
  static int (*const kStandards[])() = {vswrCalOpen, vswrCalShort, vswrCalLoad};
  const int standard = itemId - 101;
  // The DC feed is switched off before a standard is measured; a short would otherwise lie across
  // it.
  devhalSetBiasTee(false);
  mqueueAddText(kTextCalPrompt, COLOR_BLACK);
  // The standard's measuring prompt, with the progress box the sweep fills.
  vswrCalPrompt(standard, 1);
  kStandards[standard]();
  // The sweep left the switches as the standard needed them.
  devhalSetPath(uiGetObject());
  return MENUACT_NAVIGATE;
}

// ---- DTF plan

void refreshDtfItems() {
  const stDTF* d = dtfGet();
  const stVSWR* v = vswrGet();
  menuUpdateItem(3001, mhz(v->start), kMHz, MENU_UPDATE_FLOAT2);
  menuUpdateItem(3002, mhz(v->stop), kMHz, MENU_UPDATE_FLOAT2);
  const bool feet = d->nUnit == DTF_UNIT_FEET;
  // The stop distance is held in metres and converted only for display, so 30 m is shown as about
  // 98.4 ft.
  const float shown = feet ? d->fStopDistance * DTF_FEET_PER_METRE : d->fStopDistance;
  menuUpdateItem(3003, shown, feet ? "ft" : "m", MENU_UPDATE_FLOAT2);
}

// A stop distance the new plan could not resolve was pulled back: say so.
void tellPulledBack() {
  const float from = dtfTakePulledBackDistance();
  // Zero means there is nothing to tell. Written as a negated comparison, the test also stops a
  // NaN.
  if (!(from > 0)) return;
  const stDTF* d = dtfGet();
  const bool feet = d->nUnit == DTF_UNIT_FEET;
  const float k = feet ? DTF_FEET_PER_METRE : 1.0f;
  mqueueAddSlot(menuActFormat("%s {%.1f -> %.1f %s}", menuActText(kTextDistanceTitle), double(from * k),
                              double(d->fStopDistance * k), feet ? "feet" : "meter")
                    .c_str(),
                COLOR_YELLOW);
}

// After a change of the DTF plan: the result of the current samples
// (the first calculation after a change only clears the way for the next
// sweep's), the plan on the soft keys, and word of a pulled-back distance.
void dtfPlanChanged() {
  // Shared by every handler here that alters the DTF plan and by menuActEnterDtf, so the result,
  // the soft keys and the message are brought up to date together.
  dtfCalculate();
  refreshDtfItems();
  tellPulledBack();
}

bool askMHz(int itemId, int title, double current, double& value) {
  std::string typed;
  // The && parses only after a confirmed entry. When the function returns false, callers must not
  // use value.
  return menuActAsk(itemId, menuActText(title), menuActFormat("%.2f", current), kMHz, MENUACT_STEP, typed) &&
         menuActParseDouble(typed, value);
}

int dtfStartEntry(int itemId) {
  double value = 0;
  if (!askMHz(itemId, kTextStartTitle, mhz(vswrGet()->start), value)) return MENUACT_NAVIGATE;
  if (dtfSetStartFreq(float(value), 0) == 1) {
    dtfPlanChanged();
    refreshSweepItems();
  } else {
    // The start may equal the lower limit but must stay below the present stop. With a lower limit
    // of 5 and a stop of 1000 the text ends in {5MHz <= ... < 1000MHz}.
    menuActRefuse(menuActFormat("%s {%dMHz <= %s < %dMHz}", menuActText(kTextStartRefused),
                                wholeMHz(vswrGetLowerLimit()), menuActText(kTextStartTitle),
                                wholeMHz(float(mhz(vswrGet()->stop)))));
  }
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

int dtfStopEntry(int itemId) {
  double value = 0;
  if (!askMHz(itemId, kTextStopTitle, mhz(vswrGet()->stop), value)) return MENUACT_NAVIGATE;
  if (dtfSetStopFreq(float(value), 0) == 1) {
    dtfPlanChanged();
    refreshSweepItems();
  } else {
    // The mirror of the start check: the stop must lie above the present start and may equal the
    // upper limit.
    menuActRefuse(menuActFormat("%s {%dMHz < %s <= %dMHz}", menuActText(kTextOutOfRange),
                                wholeMHz(float(mhz(vswrGet()->start))), menuActText(kTextStopTitle),
                                wholeMHz(vswrGetUpperLimit())));
  }
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

int dtfDistance(int itemId) {
  const stDTF* d = dtfGet();
  const bool feet = d->nUnit == DTF_UNIT_FEET;
  // The prompt shows the distance in the chosen unit, and the typed number is handed to
  // dtfSetDistance just as it was entered.
  const float shown = feet ? d->fStopDistance * DTF_FEET_PER_METRE : d->fStopDistance;
  std::string typed;
  double value = 0;
  if (!menuActAsk(itemId, menuActText(kTextDistanceTitle), menuActFormat("%.2f", shown), feet ? "ft" : "m",
                  MENUACT_STEP, typed) ||
      !menuActParseDouble(typed, value))
    return MENUACT_NAVIGATE;
  // Zero, negative numbers and NaN all fail this comparison and are refused before the plan is
  // touched.
  if (!(value > 0)) {
    menuActRefuse(menuActFormat("%s {Distance > 0}", menuActText(kTextOutOfRange)));
  } else if (dtfSetDistance(float(value)) == 1) {
    dtfPlanChanged();
  } else {
    std::uint32_t metres;
    {
      // The lock covers only the copy of the limit; formatting and queueing the message happen
      // after its scope ends, so the worker is not held up by them.
      const auto lock = dtfLock();  // the worker sets the limit with each calculation
      metres = d->nDistanceLimit;
    }
    // The limit is kept in metres, and the cast drops the fraction, so the text does not promise
    // more than the limit: 30 m becomes 98 feet.
    const int limit = int(metres * (feet ? DTF_FEET_PER_METRE : 1.0f));
    menuActRefuse(menuActFormat(feet ? "%s {Distance <= %d feet}" : "%s {Distance <= %d meter}",
                                menuActText(kTextOutOfRange), limit));
  }
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

// ---- cable parameters

int cableVelocity(int itemId) {
  std::string typed;
  double value = 0;
  if (!menuActAsk(itemId, menuActText(kTextVelocityTitle), menuActFormat("%.3f", dtfGet()->fVelocity), "", kCableStep,
                  typed) ||
      !menuActParseDouble(typed, value))
    return MENUACT_NAVIGATE;
  if (dtfSetVelocity(float(value)) == 1) {
    // The item shows the value read back from the plan, not the typed text, so it agrees with what
    // was stored.
    menuUpdateItem(itemId, dtfGet()->fVelocity, "", MENU_UPDATE_FLOAT3);
    dtfPlanChanged();
    menuActSaveLastState();
  } else {
    menuActRefuse(menuActText(kTextVelocityRefused));
  }
  return MENUACT_NAVIGATE;
}

int cableLoss(int itemId) {
  std::string typed;
  double value = 0;
  if (!menuActAsk(itemId, menuActText(kTextCableLossTitle), menuActFormat("%.4f", dtfGet()->fCableLoss), "",
                  kCableStep, typed) ||
      !menuActParseDouble(typed, value))
    return MENUACT_NAVIGATE;
  if (dtfSetCableLoss(float(value)) == 1) {
    // Sent as ready-made text to keep four decimals; the velocity above uses the three-decimal
    // format.
    menuUpdateItem(itemId, 0, menuActFormat("%.4f", dtfGet()->fCableLoss).c_str(), MENU_UPDATE_TEXT);
    dtfPlanChanged();
    menuActSaveLastState();
  } else {
    menuActRefuse(menuActText(kTextCableLossRefused));
  }
  return MENUACT_NAVIGATE;
}

int dtfUnit(int itemId) {
  const int index = menuActToggleItem(itemId);
  // A negative index means no choice was made, and the unit stays as it is. The refresh that
  // follows rewrites the distance in the unit now in force.
  if (index >= 0) dtfSetUnit(std::uint8_t(index));
  dtfPlanChanged();
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

int dtfSetup(int) {
  std::printf("DTF_SETUP...\n\r");
  return MENUACT_NAVIGATE;
}

// ---- measurement choice of the gain/loss menu

struct stMEASURECHOICE {
  int item;
  int object;
  int view;
};
// Each item selects a measurement object together with the scale type that belongs to it, so the
// two cannot drift apart.
constexpr stMEASURECHOICE kMeasurements[] = {
    {17001, OBJECT_CABLE, VIEW_CABLE}, {17002, OBJECT_IGAIN, VIEW_GAIN}, {17003, OBJECT_ILOSS, VIEW_LOSS}};
constexpr int kBiasVoltageItems[] = {17302, 17312};

int chooseMeasurement(int itemId) {
  for (const stMEASURECHOICE& m : kMeasurements) {
    if (m.item != itemId) continue;
    uiSetScreenMode(m.object);
    vswrSetScaleType(m.view);
    uiSetObject(m.object);
  }
  // The gain and loss choices also rename the two bias voltage items from the stored settings, so
  // 12 is shown as "12V". The cable choice leaves them alone.
  if (itemId != 17001) {
    const stSYSTEM* s = systemGet();
    const int volts[2] = {s->biasVoltage, s->biasVoltage2};
    for (int k = 0; k < 2; ++k) menuChangeItemName(kBiasVoltageItems[k], menuActFormat("%dV", volts[k]).c_str(), 0);
  }
  refreshSweepItems();
  return MENUACT_NAVIGATE;
}

}  // namespace

void menuActEnterDtf() {
  // The sweep plan is taken over first, so that the calculation and the soft keys in
  // dtfPlanChanged already work with it.
  dtfFollowSweepPlan();
  dtfPlanChanged();
}

// Binds item ids to handlers. Several handlers derive an index from the id, so a new id here also
// needs its entry in kSweepMenus, kSweepPoints, kDtfPoints, kStandards or kMeasurements.
MenuActionRows menuActSweepRows() {
  return {
      {{1001, 17011, 17101, 17201}, sweepEntry},
      {{1002, 17012, 17102, 17202}, sweepEntry},
      {{1003, 17013, 17103, 17203}, sweepEntry},
      {{1004, 17014, 17104, 17204}, sweepEntry},
      {{1005, 3004, 3005, 17015, 17105, 17205}, favouriteLabels},
      {{201, 202, 203, 204, 206}, sweepPoints},
      {{251, 252, 253, 254}, dtfPoints},
      {{101, 102, 103}, calibrate},
      {{3001}, dtfStartEntry},
      {{3002}, dtfStopEntry},
      {{3003}, dtfDistance},
      {{3052}, cableVelocity},
      {{3053}, cableLoss},
      {{3054}, dtfUnit},
      {{3006}, dtfSetup},
      {{17001, 17002, 17003}, chooseMeasurement},
  };
}
