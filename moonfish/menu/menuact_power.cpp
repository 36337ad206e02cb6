// Menu actions of the power meter and the RF source: entering the two modes,
// the sensor commands, the meter's frequency, detector, display and limit
// entries, and the source's frequency and level entries.
#include <cmath>
#include <cstdio>
#include <string>

#include "core/global.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuact_group.h"
#include "power/powermeter.h"
#include "power/rfsource.h"

namespace {

// These handlers enter the power meter and RF source modes and edit their settings. Meter entries
// work on the record from pmGet, and those that affect the reading end in restartReading, which
// restarts it and refreshes the menu. Source entries work on the system record, apply it with
// rfsourceApply and then save it. Typed values are checked before they are stored, so a cancelled
// or refused entry leaves the old setting in force.
constexpr int kTextFrequency = 166, kTextOutputLevel = 193, kTextPowerRange = 250, kTextFrequencyRefused = 255;
constexpr int kTextLimitRefused = 413;
constexpr int kItemPowerMeter = 18001;
constexpr int kItemSourceFrequency = 18101, kItemSourceLevel = 18102;
constexpr int kItemPmFrequency = 4002;
// Whole-dBm entries of the gauge scale and the limits.
constexpr long kScaleLowest = -100, kScaleHighest = 100;

// ---- modes

int powerMode(int itemId) {
  // Only 18001 means the meter; any other id bound to this handler enters the source mode.
  const int object = itemId == kItemPowerMeter ? OBJECT_POWER : OBJECT_RFSOURCE;
  uiSetScreenMode(object);
  uiSetObject(object);
  if (object == OBJECT_POWER) {
    // The meter is initialised before measuring starts. The source needs only its stored settings
    // applied.
    pmInit();
    pmStartMeasuring();
  } else {
    rfsourceApply();
  }
  return MENUACT_NAVIGATE;
}

// ---- power meter

int restartReading() {
  pmRestartReading();
  pmRefreshMenu();
  return MENUACT_NAVIGATE;
}

int sensorCommand(int) {
  pmStartMeasuring();
  return MENUACT_NAVIGATE;
}

int pmFrequency(int itemId) {
  stPM* pm = pmGet();
  std::string typed;
  double mhz = 0;
  if (!menuActAsk(itemId, menuActText(kTextFrequency), menuActFormat("%.2f", double(pm->frequency)), "MHz",
                  MENUACT_STEP, typed) ||
      !menuActParseDouble(typed, mhz))
    return MENUACT_NAVIGATE;
  // The setter decides whether the frequency is accepted. The sensor's range is fetched only after
  // a refusal, to fill in the message.
  if (pmSetFrequency(float(mhz)) != 1) {
    float low = 0, high = 0;
    pmModelRange(pm->model, pm->kind, low, high);
    menuActRefuse(menuActFormat("%s {%dMHz <= Frequency <= %dMHz}", menuActText(kTextFrequencyRefused), int(low),
                                int(high)));
    return MENUACT_NAVIGATE;
  }
  menuUpdateItem(kItemPmFrequency, pm->frequency, "MHz", MENU_UPDATE_FLOAT2);
  return MENUACT_NAVIGATE;
}

int restart(int) { return restartReading(); }

int detectorMode(int itemId) {
  const int index = menuActToggleItem(itemId);
  stPM* pm = pmGet();
  // An index outside the modes of this sensor model, including a negative one, falls back to
  // average. The next line writes the mode back so that the item shows the one in force.
  pm->displayMode = (index >= 0 && index < pmModeCount(pm->model)) ? std::uint32_t(index) : std::uint32_t(PM_MODE_AVERAGE);
  menuUpdateItem(itemId, pm->displayMode, "", MENU_UPDATE_INDEX);
  // This does nothing until start-up is complete, as menuActSaveLastState checks for that itself.
  menuActSaveLastState();
  return restartReading();
}

int referenceMode(int itemId) {
  stPM* pm = pmGet();
  const int index = menuActToggleItem(itemId);
  pm->refMode = index == 1 ? PM_REF_RELATIVE : PM_REF_ABSOLUTE;
  // Switching to relative takes the present power as the reference, before the reading is
  // restarted.
  if (pm->refMode == PM_REF_RELATIVE) pm->reference = pm->power;
  return restartReading();
}

// Takes a new reference in relative mode; in absolute mode the stored one is kept and only the
// reading restarts.
int setReference(int) {
  stPM* pm = pmGet();
  if (pm->refMode == PM_REF_RELATIVE) pm->reference = pm->power;
  return restartReading();
}

// Asks for a whole number of the scale or limits; false when cancelled or refused.
bool askWhole(int itemId, const char* title, float current, long& value) {
  std::string typed;
  // The current value is proposed without its fraction, since only whole numbers can be entered.
  if (!menuActAsk(itemId, title, menuActFormat("%d", int(current)), "", MENUACT_STEP, typed)) return false;
  if (!menuActParseLong(typed, value) || value < kScaleLowest || value > kScaleHighest) {
    menuActRefuse(menuActText(kTextLimitRefused));
    return false;
  }
  return true;
}

// A pair (scale max/min or the limits): the upper value stays above the lower.
int wholeEntry(int itemId, float& upper, float& lower, bool isUpper, const char* title) {
  long v = 0;
  if (!askWhole(itemId, title, isUpper ? upper : lower, v)) return MENUACT_NAVIGATE;
  // Equal values are refused too: with a lower value of -30, an upper one of -30 fails and -29
  // passes.
  if (isUpper ? float(v) <= lower : float(v) >= upper) {
    menuActRefuse(menuActText(kTextLimitRefused));
    return MENUACT_NAVIGATE;
  }
  (isUpper ? upper : lower) = float(v);
  return restartReading();
}

int scaleEntry(int itemId) {
  stPM* pm = pmGet();
  const bool max = itemId == 4103;
  return wholeEntry(itemId, pm->scaleMax, pm->scaleMin, max, max ? "Display Max" : "Display Min");
}

int limitEntry(int itemId) {
  stPM* pm = pmGet();
  const bool high = itemId == 4202;
  return wholeEntry(itemId, pm->upperLimit, pm->lowerLimit, high, high ? "High Limit" : "Low Limit");
}

int extOffset(int itemId) {
  stPM* pm = pmGet();
  std::string typed;
  double db = 0;
  if (!menuActAsk(itemId, "OFFSET", menuActFormat("%.2f", double(pm->extOffset)), "dB", MENUACT_STEP, typed) ||
      !menuActParseDouble(typed, db))
    return MENUACT_NAVIGATE;
  // An offset the setter refuses leaves the running reading undisturbed.
  if (pmSetExtOffset(float(db)) != 1) return MENUACT_NAVIGATE;
  return restartReading();
}

int limitSwitch(int itemId) {
  stPM* pm = pmGet();
  // Index 0 is On. Only the menu is refreshed, because switching the limits does not restart the
  // reading.
  pm->limitOn = menuActToggleItem(itemId) == 0 ? 1 : 0;  // On | Off
  pmRefreshMenu();
  return MENUACT_NAVIGATE;
}

// ---- RF source

int sourceFrequency(int itemId) {
  stSYSTEM* s = systemGet();
  std::string typed;
  double value = 0;
  if (!menuActAsk(itemId, menuActText(kTextFrequency), menuActFormat("%.2f", double(s->rfSourceFrequency)), "MHz",
                  MENUACT_STEP, typed) ||
      !menuActParseDouble(typed, value))
    return MENUACT_NAVIGATE;
  // Both ends of the range are allowed. The check comes before the level is touched, so a refused
  // frequency changes nothing.
  if (value < RFSOURCE_LOW_MHZ || value > RFSOURCE_HIGH_MHZ) {
    menuActRefuse(menuActText(kTextFrequencyRefused));
    return MENUACT_NAVIGATE;
  }
  // The level must still be allowed at the new frequency.
  const int level = rfsourceNearestLevel(s->rfSourceLevel, value);
  if (level != s->rfSourceLevel) {
    // The adjusted level is applied and saved while the record still holds the old frequency.
    // Storing the frequency first would apply the new one together with a level not allowed there.
    s->rfSourceLevel = level;
    rfsourceApply();
    menuActSaveSystem();
  }
  // The item repeats the text as typed, so 1500 appears as 1500MHz without added decimals.
  menuUpdateItem(kItemSourceFrequency, 0, (typed + "MHz").c_str(), MENU_UPDATE_TEXT);
  s->rfSourceFrequency = float(value);
  rfsourceApply();
  return menuActSaveSystem();
}

int sourceLevel(int itemId) {
  stSYSTEM* s = systemGet();
  std::string typed;
  long level = 0;
  if (!menuActAsk(itemId, menuActText(kTextOutputLevel), menuActFormat("%d dBm", int(s->rfSourceLevel)), "",
                  MENUACT_STEP, typed) ||
      !menuActParseLong(typed, level))
    return MENUACT_NAVIGATE;
  // The highest level depends on the stored frequency, so the same entry can pass at one frequency
  // and be refused at another. The off level lies apart from the range and is named separately in
  // the message.
  if (!rfsourceLevelAllowed(int(level), s->rfSourceFrequency)) {
    menuActRefuse(menuActFormat("%s { %d <= Power <= %d or Power = %d }", menuActText(kTextPowerRange),
                                RFSOURCE_LEVEL_LOW, rfsourceLevelHigh(s->rfSourceFrequency), RFSOURCE_LEVEL_OFF));
    return MENUACT_NAVIGATE;
  }
  s->rfSourceLevel = int(level);
  std::printf("RF Power = %d\n\r", int(s->rfSourceLevel));
  rfsourceApply();
  return menuActSaveSystem();
}

}  // namespace

// Paired ids share a handler that tells them apart by comparing with one of the two, as in
// scaleEntry, where 4103 is the maximum and 4104 therefore the minimum.
MenuActionRows menuActPowerRows() {
  return {
      {{18001, 18002}, powerMode},
      {{18101}, sourceFrequency},
      {{18102}, sourceLevel},
      {{4001, 4051}, sensorCommand},
      {{4002}, pmFrequency},
      {{4005}, restart},
      {{4006}, detectorMode},
      {{4101}, referenceMode},
      {{4102}, setReference},
      {{4103, 4104}, scaleEntry},
      {{4105}, extOffset},
      {{4201}, limitSwitch},
      {{4202, 4203}, limitEntry},
  };
}
