// Settings services: automatic sleep, network files and DHCP, the
// information pages, battery gauge, menu items and the factory reset.
#include "settings.h"

#include "analysis/marker.h"
#include "analysis/trace.h"
#include "core/timing.h"
#include "menu/menu.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/assertion.h"
#include "core/global.h"
#include "device/device.h"
#include "device/rfpath.h"
#include "display/font.h"
#include "display/ui.h"
#include "dtf/cable.h"
#include "dtf/dtf.h"
#include "measure/vswr.h"
#include "menu/menuact.h"
#include "services/errorscript.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "storage/file.h"

namespace {

// The service menu's item that shows the model.
constexpr int kModelItem = 10023;

// ---- automatic sleep

constexpr int kDimStep = 10;
constexpr unsigned kDimPauseMs = 300;

std::int64_t systemClockNow() { return std::int64_t(std::time(nullptr)); }
void realPause(unsigned ms) { sleepMs(int(ms)); }

// Both are replaceable through systemSetSleepClock, so the sleep logic can run on another clock
// without real waiting.
SleepNowFn _sleepNow = systemClockNow;
SleepPauseFn _sleepPause = realPause;
// Seconds of the last key and of the last check; a key may arrive from the
// remote threads' commands as well as from the main loop.
std::atomic<std::int64_t> _lastActivity{0};
std::atomic<std::int64_t> _nowStamp{0};
// False until the first check after start-up or after a change of clock; that check then starts
// the idle time from its own moment.
std::atomic<bool> _stampsStarted{false};

void resetStamps(std::int64_t now) {
  _lastActivity = now;
  _nowStamp = now;
  _stampsStarted = true;
}

// Steps the backlight down by 10 while the result stays at least 1.
void dimBacklight(int level) {
  // From 50 this sets 40, 30, 20 and 10; the pass that would reach 0 only pauses, so it takes five
  // pauses of 300 ms and ends at 10. The caller is blocked for that time.
  for (int v = level; v - kDimStep >= 0; v -= kDimStep) {
    if (v - kDimStep >= 1) systemSetBacklight(v - kDimStep);
    _sleepPause(kDimPauseMs);
  }
}

// ---- network files

constexpr const char* kNetworkInfo = "/korvale/network_info";
// network_info holds the active mode with its addresses; these two files keep the last saved set
// of each mode, so the inactive set survives a restart.
constexpr const char* kNetworkStatic = "/korvale/network_static";
constexpr const char* kNetworkDhcp = "/korvale/network_dhcp";
constexpr const char* kDhcpScript = "/korvale/do_dhcp";
constexpr const char* kDhcpFlag = "/tmp/dhcp_flag.txt";
constexpr const char* kDhcpInfo = "/tmp/dhcp_info.txt";
constexpr const char* kZeroAddress = "0.0.0.0";
// This order is also the address index and the order of lines in the files. fillSet goes by
// position and ignores the key, so reordering would mix up the addresses of existing files.
constexpr const char* kAddressKeys[NETWORK_ADDRESSES] = {"IPADDR", "NETMASK", "GWADDR", "DNS"};
// A network file is five short lines; anything past this is not ours.
constexpr std::size_t kNetworkFileLimit = 1024;
// Four groups of three digits and three dots: 4 * 3 + 3 = 15.
constexpr std::size_t kAddressMaxChars = 15;

// The copy being edited: networkEditBegin fills it, networkEditSetAddress changes it, and the
// settings see it only when networkApply runs.
stNETEDIT _netEdit{};

void setText(char* field, const std::string& value) {
  // Longer text is cut to leave room for the terminator, so the field always ends in a zero byte.
  const std::size_t n = std::min(value.size(), NETWORK_TEXT - 1);
  std::memcpy(field, value.data(), n);
  field[n] = '\0';
}

// The whitespace-separated tokens of a network file; false when it is missing.
bool readTokens(const char* instrumentPath, std::vector<std::string>& tokens) {
  std::ifstream in(platform::path(instrumentPath), std::ios::binary);
  if (!in) return false;
  std::string text(kNetworkFileLimit, '\0');
  in.read(&text[0], std::streamsize(text.size()));
  // Trims the string to the bytes really read; a file shorter than the limit would otherwise leave
  // its zero filling behind.
  text.resize(std::size_t(in.gcount()));
  std::string token;
  for (char c : text) {
    // Zero bytes separate tokens as whitespace does. The cast is needed because isspace is
    // undefined for negative char values.
    if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') {
      if (!token.empty()) tokens.push_back(token);
      token.clear();
    } else {
      token += c;
    }
  }
  // Keeps the last token of a file that does not end in whitespace.
  if (!token.empty()) tokens.push_back(token);
  return true;
}

std::string valueOf(const std::string& token) {
  const std::size_t eq = token.find('=');
  // "BOOTPROTO=static" gives "static". A token without "=" gives an empty string, which fillSet
  // then stores as an empty address.
  return eq == std::string::npos ? std::string() : token.substr(eq + 1);
}

// Fills the four addresses of a set from the tokens after `first`; missing tokens leave a field as it is.
void fillSet(int set, const std::vector<std::string>& tokens, std::size_t first) {
  for (int k = 0; k < NETWORK_ADDRESSES; ++k) {
    // With first at 1, tokens 1 to 4 go to addresses 0 to 3, and token 0 is left for the mode
    // line.
    if (first + std::size_t(k) < tokens.size()) setText(systemGet()->network[set][k], valueOf(tokens[first + k]));
  }
}

std::string networkFileText(int mode) {
  const stSYSTEM* s = systemGet();
  // The mode line comes first and the addresses follow in index order, the layout networkLoad
  // reads back by position.
  std::string text = mode == NETWORK_STATIC ? "BOOTPROTO=static\n" : "BOOTPROTO=dhcp\n";
  for (int k = 0; k < NETWORK_ADDRESSES; ++k)
    text += std::string(kAddressKeys[k]) + "=" + s->network[mode][k] + "\n";
  return text;
}

// First byte of a file, or -1 when it is missing or empty.
int firstByte(const char* instrumentPath) {
  std::ifstream in(platform::path(instrumentPath), std::ios::binary);
  char c = 0;
  if (!in || !in.get(c)) return -1;
  // The cast keeps a byte such as 0xFF at 255, apart from the -1 that means no byte.
  return static_cast<unsigned char>(c);
}

bool readDhcpAddress(char (&address)[NETWORK_TEXT]) {
  std::ifstream in(platform::path(kDhcpInfo), std::ios::binary);
  if (!in) return false;
  std::memset(address, 0, sizeof address);
  // Reads raw bytes without trimming, so a line feed after the address would make
  // networkCheckAddress refuse it. The zeroed field and the forced last byte keep it terminated
  // for short and long files alike.
  in.read(address, std::streamsize(sizeof address));
  address[NETWORK_TEXT - 1] = '\0';
  return true;
}

// ---- information pages

constexpr int kPageX = 11, kPageY = 53, kPageW = 635;
constexpr int kNoticeH = 397, kSystemPageH = 357;
constexpr std::uint8_t kPageBorder[3] = {60, 90, 50};
constexpr std::uint8_t kPageFill[3] = {71, 80, 97};
constexpr int kNoticeX = 15, kNoticeY = 65, kNoticeWrap = 580, kNoticeLineStep = 15;
constexpr int kNoticeFont = 12;
constexpr int kInfoX = 50;
constexpr int kTextFontSlot = 3;
constexpr int kFirstLineColour = COLOR_RED, kLineColour = COLOR_WHITE;

const char* const kNotice[] = {
    "OPEN SOURCE SOFTWARE NOTICE",
    "This instrument runs software that is distributed under open source licences.",
    "You may copy, change and redistribute it under the terms of those licences.",
    "- Linux kernel: GNU General Public License (GPL), version 2.",
    "- Root file system and its system utilities: GNU General Public License (GPL).",
    "- DHCP client: GNU General Public License (GPL).",
    "- SDL (Simple DirectMedia Layer) 1.2 with SDL_image and SDL_net:",
    "  GNU Lesser General Public License (LGPL), version 2.1.",
    "These components come WITHOUT ANY WARRANTY, to the extent permitted by law;",
    "see the licence texts for details.",
    "The complete corresponding source code of these components is available",
    "on request for three years after the last shipment of this product.",
    "Ask your distributor or the manufacturer's customer service for it;",
    "only the cost of the medium and its shipping may be charged.",
    "This offer is valid to anyone who receives this product.",
};

// Version lines of the information page.
constexpr int kAppBuild = 1;
constexpr char kAppLetter = 'b';
constexpr const char* kAppBuildDate = "2014 04/18 14:07:12";
constexpr float kFpgaVersion = 3.00f;
constexpr const char* kFpgaBuildDate = "2013 12/06 09:04:10";

// Error-script texts of the page.
enum {
  TXT_APP_VERSION = 132, TXT_FPGA_VERSION = 133, TXT_BUILD = 134, TXT_BACKLIGHT = 135,
  TXT_KEY_SOUND = 136, TXT_ON = 137, TXT_OFF = 138, TXT_BATTERY = 150, TXT_TEMPERATURE = 156,
  TXT_AUTO_SLEEP = 169, TXT_MINUTES = 174, TXT_LANGUAGE = 178, TXT_EXTERNAL_POWER = 189,
  TXT_SERIAL = 257,
};

constexpr int kBatteryChannel = 13;
constexpr int kBatteryAttempts = 5;

void drawPage(int height) {
  SDL_Surface* back = uiGetBuffer();
  // The whole area is filled in the border colour and then again one pixel further in, which
  // leaves a frame one pixel wide.
  uiFillRect(back, kPageX, kPageY, kPageW, height, uiMapRGB(kPageBorder[0], kPageBorder[1], kPageBorder[2]));
  uiFillRect(back, kPageX + 1, kPageY + 1, kPageW - 2, height - 2,
             uiMapRGB(kPageFill[0], kPageFill[1], kPageFill[2]));
}

void drawNotice() {
  drawPage(kNoticeH);
  int y = kNoticeY;
  const int lineHeight = fontMaxHeight(kNoticeFont);
  for (const char* line : kNotice) {
    const int lines = fontDrawTextWrap(uiGetBuffer(), kNoticeFont, kNoticeX, y, line, "", uiGetColor(kLineColour),
                                       kNoticeWrap);
    // An unwrapped line advances 15 pixels; each further row from wrapping adds one font height.
    y += kNoticeLineStep + (lines - 1) * lineHeight;
  }
}

const char* languageName(int language, int oem) {
  switch (language) {
    case LANG_ENGLISH: return "English";
    case LANG_KOREAN: return "Korean";
    case LANG_PORTUGUESE: return "Portuguese";
    // This code and the next each stand for two languages, and the OEM setting decides which one
    // is named.
    case LANG_CHINESE_FRENCH: return oem == OEM_ZOLT ? "French" : "Chinese";
    case LANG_JAPANESE_GERMAN: return oem == OEM_ZOLT ? "German" : "Japanese";
    case LANG_SPANISH: return "Spanish";
    default: return "";
  }
}

void infoLine(int y, int colourSlot, const char* text) {
  fontDrawText(uiGetBuffer(), systemGetFont(kTextFontSlot), kInfoX, y, text, uiGetColor(colourSlot), TEXT_PLAIN);
}

void drawSystemPage() {
  drawPage(kSystemPageH);
  const stSYSTEM* s = systemGet();
  const auto txt = errscGetText;
  char line[512];

  // The build number is padded to three digits and followed by the letter, so build 1 appears as
  // ".001b" after the version. The one line buffer is reused, so each text is drawn before the
  // next is formatted.
  std::snprintf(line, sizeof line, "%s %.3f.%03d%c [ %s %s ]", txt(TXT_APP_VERSION), double(APP_VERSION), kAppBuild,
                kAppLetter, txt(TXT_BUILD), kAppBuildDate);
  infoLine(75, kFirstLineColour, line);
  std::snprintf(line, sizeof line, "%s %.2f [ %s %s ]", txt(TXT_FPGA_VERSION), double(kFpgaVersion), txt(TXT_BUILD),
                kFpgaBuildDate);
  infoLine(95, kLineColour, line);
  std::snprintf(line, sizeof line, "%s : %d%%", txt(TXT_BACKLIGHT), int(s->backlight));
  infoLine(135, kLineColour, line);
  std::snprintf(line, sizeof line, "%s : %s", txt(TXT_KEY_SOUND), txt(s->keySound ? TXT_ON : TXT_OFF));
  infoLine(155, kLineColour, line);
  if (s->sleepTime == 0)
    std::snprintf(line, sizeof line, "%s : %s", txt(TXT_AUTO_SLEEP), txt(TXT_OFF));
  else
    std::snprintf(line, sizeof line, "%s : %d %s", txt(TXT_AUTO_SLEEP), systemGetSleepMinutes(), txt(TXT_MINUTES));
  infoLine(175, kLineColour, line);
  const int charge = systemBatteryRead();
  // A negative charge means that no reading succeeded, and the page then names external power
  // instead of a percentage.
  if (charge >= 0)
    std::snprintf(line, sizeof line, "%s : %d %%", txt(TXT_BATTERY), charge);
  else
    std::snprintf(line, sizeof line, "%s : %s", txt(TXT_BATTERY), txt(TXT_EXTERNAL_POWER));
  infoLine(195, kLineColour, line);
  std::snprintf(line, sizeof line, "%s : %s", txt(TXT_LANGUAGE), languageName(systemGetLanguage(), systemGetOEM()));
  infoLine(235, kLineColour, line);
  std::snprintf(line, sizeof line, "%s : %.1f", txt(TXT_TEMPERATURE), devhalReadTemperature());
  infoLine(255, kLineColour, line);
  // sizeof does not evaluate its operand, so no stMODEL is created; the buffer simply follows the
  // size of the name field.
  char model[sizeof stMODEL{}.name];
  systemGetModelName(model, sizeof model);
  std::snprintf(line, sizeof line, "Model : %s", model);
  infoLine(295, kLineColour, line);
  std::snprintf(line, sizeof line, "%s : %s", txt(TXT_SERIAL), s->serialNumber);
  infoLine(315, kLineColour, line);
}

// ---- menu items of the settings

enum { MENU_SET_TEXT_NUMBER = 0x30, MENU_SET_CHOICE = 0x40 };

struct stMENUSETTING {
  int item;
  float value;
  const char* text;
  int mode;
};

// Choice indexes follow the order of the items' values in the menu script.
std::vector<stMENUSETTING> menuSettings() {
  const stSYSTEM* s = systemGet();
  // True selects the second value of the item. Some settings are therefore tested for zero: a
  // keySound of 0 gives index 1, which is Off in a list that starts with On.
  auto choice = [](int item, bool second) { return stMENUSETTING{item, second ? 1.0f : 0.0f, "", MENU_SET_CHOICE}; };
  return {
      choice(2002, s->keySound == 0),                 // On | Off
      choice(2003, s->singleSweep != 0),              // Cont. | Single
      choice(12004, s->slowBandSettling == 0),        // ON | OFF
      choice(2111, s->remoteSerialMode != 0),         // Off | On
      choice(2112, s->traceStorageUsb != 0),          // Int. | USB
      {2051, float(s->dateFormat), "", MENU_SET_CHOICE},
      choice(17301, s->biasTeeOn != 0),               // Off | On
      {17302, float(s->biasVoltage), "V", MENU_SET_TEXT_NUMBER},
      choice(17311, s->biasTee2On != 0),
      {17312, float(s->biasVoltage2), "V", MENU_SET_TEXT_NUMBER},
  };
}

// The one place where the settings reach the menu item updater.
void updateMenuItem(const stMENUSETTING& m) { menuUpdateItem(m.item, m.value, m.text, m.mode); }

}  // namespace

// ---- automatic sleep

void systemSetSleepClock(SleepNowFn now, SleepPauseFn pause) {
  _sleepNow = now ? now : systemClockNow;
  _sleepPause = pause ? pause : realPause;
  // Stamps taken with the old clock mean nothing on the new one, so the next check starts them
  // again.
  _stampsStarted = false;
}

int systemSleepCheck() {
  stSYSTEM* s = systemGet();
  const std::int64_t now = _sleepNow();
  // The idle time counts from the first frame.
  if (!_stampsStarted) resetStamps(now);
  // A sleep time of 0 turns the automatic sleep off. The function returns 1 only while the
  // instrument is awake and within its limit, and -1 in all other cases.
  if (s->sleepTime == 0) return -1;
  if (s->sleeping) {
    // While asleep the stamps follow the clock, so the idle time does not pile up.
    resetStamps(now);
    return -1;
  }
  _nowStamp = now;
  // Read once, since another thread may change it; the comparison and the printed line then use
  // the same value.
  const std::int64_t last = _lastActivity;
  // The distance counts in both directions, so setting the clock back also looks like idle time: a
  // last key at 5000 and a clock at 3000 give 2000 seconds.
  const std::int64_t idle = std::llabs(last - now);
  // The limit itself still counts as awake: with 1200 seconds, sleep begins at 1201.
  if (idle <= std::int64_t(s->sleepTime)) return 1;

  std::printf("sleep %u,%u,%d\r\n", unsigned(now), unsigned(last), int(idle));
  s->sleeping = 1;
  // Saved before the dimming starts, because systemWake restores this level and not the last
  // dimmed one.
  s->savedBacklight = s->backlight;
  dimBacklight(s->backlight);
  devhalSetSwitch(DEV_SW_AWAKE, 0);
  // Stays held until systemWake releases it; the two functions must undo each other's steps.
  vswrSetHold(true);
  return -1;
}

int systemWake() {
  stSYSTEM* s = systemGet();
  const std::int64_t now = _sleepNow();
  if (!s->sleeping) {
    resetStamps(now);
    // A 0 means that the instrument was already awake and only the idle time started again; 1
    // means that this call ended a sleep.
    return 0;
  }
  std::printf("sleep exit!\r");
  s->sleeping = 0;
  vswrSetHold(false);
  systemSetBacklight(s->savedBacklight);
  devhalSetSwitch(DEV_SW_AWAKE, 1);
  _lastActivity = now;
  return 1;
}

// ---- network

void networkLoad() {
  stSYSTEM* s = systemGet();
  std::vector<std::string> tokens;
  if (!readTokens(kNetworkInfo, tokens)) {
    // Without the file, both sets are zeroed and the mode is static, so no field keeps an older
    // value.
    s->networkMode = NETWORK_STATIC;
    for (auto& set : s->network)
      for (auto& address : set) setText(address, kZeroAddress);
    return;
  }
  const std::string proto = tokens.empty() ? std::string() : valueOf(tokens[0]);
  // Only the first letter counts: "static" selects static, and everything else, an empty file
  // included, selects DHCP.
  const int mode = (!proto.empty() && proto[0] == 's') ? NETWORK_STATIC : NETWORK_DHCP;
  s->networkMode = std::uint8_t(mode);
  fillSet(mode, tokens, 1);

  const int other = mode == NETWORK_STATIC ? NETWORK_DHCP : NETWORK_STATIC;
  std::vector<std::string> copy;
  // The main file carries the active set only, so the other one comes from its own copy. If that
  // copy is missing, the set keeps what it already holds.
  if (readTokens(other == NETWORK_DHCP ? kNetworkDhcp : kNetworkStatic, copy)) fillSet(other, copy, 1);
}

int networkEditBegin(int mode) {
  if (mode != NETWORK_STATIC && mode != NETWORK_DHCP) return 0;
  _netEdit.mode = std::uint8_t(mode);
  for (int k = 0; k < NETWORK_ADDRESSES; ++k) setText(_netEdit.address[k], systemGet()->network[mode][k]);
  return 1;
}

stNETEDIT* networkEditGet() { return &_netEdit; }

int networkEditSetAddress(int index, const char* text) {
  // Checked before anything is written, so a refused text leaves the edit as it was;
  // networkCheckAddress also takes care of null.
  if (index < 0 || index >= NETWORK_ADDRESSES || !networkCheckAddress(text)) return 0;
  setText(_netEdit.address[index], text);
  return 1;
}

void networkApply() {
  stSYSTEM* s = systemGet();
  // The mode becomes an array index, so any value other than DHCP is taken as static.
  const int mode = _netEdit.mode == NETWORK_DHCP ? NETWORK_DHCP : NETWORK_STATIC;
  for (int k = 0; k < NETWORK_ADDRESSES; ++k) setText(s->network[mode][k], _netEdit.address[k]);
  s->networkMode = std::uint8_t(mode);
}

int networkSave() {
  // The edit goes into the settings before the check, so it must be complete by now. A result of 0
  // leaves the files alone, but the settings already hold the edit.
  networkApply();
  const stSYSTEM* s = systemGet();
  const int mode = s->networkMode;
  for (int k = 0; k < NETWORK_ADDRESSES; ++k) {
    if (!networkCheckAddress(s->network[mode][k])) {
      std::printf("invalid address : %s\n\r", s->network[mode][k]);
      return 0;
    }
  }
  const std::string text = networkFileText(mode);
  if (fileWriteFlash(kNetworkInfo, text.data(), text.size()) != 1) {
    std::printf("fopen error : network_info");
    return -1;
  }
  // The mode's own copy is replaced whole too, not copied over in place.
  const char* copy = mode == NETWORK_STATIC ? kNetworkStatic : kNetworkDhcp;
  // Written second: a -1 from here means that network_info already has the new content.
  if (fileWriteFlash(copy, text.data(), text.size()) != 1) return -1;
  platform::shell("sync");
  return 1;
}

int networkCheckAddress(const char* text) {
  if (!text) return 0;
  // Looks at no more than 16 characters: a count of 16 already proves the text too long, so a
  // missing terminator further on does no harm.
  const std::size_t length = strnlen(text, kAddressMaxChars + 1);
  if (length > kAddressMaxChars) return 0;
  int dots = 0, digits = 0, value = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '.') {
      // Each dot needs a digit before it, which refuses a leading dot and two dots in a row.
      if (digits == 0 || ++dots > 3) return 0;
      digits = 0;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // Tested after each digit, so value cannot grow far: "256" fails at its third digit. Leading
      // zeros are allowed as long as the group has three digits at most.
      if (++digits > 3 || value > 255) return 0;
    } else {
      return 0;
    }
  }
  // The digit test refuses a text that ends in a dot.
  return dots == 3 && digits > 0 ? 1 : 0;
}

// The buffer must have room for NETWORK_TEXT bytes, since the whole field is copied. It is written
// only on success, so after a 0 it still has its old content.
int networkDhcp(char* buffer) {
  MF_ASSERT(buffer != nullptr, "buffer", "global");
  platform::shell("ifconfig eth0 up");
  // The shell stores the script's exit status as text. Its first character is enough, because only
  // status 0 starts with "0".
  platform::shell(platform::path(kDhcpScript) + " ; echo $? > " + platform::path(kDhcpFlag) + " ");
  const int flag = firstByte(kDhcpFlag);
  // Removed after each run, so a later call cannot mistake this result for its own.
  platform::shell("rm -rf " + platform::path(kDhcpFlag));
  if (flag == '0') {
    char address[NETWORK_TEXT];
    if (!readDhcpAddress(address)) return 0;
    if (networkCheckAddress(address)) {
      std::memcpy(buffer, address, NETWORK_TEXT);
      return 1;
    }
  }
  std::printf("Updated Fail... DHCP Address ");
  return 0;
}

// ---- information pages, battery, menu items

void systemShowModel(const char* modelName) { menuUpdateItem(kModelItem, 0, modelName, MENU_UPDATE_TEXT); }

int systemDrawInfo() {
  if (!uiGetBuffer()) return 0;
  const stSTATUS* st = statusGet();
  // Tested first, so the notice wins when both pages are switched on.
  if (st->openSourceNotice == 1) {
    drawNotice();
    return 1;
  }
  if (st->systemPageOn == 1) {
    drawSystemPage();
    return 1;
  }
  return 0;
}

int systemBatteryRead() {
  int charge = devhalReadSensorAdc(kBatteryChannel);
  // Five readings at most, 1 ms apart, ending at the first that is not negative. Any failure is
  // then stored as -1, which the information page relies on.
  for (int attempt = 1; attempt < kBatteryAttempts && charge < 0; ++attempt) {
    SDL_Delay(1);
    charge = devhalReadSensorAdc(kBatteryChannel);
  }
  statusGet()->batteryCharge = charge < 0 ? -1 : charge;
  return statusGet()->batteryCharge;
}

void systemRefreshMenuItems() {
  for (const stMENUSETTING& m : menuSettings()) updateMenuItem(m);
  devhalBiasTeeMonitor();
}

// ---- factory reset

namespace {


constexpr const char* kSavedFolders[] = {"/korvale/save/trace/*", "/korvale/save/state/*", "/korvale/save/screen/*",
                                         "/korvale/save/msl/*", "/korvale/save/*.dat"};
constexpr float kResetSpanMHz = 860.0f, kResetCentreMHz = 100.0f;
constexpr int kResetPoints = 251, kResetDtfPoints = 501;
constexpr float kResetDistance = 30.0f, kResetVelocity = 0.88f, kResetLoss = 0.072f, kResetLoss2G = 0.107f;
constexpr int kDefaultBacklight = 50, kDefaultBiasVolts = 12;
constexpr std::uint32_t kDefaultSleepSeconds = 1200;
constexpr float kDefaultSourceMHz = 1000.0f;
constexpr int kDefaultSourceLevel = -25;
constexpr int kSourceFrequencyItem = 18101, kSourceLevelItem = 18102, kTouchPanelItem = 2041;

void resetSettings() {
  stSYSTEM* s = systemGet();
  s->sleepTime = kDefaultSleepSeconds;
  s->backlight = kDefaultBacklight;
  // The assignment above changes only the stored setting; this call applies the level.
  systemSetBacklight(kDefaultBacklight);
  s->singleSweep = s->keySound = 0;
  s->slowBandSettling = 0;
  for (auto& word : s->reserved1392) word = 0;
  s->remoteSerialMode = s->traceStorageUsb = s->toggleFlag = s->dateFormat = s->setting2041 = s->networkMode = 0;
  s->biasTeeOn = s->biasTee2On = 0;
  s->biasVoltage = s->biasVoltage2 = kDefaultBiasVolts;
  s->rfSourceFrequency = kDefaultSourceMHz;
  s->rfSourceLevel = kDefaultSourceLevel;
  char text[16];
  // The buffer holds 16 bytes: "1000.0MHz" needs 10 with its terminator, so a much longer format
  // would be cut.
  std::snprintf(text, sizeof text, "%.1fMHz", double(s->rfSourceFrequency));
  menuUpdateItem(kSourceFrequencyItem, 0, text, MENU_UPDATE_TEXT);
  std::snprintf(text, sizeof text, "%d dBm", int(s->rfSourceLevel));
  menuUpdateItem(kSourceLevelItem, 0, text, MENU_UPDATE_TEXT);
  menuUpdateItem(kTouchPanelItem, float(s->setting2041), "", MENU_UPDATE_INDEX);  // On | Off
  // Starts at 1, so entry 0 keeps its value through the reset.
  for (int k = 1; k <= 3; ++k) s->menuFlags[k] = 0;
  s->sleeping = 0;
  // What start-up read from the hardware stays: only the flags start again.
  stSTATUS* st = statusGet();
  // Copied out before statusReset clears them and put back right after it.
  const std::uint32_t biasSense = st->biasSensePresent, newKernel = st->newKernel;
  statusReset();
  st->biasSensePresent = biasSense;
  st->newKernel = newKernel;
  // Comes last because the items are built from the settings changed above.
  systemRefreshMenuItems();
}

// The DTF worker reads the sweep plan while it measures: the sweep starts
// again under its lock and the device's.
void resetSweep() {
  // Both locks are held until the function returns. Code that needs both must take them in this
  // same order, DTF first, or two threads could block each other.
  const auto dtf = dtfLock();
  DeviceLock device = devhalLock();
  vswrInit();
  vswrSetScaleType(VIEW_VSWR);
  vswrSetSpanFREQ(kResetSpanMHz);
  vswrSetCenterFREQ(kResetCentreMHz);
  vswrSetSurveyPoint(kResetPoints);
}

void resetDtf() {
  // Runs first because the calls after it lay the reset values over the freshly initialised state.
  dtfInit();
  dtfSetUnit(DTF_UNIT_METRE);
  dtfSetSurveyPoint(kResetDtfPoints);
  dtfSetVelocity(kResetVelocity);
  dtfSetDistance(kResetDistance);
  dtfSetCableName(DTF_DEFAULT_CABLE);
  dtfSetCableLoss(kResetLoss);
  dtfSetCableLoss2G(kResetLoss2G);
  dtfSetWindow(0);
  // Trace and marker defaults.
  markerInit();
  markerSelect(0);
  bandmarkerInit();
  traceInit();
}

void resetNetwork() {
  systemGet()->networkMode = NETWORK_STATIC;
  // networkSave writes the edit copy, so that copy has to be loaded first. It is filled from the
  // current static set: the reset changes the mode but keeps the static addresses.
  networkEditBegin(NETWORK_STATIC);
  networkSave();
}

void removeSavedFiles() {
  devhalLcdFlashBegin();
  // The shell expands the "*", so the contents go while the folders themselves remain for later
  // saves.
  for (const char* pattern : kSavedFolders) platform::shell("rm -rf " + platform::path(pattern));
  // Kept between the begin and end calls so that the deletions are written out before
  // devhalLcdFlashEnd.
  platform::shell("sync");
  devhalLcdFlashEnd();
}

}  // namespace

void systemFactoryReset() {
  resetSettings();
  resetSweep();
  resetDtf();
  // Has to follow the sweep and DTF resets, so that the menu items pick up the new values and not
  // the old ones.
  menuActRefreshSweepItems();
  resetNetwork();
  removeSavedFiles();
}
