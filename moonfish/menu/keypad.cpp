// The key action table and the actions of the mode, ESC, calibration,
// system, backlight and soft keys, the typing keys and the dial.
#include "keypad.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>

#include "analysis/autoscale.h"
#include "analysis/limit.h"
#include "analysis/marker.h"
#include "analysis/trace.h"
#include "core/assertion.h"
#include "core/events.h"
#include "core/global.h"
#include "menu/settings.h"
#include "core/timing.h"
#include "device/device.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "services/errorscript.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuscript.h"
#include "services/msgqueue.h"
#include "services/wave.h"

// ---------------------------------------------------------------------------
// Key actions

namespace {

// One slot for each value of the 8-bit scancode, so indexing the table with a scancode cannot
// leave it.
constexpr int kKeyActions = 256;
constexpr int kSoftKeys = 6;
// Touched soft keys arrive with this offset added to their index: index 13 means item 3, while
// index 3 is the key on the panel.
constexpr int kTouchSoftKeyBase = 10;
constexpr int kBacklightMin = 1, kBacklightMax = 100;
constexpr int kTextBacklight = 210, kTextBacklightRefused = 212, kTextZeroSpan = 431;
// The input box steps its value with the dial only under a title beginning with "LIGHT".
constexpr const char* kLightTitle = "LIGHT (1-100)";
constexpr float kLightDialStep = 10.0f;
constexpr int kGetKeyPauseMs = 10;
// Menu-flag byte shown by the limit items; entering a reflection screen clears it.
constexpr int kMenuFlagLimit = 1;
// Views chosen by the gain/loss selection, which the reflection key gives back.
constexpr int kFirstSelectionView = VIEW_CABLE;

// Ids serve two purposes here: most are handed to openMenu, while MENU_LIMIT_CABLE,
// MENU_POWER_SENSOR and MENU_POWER_ROOT are only compared with the current menu to decide what the
// dial does.
enum MenuId {
  MENU_REFLECTION = 1000, MENU_SYSTEM = 2000, MENU_DTF = 3000, MENU_POWER_ROOT = 4000,
  MENU_SELECT_GAIN_LOSS = 17000, MENU_SELECT_POWER = 18000, MENU_POWER_SENSOR = 18100, MENU_CAL = 21000,
  MENU_LIMIT_GAIN = 900, MENU_LIMIT_DTF = 910, MENU_LIMIT_CABLE = 920, MENU_LIMIT = 950,
  MENU_MARKER = 400, MENU_SWEEP = 300, MENU_TRACE = 500, MENU_FREQ = 600, MENU_SCALE = 700,
  MENU_MEAS_GAIN = 17100, MENU_MEAS_LOSS = 17200, MENU_SETUP = 200, MENU_SETUP_DTF = 250,
};
// The menu action the trace key runs before its menu opens.
constexpr int kTraceKeyAction = 503;

// Filled by keypadInit. A scancode without a row in kKeyTable keeps a zero entry with null
// functions, which keypadPushKey answers with 0.
std::array<stKEYACTION, kKeyActions> _keyAction{};

// The key is handled after its click.
void keyClick() { wavePlay(WAVE_KEY, WAVE_SYNC); }

void queueRefused() { mqueueAddText(TEXT_KEY_REFUSED, COLOR_RED); }

void openMenu(int id) {
  menuscEnterMenu(id);
  menuscSetCurrentByID(id);
}

// Decides three things below: which limit menu opens, which way the dial moves a limit, and
// whether calibration has three or five steps.
bool insertionMode() { return uiGetObject() == OBJECT_IGAIN || uiGetObject() == OBJECT_ILOSS; }
bool powerMode() { return uiGetObject() == OBJECT_POWER || uiGetObject() == OBJECT_RFSOURCE; }

// Typing functions: digits, "." and "-" go to the entry buffer.
int actDigit(const stKEY*, int digit) { return keypadBufAppend(char('0' + digit)); }
int actChar(const stKEY*, int c) { return keypadBufAppend(char(c)); }

// Hard functions are refused in the recalled-trace view, on the system page
// (text 329) and in the power meter / RF source modes (beep).
bool hardKeyRefused() {
  // These views are tested before the power modes, so a key refused here queues the text and does
  // not beep as well.
  if (statusGet()->recallView || statusGet()->systemPageOn) {
    queueRefused();
    return true;
  }
  if (powerMode()) {
    keypadBeep(BEEP_REFUSE);
    return true;
  }
  return false;
}

// Menus the digit keys open: the table's param is the digit, the menu comes from here.
int hardMenuOfDigit(int digit) {
  // The table routes only 5, 7 and 8 through hardMenu, so the 0 is not reached from there; a new
  // row using hardMenu needs its own case.
  switch (digit) {
    case 7: return MENU_SCALE;
    case 8: return MENU_FREQ;
    case 5: return MENU_SWEEP;
    default: return 0;
  }
}

// The refusal is tested before the menu changes, so a refused key leaves the current menu in
// place. Callers can tell the cases apart: -1 refused, 1 opened.
int hardOpen(int menuId) {
  if (hardKeyRefused()) return -1;
  openMenu(menuId);
  return 1;
}

int hardMenu(const stKEY*, int digit) { return hardOpen(hardMenuOfDigit(digit)); }

int hardMarkerMenu(const stKEY*, int) {
  const int r = hardOpen(MENU_MARKER);
  // A refused key must not touch the marker, hence the test of the result.
  if (r == 1) markerRestoreCurrent();
  return r;
}

int hardTrace(const stKEY*, int) {
  // hardOpen is not used because the menu action has to run between the refusal test and the
  // opening; a refused key must run neither.
  if (hardKeyRefused()) return -1;
  menuActFunction(kTraceKeyAction);
  openMenu(MENU_TRACE);
  return 1;
}

int hardLimitMenu(const stKEY*, int) {
  const int id = uiGetObject() == OBJECT_DTF ? MENU_LIMIT_DTF : insertionMode() ? MENU_LIMIT_GAIN : MENU_LIMIT;
  return hardOpen(id);
}

int hardMeasureMenu(const stKEY*, int) {
  int id = MENU_REFLECTION;
  if (uiGetObject() == OBJECT_DTF) id = MENU_DTF;
  else if (uiGetObject() == OBJECT_IGAIN) id = MENU_MEAS_GAIN;
  else if (uiGetObject() == OBJECT_ILOSS) id = MENU_MEAS_LOSS;
  return hardOpen(id);
}

int hardSetupMenu(const stKEY*, int) {
  return hardOpen(uiGetObject() == OBJECT_DTF ? MENU_SETUP_DTF : MENU_SETUP);
}

// Reflection views in turn: VSWR, return loss, Smith chart, VSWR again; the
// diagnostic views join the cycle while diagnostic logging is on.
int hardView(const stKEY*, int) {
  if (hardKeyRefused()) return -1;
  if (uiGetObject() == OBJECT_DTF) return dtfToggleDisplay();
  if (uiGetObject() != OBJECT_VSWR) return 0;
  stSTATUS* st = statusGet();
  // The Smith chart is a flag laid over the scale type, not a scale type of its own. From return
  // loss, a press brings the scale back to VIEW_VSWR and sets the flag; the next press only clears
  // the flag, which uncovers VSWR.
  if (st->smithView == 1) {
    st->smithView = 0;
    return 1;
  }
  if (vswrSetScaleType(-1) == VIEW_VSWR) st->smithView = 1;
  return 1;
}

int hardHold(const stKEY*, int) {
  if (hardKeyRefused()) return -1;
  vswrSetHold(!vswrGetHold());
  return 1;
}

int hardAutoscale(const stKEY*, int) {
  if (hardKeyRefused()) return -1;
  return autoscaleEnable(-1, -1, 0, nullptr);
}

// Enter does not pass through hardKeyRefused, so it still reaches traceExitRecall while a recalled
// trace is shown.
int actEnter(const stKEY*, int) { return traceExitRecall(); }

void moveDial(std::uint8_t direction);

// A step key counts as one dial step; its table param is already the dial direction.
int actStep(const stKEY*, int direction) {
  moveDial(std::uint8_t(direction));
  return direction;
}

struct KeyEntry {
  std::uint8_t scancode;
  stKEYACTION action;
};

// The fields of an action are multiple, param, Exec, ExecMultiple and pre. A row with multiple 1
// needs both functions: KEY_7 appends "7" while hard keys are off and opens the scale menu while
// they are on. Both functions receive the same param.
const KeyEntry kKeyTable[] = {
    {KEY_MODE_VSWR, {0, MODE_KEY_VSWR, keypadActMode, nullptr, keyClick}},
    {KEY_MODE_DTF, {0, MODE_KEY_DTF, keypadActMode, nullptr, keyClick}},
    {KEY_MODE_CABLE, {0, MODE_KEY_CABLE, keypadActMode, nullptr, keyClick}},
    {KEY_MODE_POWER, {0, MODE_KEY_POWER, keypadActMode, nullptr, keyClick}},
    {KEY_SYSTEM, {0, 0, keypadActSystem, nullptr, keyClick}},
    {KEY_CAL, {0, 0, keypadActCal, nullptr, keyClick}},
    {KEY_7, {1, 7, actDigit, hardMenu, keyClick}},
    {KEY_8, {1, 8, actDigit, hardMenu, keyClick}},
    {KEY_9, {1, 9, actDigit, keypadActLight, keyClick}},
    {KEY_0, {1, 0, actDigit, hardView, keyClick}},
    {KEY_MINUS, {1, '-', actChar, hardHold, keyClick}},
    {KEY_4, {1, 4, actDigit, hardMarkerMenu, keyClick}},
    {KEY_5, {1, 5, actDigit, hardMenu, keyClick}},
    {KEY_6, {1, 6, actDigit, hardTrace, keyClick}},
    {KEY_DOT, {1, '.', actChar, hardAutoscale, keyClick}},
    {KEY_ENTER, {0, 0, actEnter, nullptr, keyClick}},
    {KEY_1, {1, 1, actDigit, hardLimitMenu, keyClick}},
    {KEY_2, {1, 2, actDigit, hardMeasureMenu, keyClick}},
    {KEY_3, {1, 3, actDigit, hardSetupMenu, keyClick}},
    {KEY_ESC, {0, 0, keypadActEsc, nullptr, keyClick}},
    {KEY_STEP_DOWN, {0, DIAL_DOWN, actStep, nullptr, keyClick}},
    {KEY_STEP_UP, {0, DIAL_UP, actStep, nullptr, keyClick}},
    {KEY_SOFT0, {0, 0, keypadActSoftKey, nullptr, keyClick}},
    {KEY_SOFT1, {0, 1, keypadActSoftKey, nullptr, keyClick}},
    {KEY_SOFT2, {0, 2, keypadActSoftKey, nullptr, keyClick}},
    {KEY_SOFT3, {0, 3, keypadActSoftKey, nullptr, keyClick}},
    {KEY_SOFT4, {0, 4, keypadActSoftKey, nullptr, keyClick}},
    {KEY_SOFT5, {0, 5, keypadActSoftKey, nullptr, keyClick}},
};

bool keyAllowedInSelection(std::uint8_t scancode) {
  // Both tests rest on the numeric order of the key codes, so renumbering the codes changes which
  // keys pass.
  return scancode <= KEY_SYSTEM || (scancode >= KEY_SOFT2 && scancode <= KEY_SOFT0);
}

bool inSelectionMenu() {
  const int id = menuscCurrentMenuId();
  return id == MENU_SELECT_GAIN_LOSS || id == MENU_SELECT_POWER;
}

// ---- dial

bool dialIgnored() {
  const int id = menuscCurrentMenuId();
  return uiGetObject() == OBJECT_POWER || id == MENU_POWER_SENSOR || id == MENU_POWER_ROOT;
}

void stepSmithMarker(int delta) {
  stSTATUS* st = statusGet();
  // With 201 points the last index is 200, and a step up from there stays at 200. With no points
  // the limit is 0 rather than -1.
  const int last = std::max(0, vswrGet()->points - 1);
  st->smithMarkerPoint = std::max(0, std::min(last, int(st->smithMarkerPoint) + delta));
}

void moveDial(std::uint8_t direction) {
  // A dial press also comes as a direction. Without this test it would get a delta of -1 and count
  // as a step down.
  if (direction != DIAL_DOWN && direction != DIAL_UP) return;
  if (dialIgnored()) return;
  const int delta = direction == DIAL_UP ? 1 : -1;
  // The order gives the priority: the Smith marker first, then an active band marker, then limits
  // and markers. The first two move in any screen state, the rest only in the normal one.
  if (statusGet()->smithView == 1) {
    stepSmithMarker(delta);
    return;
  }
  if (bandmarkerActive()) {
    if (delta > 0) bandmarkerMoveRight(bandmarkerGetSelected());
    else bandmarkerMoveLeft(bandmarkerGetSelected());
    return;
  }
  if (uiGetState() != UI_STATE_NORMAL) return;
  const int menu = menuscCurrentMenuId();
  // Example for the direction below: a step up in gain mode gives true != true, which is false, so
  // the limit goes down. In reflection it gives true != false and the limit goes up.
  if (menu == MENU_LIMIT_GAIN || menu == MENU_LIMIT_CABLE || menu == MENU_LIMIT) {
    // The insertion modes turn the knob the other way.
    const bool up = (delta > 0) != insertionMode();
    if (up) vswrLimitUp();
    else vswrLimitDown();
    return;
  }
  // Elsewhere, the DTF limit menu included, the active marker moves one point.
  if (delta > 0) markerStepUp();
  else markerStepDown();
}

// ---- calibration sequence

enum CalStep { CAL_OPEN = 0, CAL_SHORT = 1, CAL_LOAD = 2, CAL_TWO_PORT_LOADS = 3, CAL_THRU = 4 };

// A result of 1 lets runCalSequence go on to the next step; any other result repeats the same one.
int measureStep(int step) {
  switch (step) {
    case CAL_OPEN: return vswrCalOpen();
    case CAL_SHORT: return vswrCalShort();
    case CAL_LOAD: return vswrCalLoad();
    case CAL_THRU: return vswrCalThru();
    default: return vswrCalTwoPortWait();  // measures nothing
  }
}

// Waits for the next key of the sequence, keeping the prompt on screen.
int waitCalKey() {
  // This blocks the main loop. A stop request still gets out, because keypadGetKey then answers
  // EVENT_STOP, which differs from KEY_NONE.
  for (;;) {
    const int key = keypadGetKey(nullptr, nullptr);
    if (key != KEY_NONE) return key;
    sleepMs(kGetKeyPauseMs);
  }
}

void runCalSequence() {
  // Three steps (0 to 2) for reflection, five (0 to 4) for the insertion modes, which add the
  // two-port loads and the thru.
  const int steps = insertionMode() ? CAL_THRU + 1 : CAL_LOAD + 1;
  devhalSetBiasTee(false);
  int step = 0;
  while (step < steps) {
    // The prompt is drawn on each pass, so a key without a meaning here just shows the same step
    // again.
    vswrCalPrompt(step, 0);
    const int key = waitCalKey();
    if (key == KEY_ESC || key == KEY_SOFT5 || key == EVENT_STOP) break;
    if (key == KEY_SOFT1) {
      // Going back from the first step stays on it.
      step = std::max(0, step - 1);
    } else if (key == KEY_SOFT0) {
      // The second argument switches the prompt from waiting to measuring before the sweep starts.
      vswrCalPrompt(step, 1);
      if (measureStep(step) == 1) ++step;
    }
  }
  // Reached after the last step and after a break alike, so a cancelled calibration also leaves
  // the menu and sets the path again.
  menuscBack();
  // The standards left the switches as their sweeps needed them.
  devhalSetPath(uiGetObject());
}

// ---- backlight

bool parseLevel(const char* text, int* level) {
  if (text == nullptr) return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // The whole text has to be a number: "50" passes, while "50%", "7.5" and an empty text fail. A
  // value too large for long is clamped by strtol and then fails the range test. The level is
  // written only on success.
  if (end == text || *end != '\0' || v < kBacklightMin || v > kBacklightMax) return false;
  *level = int(v);
  return true;
}

}  // namespace

int keypadInit() {
  // Clearing first means that a repeated call leaves no action behind from before.
  _keyAction.fill(stKEYACTION{});
  for (const KeyEntry& e : kKeyTable) _keyAction[e.scancode] = e.action;
  keypadBufClear();
  keypadHardKeysOn();
  return 1;
}

const stKEYACTION& keypadAction(std::uint8_t scancode) { return _keyAction[scancode]; }

int keypadProcess(const stKEY* pKey) {
  MF_ASSERT(pKey != nullptr, "pKey", "keypad");
  // A key while asleep only wakes; awake it restarts the idle time.
  if (systemWake() == 1) return 0;
  // Old messages go before the action runs, so whatever the action queues stays visible.
  mqueueClear();
  if (inSelectionMenu()) {
    // In the two selection menus the dial is ignored silently, whereas a key that is not allowed
    // queues the refusal text.
    if (pKey->kind == KEY_KIND_DIAL) return 0;
    if (!keyAllowedInSelection(pKey->scancode)) {
      queueRefused();
      return 0;
    }
  }
  return pKey->kind == KEY_KIND_DIAL ? keypadMoveDial(pKey) : keypadPushKey(pKey);
}

int keypadPushKey(const stKEY* pKey) {
  stSTATUS* st = statusGet();
  // The flag swallows exactly one key and clears itself; that key does not even click.
  if (st->keySuppressOnce == 1) {
    st->keySuppressOnce = 0;
    return 0;
  }
  const int state = uiGetState();
  if (state != UI_STATE_NORMAL && state != UI_STATE_MSGBOX) return 0;
  const stKEYACTION& a = _keyAction[pKey->scancode];
  // The click comes before the action and in both modes, so a key that its action then refuses has
  // still clicked.
  if (a.pre) a.pre();
  if (!keypadHardKeys() || a.multiple == 0) return a.Exec ? a.Exec(pKey, a.param) : 0;
  MF_ASSERT(a.ExecMultiple != nullptr, "_keyAction[pKey->scancode].ExecMultiple", "keypad");
  return a.ExecMultiple(pKey, a.param);
}

// The direction is returned even when moveDial ignored the step.
int keypadMoveDial(const stKEY* pKey) {
  moveDial(pKey->dialDirection);
  return pKey->dialDirection;
}

int keypadActSoftKey(const stKEY*, int index) {
  if (uiGetState() != UI_STATE_NORMAL) return 0;
  int item = index;
  if (index >= kTouchSoftKeyBase) item = index - kTouchSoftKeyBase;
  else menuPressSoftKey(index, MENU_PRESS_FLASH);
  // Checked after the offset is removed, since the item is handed on to the menu as an index.
  if (item < 0 || item >= kSoftKeys) return 0;
  const int result = menuscActivate(item, menuActFunction);
  // Keys pressed during a long action are dropped.
  keypadDiscardEvents();
  return result;
}

namespace {

void enterReflection() {
  uiSetObject(OBJECT_VSWR);
  markerRestoreCurrent();
  openMenu(MENU_REFLECTION);
  int view = vswrGet()->view;
  // From the gain/loss selection the view saved on entry comes back. If the result still lies past
  // VIEW_RL, the next line falls back to VSWR.
  if (view >= kFirstSelectionView) view = statusGet()->savedReflView;
  if (view > VIEW_RL) view = VIEW_VSWR;
  vswrSetScaleType(view);
  systemGet()->menuFlags[kMenuFlagLimit] = 0;
}

void enterDtf() {
  uiSetObject(OBJECT_DTF);
  markerRestoreCurrent();
  openMenu(MENU_DTF);
  menuActEnterDtf();
}

void enterGainLossSelection() {
  // Saved before the next line overwrites the view; enterReflection reads it back.
  statusGet()->savedReflView = vswrGet()->view;
  vswrSetScaleType(VIEW_CABLE);
  uiSetObject(OBJECT_CABLE);
  openMenu(MENU_SELECT_GAIN_LOSS);
  systemGet()->menuFlags[kMenuFlagLimit] = 0;
}

void enterPowerSelection() {
  uiSetObject(OBJECT_POWER);
  openMenu(MENU_SELECT_POWER);
}

}  // namespace

int keypadActMode(const stKEY*, int mode) {
  stSTATUS* st = statusGet();
  if (st->recallView) {
    queueRefused();
    return -1;
  }
  st->listCursor = 0;
  mqueueClear();
  if (uiGetState() != UI_STATE_NORMAL) return 0;
  menuscHome();
  // While this flag is set hardKeyRefused turns down every hard function, so leaving the system
  // page has to clear it.
  st->systemPageOn = 0;
  switch (mode) {
    case MODE_KEY_VSWR: enterReflection(); break;
    case MODE_KEY_DTF: enterDtf(); break;
    case MODE_KEY_CABLE: enterGainLossSelection(); break;
    case MODE_KEY_POWER: enterPowerSelection(); break;
    default: return 0;
  }
  return 1;
}

int keypadActEsc(const stKEY*, int) {
  // Hard keys are off while a value is typed, and ESC must not move the menus under the input box
  // then.
  if (statusGet()->recallView || !keypadHardKeys()) return -1;
  if (menuscEsc() != MENUSC_ESC_AT_START) return 1;
  keypadBeep(BEEP_REFUSE);
  // At the start of the menus ESC beeps and opens the root menu of the current mode, except on the
  // system page, where it only beeps.
  if (!statusGet()->systemPageOn) menuscOpenEscRoot(uiGetObject());
  return 1;
}

int keypadActLight(const stKEY*, int) {
  if (hardKeyRefused()) return -1;
  // A text already in the entry buffer is used as the level at once; the input box opens only when
  // there is none.
  const char* text = keypadBufGet();
  if (text == nullptr) {
    // Nothing typed yet: the level is asked for, the dial stepping it.
    char current[8];
    std::snprintf(current, sizeof current, "%d", int(systemGet()->backlight));
    text = menuInputText(kLightTitle, current, "%", 0, kLightDialStep);
  }
  if (text == nullptr) return 0;
  int level = 0;
  // This has to come before the buffer is cleared, because text may point into it. The && keeps a
  // value that failed to parse away from the hardware call.
  const bool accepted = parseLevel(text, &level) && systemSetBacklight(level) >= 0;
  keypadBufClear();
  if (!accepted) {
    mqueueAddText(kTextBacklightRefused, COLOR_RED);
    return -1;
  }
  systemSave();
  char line[MQUEUE_TEXT + 1];
  std::snprintf(line, sizeof line, "%s %d%%", errscGetText(kTextBacklight), level);
  mqueueAddSlot(line, COLOR_BLACK);
  return 1;
}

int keypadActCal(const stKEY*, int) {
  // Diagnostic logging lifts the refusal of a zero span.
  if (vswrGet()->span == 0 && !vswrGetDiagnosticLogging()) {
    mqueueAddText(kTextZeroSpan, COLOR_RED);
    return -1;
  }
  if (uiGetState() != UI_STATE_NORMAL) {
    keypadBeep(BEEP_REFUSE);
    return -1;
  }
  if (uiGetObject() == OBJECT_POWER) {
    std::printf("power meter cal!\r");
    keypadBeep(BEEP_REFUSE);
    return 0;
  }
  vswrGet()->currentPoint = 0;
  openMenu(MENU_CAL);
  // The menu is painted by hand here because runCalSequence holds the main loop until the
  // calibration ends.
  menuDrawPanel();
  menuDraw(uiGetBuffer(), MENU_X, MENU_Y);
  uiUpdateScreen();
  runCalSequence();
  return 1;
}

int keypadActSystem(const stKEY*, int) {
  if (statusGet()->recallView) {
    queueRefused();
    return -1;
  }
  if (uiGetState() == UI_STATE_MSGBOX) return 0;
  menuscHome();
  openMenu(MENU_SYSTEM);
  // From here on hardKeyRefused turns the hard keys down; keypadActMode lifts that again.
  statusGet()->systemPageOn = 1;
  return 1;
}
