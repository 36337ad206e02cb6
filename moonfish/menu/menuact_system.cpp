// Menu actions of the system menus: settings switches, automatic sleep, the
// clock, the network, language, factory reset and the bias tee.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/global.h"
#include "menu/settings.h"
#include "device/device.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "dtf/cable.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "menu/keybuf.h"
#include "menu/menu.h"
#include "menu/menuact.h"
#include "menu/menuact_group.h"
#include "menu/menuscript.h"
#include "menu/msgbox.h"
#include "services/msgqueue.h"
#include "services/rtc.h"
#include "menu/touch.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "storage/file.h"

namespace {

constexpr int kTextAutoSleep = 169, kTextDate = 325, kTextTime = 326, kTextOutOfRange = 176;
constexpr int kTextDhcpFailed = 330, kTextBadAddress = 334;
constexpr int kTextClockFields[6] = {170, 171, 172, 173, 174, 175};
constexpr int kTextAddressTitles[3] = {331, 332, 333};
// networkAddress subtracts the first id to get an index, so these ids must stay consecutive and in
// the order of kTextAddressTitles.
constexpr int kAddressItems[3] = {2073, 2074, 2075};
constexpr int kNetworkModeItem = 2072;
constexpr int kDateLength = 6;
constexpr int kYearBase = 2000;
constexpr const char* kNetworkInit = "/korvale/network_init";
constexpr unsigned kRestartNoticeMs = 1000;


// ---- switches kept in the settings record

int keySound(int itemId) {
  // The last argument is the position in the item's list that counts as set: 0 here because On
  // comes first, 1 where the set state is listed second.
  menuActFlipSetting(itemId, systemGet()->keySound, 0);  // On | Off
  return menuActSaveSystem();
}

int singleSweep(int itemId) {
  menuActFlipSetting(itemId, systemGet()->singleSweep, 1);  // Cont. | Single
  return menuActSaveSystem();
}

int touchPanel(int itemId) {
  menuActFlipSetting(itemId, systemGet()->setting2041, 1);  // On | Off: 1 turns the panel off
  return menuActSaveSystem();
}

int dateFormat(int itemId) {
  const int index = menuActToggleItem(itemId);
  // A negative index leaves the stored format unchanged; the record is saved in either case.
  if (index >= 0) systemGet()->dateFormat = std::uint8_t(index);
  return menuActSaveSystem();
}

int traceSource(int itemId) {
  menuActFlipSetting(itemId, systemGet()->traceStorageUsb, 1);  // Int. | USB
  return menuActSaveSystem();
}

int optionFlag(int itemId) {
  menuActFlipSetting(itemId, systemGet()->toggleFlag, 0);  // ON | OFF
  return menuActSaveSystem();
}

// The PC serial port's baud indexes.
constexpr int kBaud9600 = 0, kBaud115200 = 4;
// Stays null until menuActSetSerialReopen supplies a function.
MenuSerialReopen _serialReopen = nullptr;

// With no function set, a reopen counts as failed, so callers take their error path and need no
// null check of their own.
bool reopenSerial(int baudIndex) { return _serialReopen && _serialReopen(baudIndex) == 1; }

// The PC port at the baud of the remote-serial mode; a failure is told on the console.
bool reopenForRemoteSerialMode(bool on) {
  if (reopenSerial(on ? kBaud9600 : kBaud115200)) return true;
  std::printf(on ? "Could not init uart! 9600\r" : "Could not init uart! 115200\r");
  return false;
}

int remoteSerial(int itemId) {
  const bool on = menuActFlipSetting(itemId, systemGet()->remoteSerialMode, 1);  // Off | On
  // The flip comes first because its result selects the baud. If the port cannot be reopened, the
  // handler returns -1 before menuActSaveSystem is reached.
  if (!reopenForRemoteSerialMode(on)) return -1;
  return menuActSaveSystem();
}

int textCommandMode(int itemId) {
  stSTATUS* st = statusGet();
  // This mode lives in the status record, not in the settings, so the handler does not save the
  // system record.
  st->textCommandMode = menuActFlip(itemId, st->textCommandMode != 0, 1) ? 1 : 0;  // Off | On
  const bool binary = systemGet()->remoteSerialMode != 0;
  // Text mode wins over the remote-serial mode. Text on gives 115200 in both modes; text off gives
  // 9600 with remote serial on and 115200 with it off.
  const int baud = st->textCommandMode == 1 || !binary ? kBaud115200 : kBaud9600;
  if (!reopenSerial(baud)) {
    // The leading digit tells the cases apart: 3 for text mode, 2 for remote serial at 9600, 1 for
    // neither.
    std::printf(st->textCommandMode == 1 ? "3 Couldn't uart!\r" : binary ? "2 Couldn't uart!\r" : "1 Couldn't uart!\r");
    return 0;
  }
  return MENUACT_NAVIGATE;
}

int suppressNextKey(int) {
  statusGet()->keySuppressOnce = 1;
  return MENUACT_NAVIGATE;
}

int touchCalibration(int) {
  touchCalibrate();
  return MENUACT_NAVIGATE;
}

int usbCheck(int) {
  menuActUsbPresent();
  return MENUACT_NAVIGATE;
}

// ---- automatic sleep

int autoSleep(int itemId) {
  std::string typed;
  long minutes = 0;
  if (!menuActAsk(itemId, menuActText(kTextAutoSleep), menuActFormat("%d", systemGetSleepMinutes()), "", MENUACT_STEP,
                  typed) ||
      !menuActParseLong(typed, minutes))
    return MENUACT_NAVIGATE;
  // The upper bound, 35791394 minutes, is the largest number that still fits 32 bits when
  // multiplied by 60. It is checked on the long, before the cast to int could cut anything off.
  if (minutes >= 0 && minutes <= INT32_MAX / 60 && systemSetSleepMinutes(int(minutes)) == 1) {
    // Shows the minutes as stored, read back after the setter accepted them.
    menuUpdateItem(itemId, 0, menuActFormat("%d", systemGetSleepMinutes()).c_str(), MENU_UPDATE_TEXT);
    menuActSaveSystem();
  }
  return MENUACT_NAVIGATE;
}

// ---- the clock

struct stCLOCK {
  int year, month, day, hour, minute, second;
};

bool readClock(stCLOCK& c) {
  // The device delivers seconds first and a two-digit year in r[6]; r[5] is skipped. On a failed
  // read the caller's clock is left untouched.
  std::uint8_t r[8] = {};
  if (devhalReadClock(r) != 1) return false;
  c = {kYearBase + r[6], r[4], r[3], r[2], r[1], r[0]};
  return true;
}

bool clockValid(const stCLOCK& c) {
  // The year range matches the two-digit year of readClock: 2000 to 2099.
  return c.year >= kYearBase && c.year <= kYearBase + 99 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
         c.day <= 31 && c.hour >= 0 && c.hour <= 23 && c.minute >= 0 && c.minute <= 59 && c.second >= 0 &&
         c.second <= 59;
}

// Sets a checked clock; a value no calendar has is refused in red.
bool writeClock(const stCLOCK& c) {
  if (!clockValid(c)) {
    mqueueAddText(kTextOutOfRange, COLOR_RED);
    return false;
  }
  // A failure of rtcSet also returns false, but without the red text that an out-of-range value
  // gets.
  return rtcSet(c.year, c.month, c.day, c.hour, c.minute, c.second) == 1;
}

// Exactly six digits, read as three two-digit numbers.
bool splitSix(const std::string& text, int (&parts)[3]) {
  // The length is checked first, so the fixed indexes below stay inside the string. Testing each
  // character keeps out signs and blanks. "240315" gives 24, 3 and 15.
  if (text.size() != std::size_t(kDateLength)) return false;
  for (char ch : text)
    if (ch < '0' || ch > '9') return false;
  for (int k = 0; k < 3; ++k) parts[k] = (text[std::size_t(2 * k)] - '0') * 10 + (text[std::size_t(2 * k + 1)] - '0');
  return true;
}

int dateOrTime(int itemId) {
  const bool date = itemId == 2052;
  stCLOCK c{};
  // The whole clock is read even though half of it is edited, because rtcSet needs all six values;
  // the other half goes back as it was read.
  if (!readClock(c)) return MENUACT_STAY;
  // The prompt uses the same six-digit layout that splitSix expects, so 7 March 2024 is offered as
  // 240307 and can be confirmed unchanged.
  const std::string shown = date ? menuActFormat("%02d%02d%02d", c.year - kYearBase, c.month, c.day)
                                 : menuActFormat("%02d%02d%02d", c.hour, c.minute, c.second);
  std::string typed;
  if (!menuActAsk(itemId, menuActText(date ? kTextDate : kTextTime), shown, "", MENUACT_STEP, typed))
    return MENUACT_NAVIGATE;
  int parts[3] = {};
  // A malformed entry keeps the menu open and leaves the clock alone.
  if (!splitSix(typed, parts)) return MENUACT_STAY;
  if (date) {
    c.year = kYearBase + parts[0];
    c.month = parts[1];
    c.day = parts[2];
  } else {
    c.hour = parts[0];
    c.minute = parts[1];
    c.second = parts[2];
  }
  if (!writeClock(c)) return MENUACT_STAY;
  menuUpdateItem(itemId, 0, typed.c_str(), MENU_UPDATE_TEXT);
  return MENUACT_NAVIGATE;
}

int clockField(int itemId) {
  // Ids 2060 to 2065 become 0 to 5, which index the titles and the pointer table below alike; both
  // must keep the order year to second.
  const int field = itemId - 2060;
  stCLOCK c{};
  if (!readClock(c)) return MENUACT_STAY;
  int* fields[6] = {&c.year, &c.month, &c.day, &c.hour, &c.minute, &c.second};
  std::string typed;
  long value = 0;
  if (!menuActAsk(itemId, menuActText(kTextClockFields[field]), menuActFormat("%d", *fields[field]), "", MENUACT_STEP,
                  typed) ||
      !menuActParseLong(typed, value))
    return MENUACT_NAVIGATE;
  // A two-digit year means this century.
  if (field == 0 && value >= 0 && value <= 99) value += kYearBase;
  *fields[field] = value < 0 || value > 9999 ? -1 : int(value);
  // By now a typed year of 24 has become 2024, and a value below 0 or above 9999 has become -1.
  // That lies under the range of every field, so clockValid refuses it, and a long too big for int
  // is never cast.
  if (writeClock(c)) menuUpdateItem(itemId, 0, menuActFormat("%d", *fields[field]).c_str(), MENU_UPDATE_TEXT);
  return MENUACT_NAVIGATE;
}

// ---- network

void showNetworkEdit() {
  // The menu shows the values being edited; they are put into use by networkApplySettings.
  const stNETEDIT* edit = networkEditGet();
  menuUpdateItem(kNetworkModeItem, edit->mode, "", MENU_UPDATE_INDEX);
  for (int k = 0; k < 3; ++k) menuUpdateItem(kAddressItems[k], 0, edit->address[k], MENU_UPDATE_TEXT);
}

int networkOpen(int) {
  networkEditBegin(systemGet()->networkMode);
  showNetworkEdit();
  return MENUACT_NAVIGATE;
}

int networkMode(int itemId) {
  const int index = menuActToggleItem(itemId);  // Static | DHCP
  // The address is requested before the edit is switched to DHCP, so a failed request leaves the
  // edit as it was. Any index other than NETWORK_DHCP starts a static edit.
  if (index == NETWORK_DHCP) {
    char address[NETWORK_TEXT] = {};
    if (networkDhcp(address) != 1) {
      mqueueAddText(kTextDhcpFailed, COLOR_RED);
      // The toggle has already moved the item to DHCP, so it is set back to the mode still held in
      // the edit.
      menuUpdateItem(itemId, networkEditGet()->mode, "", MENU_UPDATE_INDEX);
      return MENUACT_NAVIGATE;
    }
    networkEditBegin(NETWORK_DHCP);
    // The address is entered after networkEditBegin, into the edit that call has just started.
    networkEditSetAddress(NET_IP, address);
  } else {
    networkEditBegin(NETWORK_STATIC);
  }
  showNetworkEdit();
  return MENUACT_NAVIGATE;
}

int networkAddress(int itemId) {
  const int index = itemId - kAddressItems[0];
  std::string typed;
  if (!menuActAsk(itemId, menuActText(kTextAddressTitles[index]), networkEditGet()->address[index], "", MENUACT_STEP,
                  typed))
    return MENUACT_NAVIGATE;
  std::printf("pKeyTable = %s\n\r", typed.c_str());
  // An accepted address redraws all the network items; a refused one is reported in red and the
  // display stays.
  if (networkEditSetAddress(index, typed.c_str()) == 1) showNetworkEdit();
  else mqueueAddText(kTextBadAddress, COLOR_RED);
  return MENUACT_NAVIGATE;
}

int networkApplySettings(int) {
  // The script that sets up the network runs only after a successful save, so a refused address
  // neither starts it nor saves the system record.
  if (networkSave() != 1) {
    mqueueAddText(kTextBadAddress, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  platform::shell(platform::path(kNetworkInit));
  return menuActSaveSystem();
}

// ---- bias tee

constexpr int kBiasSwitchItems[2] = {17301, 17311};

int biasSettings(int) {
  systemRefreshMenuItems();
  return MENUACT_NAVIGATE;
}

int biasSwitch(int itemId) {
  stSYSTEM* s = systemGet();
  // Only the first switch passes its new state on to devhalSetBiasTee; the second changes its
  // stored flag.
  if (itemId == kBiasSwitchItems[0]) devhalSetBiasTee(menuActFlipSetting(itemId, s->biasTeeOn, 1));  // Off | On
  else menuActFlipSetting(itemId, s->biasTee2On, 1);
  return menuActSaveSystem();
}

// ---- attenuator of the insertion modes

int attenuator(int itemId) {
  stSTATUS* st = statusGet();
  const bool on = menuActFlip(itemId, st->att2Setting != 0, 0);  // On | Off
  st->att2Setting = on ? 1 : 0;
  // The hardware gets the same state that was just stored, and the status is then saved as part of
  // the last state.
  devhalSetAtt(ATT2, on);
  menuActSaveLastState();
  return MENUACT_NAVIGATE;
}

// ---- factory reset

int factoryReset(int itemId) {
  const stMENUITEM* item = menuscFindItem(itemId);
  // The hard keys are off only while the question is shown. They are switched on again before the
  // answer is tested, so the early return cannot leave them dead.
  keypadHardKeysOff();
  const int answer = msgboxDraw(MSGBOX_CONFIRM, 0, uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y,
                                item ? item->label.c_str() : "", "", "", 0.0f);
  keypadHardKeysOn();
  if (answer != 1) return MENUACT_NAVIGATE;
  // Must be read before the reset, which may change the mode; the comparison afterwards needs the
  // old value.
  const bool wasBinary = systemGet()->remoteSerialMode != 0;
  systemFactoryReset();
  // The port follows the reset mode, or the PC would be left at the old baud.
  const bool binary = systemGet()->remoteSerialMode != 0;
  // The port is reopened only when the mode really changed. A failure is printed but does not stop
  // the reset from being saved.
  if (binary != wasBinary) reopenForRemoteSerialMode(binary);
  menuActSaveLastState();
  return menuActSaveSystem();
}

}  // namespace

void menuActSetSerialReopen(MenuSerialReopen reopen) { _serialReopen = reopen; }

void menuActLanguageChosen(int language) {
  const char* title = "SYSTEM";
  const char* body = "Please Restart the Unit";
  for (int shown = 0; shown < 2; ++shown) {
    msgboxDraw(MSGBOX_COMMON, int(kRestartNoticeMs), uiGetBuffer(), MSGBOX_INPUT_X, MSGBOX_INPUT_Y, title, body, "",
               0.0f);
    uiUpdateScreen();
  }
  // The notice is drawn before the language is switched, and the choice is saved last.
  systemSetLanguage(language);
  menuActSaveSystem();
}

// Binds item ids to handlers. clockField and networkAddress subtract a base from the id, so their
// rows may hold only the consecutive ids of their tables.
MenuActionRows menuActSystemRows() {
  return {
      {{2002}, keySound},
      {{2003}, singleSweep},
      {{2005, 17106, 17206}, biasSettings},
      {{2033}, networkOpen},
      {{2035}, autoSleep},
      {{2041}, touchPanel},
      {{2042}, touchCalibration},
      {{2051}, dateFormat},
      {{2052, 2053}, dateOrTime},
      {{2060, 2061, 2062, 2063, 2064, 2065}, clockField},
      {{2071}, networkApplySettings},
      {{2072}, networkMode},
      {{2073, 2074, 2075}, networkAddress},
      {{2101}, usbCheck},
      {{2111}, remoteSerial},
      {{2112}, traceSource},
      {{2114}, factoryReset},
      {{2115}, textCommandMode},
      {{2151}, suppressNextKey},
      {{2999}, optionFlag},
      {{17301, 17311}, biasSwitch},
      {{907, 927}, attenuator},
  };
}
