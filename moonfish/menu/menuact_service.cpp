// Menu actions of the service menus: invalid frequencies, hardware code,
// calibration and level tables, amplitude trims, hardware switches and the
// factory limits.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "core/global.h"
#include "device/rfpath.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "menu/menu.h"
#include "menu/menuact_group.h"
#include "menu/menuscript.h"
#include "services/msgqueue.h"
#include "services/progress.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "storage/file.h"

namespace {

// These handlers carry out the service work: copying tables to and from a USB stick, maintaining
// the list of invalid frequencies, switching hardware paths and editing factory values. Copies run
// between a mount and an unmount, and handlers that change the invalid list on disk rebuild the
// list in memory through reloadInvalidList. Entries kept in the system record are checked where a
// range applies, stored, shown in the item and then saved with menuActSaveSystem. Hardware
// switches act on the device directly and are not saved here.
constexpr int kTextOutOfRange = 176, kTextCopyFailed = 418;
constexpr const char* kInvalidList = "/korvale/vswr_invalid_freq_new.dat";
constexpr const char* kInvalidBackup = "/korvale/vswr_invalid_freq_new.back";
constexpr const char* kUsb = "/mnt/usb/";
constexpr const char* kKorvale = "/korvale/";
constexpr const char* kInvalidName = "vswr_invalid_freq_new.dat";
// The invalid list travels with the calibration tables, which is why calTablesFromUsb has to
// reload it.
constexpr const char* kCalTables[] = {"slope_cal.dat", "phase_cal.dat", kInvalidName};
constexpr const char* kDacTables[] = {"dac_data.dat", "dac_origin_1dBm.dat"};
constexpr const char* kDacSaved = "DAC Data file Saved!";
constexpr long kMaxHardwareCode = 0x7FFFFFFF;
constexpr std::uint32_t kTagSpanHz = 1000000;
constexpr int kTagProgressX = 250, kTagProgressY = 200;
constexpr float kFactoryLowMHz = 25.0f, kFactoryHighMHz = 4000.0f;

// The service switches read ON | OFF.
constexpr int kOnIndex = 0;
// Any index other than 0 counts as off, a negative one included.
bool on(int index) { return index == kOnIndex; }

// ---- USB copies

// Copies each file while the stick is mounted; false (with the message) when a copy failed.
bool copyMounted(const char* from, const char* to, const char* const* names, std::size_t count) {
  bool ok = true;
  for (std::size_t k = 0; k < count; ++k) {
    // The copy stands before "&& ok" so that it runs for each name, even after an earlier one
    // failed. With the operands swapped, the first failure would skip the remaining files.
    ok = fileCopy(std::string(from) + names[k], std::string(to) + names[k]) == 1 && ok;
  }
  // Written data is flushed while the stick is still mounted, and also after a failed copy, since
  // other files may have been written.
  platform::shell("sync");
  if (!ok) mqueueAddText(kTextCopyFailed, COLOR_RED);
  return ok;
}

// Mounts the stick, copies each file, unmounts; false without a stick or when a copy failed.
bool copyFiles(const char* from, const char* to, const char* const* names, std::size_t count) {
  if (!menuActMountUsb()) return false;
  const bool ok = copyMounted(from, to, names, count);
  // The unmount does not depend on the result, so a failed copy does not leave the stick mounted.
  fileUsbUnmount();
  return ok;
}

// The array size is deduced from the table, so a name added to a table is copied without a count
// to maintain.
template <std::size_t N>
bool copyAll(const char* from, const char* to, const char* const (&names)[N]) {
  return copyFiles(from, to, names, N);
}

// Each file read prints its own "load invalid freq count" line.
void reloadInvalidList() {
  // The list is cleared and then built from two files, the backup and the working list. Without
  // the clearing, entries deleted from the files could stay in memory.
  vswrInvalidClear();
  vswrInvalidLoad(kInvalidBackup);
  vswrInvalidLoad(kInvalidList);
}

int calTablesFromUsb(int) {
  if (copyAll(kUsb, kKorvale, kCalTables)) reloadInvalidList();
  return MENUACT_NAVIGATE;
}

int calTablesToUsb(int) {
  copyAll(kKorvale, kUsb, kCalTables);
  return MENUACT_NAVIGATE;
}

int invalidFromUsb(int) {
  const char* names[] = {kInvalidName};
  if (copyAll(kUsb, kKorvale, names)) {
    reloadInvalidList();
    std::printf("Default Invalid Data is Loaded!\n\r");
  }
  return MENUACT_NAVIGATE;
}

int invalidToUsb(int) {
  const char* names[] = {kInvalidName};
  copyAll(kKorvale, kUsb, names);
  return MENUACT_NAVIGATE;
}

bool onStick(const char* name) {
  std::error_code ec;
  // The error code overload does not throw; a path that cannot be examined counts as absent.
  return std::filesystem::exists(platform::path(std::string(kUsb) + name), ec);
}

// The level tables become the stick's: the old ones are removed first, so a
// table the stick lacks is gone too (the source then uses the sweep table).
// A stick holding neither table replaces nothing. The tables in use stay
// until the next start.
int dacFromUsb(int) {
  if (!menuActMountUsb()) return MENUACT_NAVIGATE;
  bool saved = false;
  // This must be known before the removal below, which would otherwise leave the device without
  // level tables when the stick has none.
  if (std::none_of(std::begin(kDacTables), std::end(kDacTables), onStick)) {
    mqueueAddText(kTextCopyFailed, COLOR_RED);
  } else {
    for (const char* name : kDacTables) platform::shell("rm -rf " + platform::path(std::string(kKorvale) + name));
    // The stick is already mounted here, so copyMounted is called directly; copyFiles would mount
    // and unmount it a second time.
    saved = copyMounted(kUsb, kKorvale, kDacTables, std::size(kDacTables));
  }
  fileUsbUnmount();
  if (saved) mqueueAddSlot(kDacSaved, COLOR_BLACK);
  return MENUACT_NAVIGATE;
}

// ---- invalid frequencies

int checkInvalid(int) {
  mqueueAddSlot(menuActFormat("INVALID FREQ %d", vswrInvalidCount()).c_str(), COLOR_BLACK);
  return MENUACT_NAVIGATE;
}

int resetInvalid(int) {
  // Only the working list is deleted. The reload still reads the backup, so its entries are what a
  // reset returns to.
  platform::shell("rm -f " + platform::path(kInvalidList));
  reloadInvalidList();
  return MENUACT_NAVIGATE;
}

bool askNumber(int itemId, const char* title, const std::string& initial, double& value) {
  std::string typed;
  return menuActAsk(itemId, title, initial, "", MENUACT_STEP, typed) && menuActParseDouble(typed, value);
}

// A typed frequency that the list's 32-bit field can hold.
bool askTagFrequency(int itemId, const char* title, std::uint32_t& hz) {
  double mhz = 0;
  // The field starts empty, as there is no stored tag frequency to propose.
  if (!askNumber(itemId, title, "", mhz)) return false;
  if (vswrInvalidHz(mhz, &hz)) return true;
  mqueueAddText(kTextOutOfRange, COLOR_RED);
  return false;
}

// The progress box of the tagging; ESC cancels.
bool showTagProgress(const stTAGSTEP& step) {
  // The frequency arrives in Hz and is shown in MHz with one decimal: 1234500000 appears as
  // 1234.5MHz.
  prgsSetSubTitle(menuActFormat("%.1fMHz [TAG %d]", step.hz / 1e6, step.measured).c_str());
  return prgsDraw(uiGetBuffer(), kTagProgressX, kTagProgressY) != PRGS_CANCEL;
}

// Spurious frequencies of a band narrower than 1 MHz: three passes measure
// it, those whose reference level jumps join the list file (with the 100 kHz
// around them), then the list is read again.
int tagFrequencies(int itemId) {
  std::uint32_t start = 0, stop = 0;
  // The stop frequency is asked for only when the start was accepted.
  if (!askTagFrequency(itemId, "TAG START FREQ", start) || !askTagFrequency(itemId, "TAG STOP FREQ", stop))
    return MENUACT_NAVIGATE;
  // The order is tested first because the values are unsigned: with stop below start the
  // difference would wrap to a huge number. A span of exactly 1 MHz is refused, one of 999999 Hz
  // passes.
  if (!(stop >= start) || stop - start >= kTagSpanHz) {
    menuActRefuse("Span must be less than 1 MHz");
    return MENUACT_NAVIGATE;
  }
  // The + 1 counts both ends of the range: a span of three steps has four frequencies, each
  // measured once per pass. The progress box needs this total before the work starts.
  const int measurements = VSWR_TAG_PASSES * int((stop - start) / VSWR_TAG_STEP_HZ + 1);
  prgsStart(std::uint32_t(measurements), 1, 1, "TAG");
  const std::vector<std::uint32_t> tagged = vswrInvalidTag(start, stop, showTagProgress);
  // Nothing is written when no frequency was tagged, and the flush is needed only after a
  // successful append.
  if (!tagged.empty() && vswrInvalidAppend(kInvalidList, tagged) == 1) platform::shell("sync");
  reloadInvalidList();
  return MENUACT_NAVIGATE;
}

// ---- switches

int sweepSkip(int itemId) {
  stSTATUS* st = statusGet();
  // menuActFlip gets the present state and returns the one to store, so the field and the item
  // stay in step.
  st->measurementPause = menuActFlip(itemId, st->measurementPause != 0, kOnIndex) ? 1 : 0;
  return MENUACT_NAVIGATE;
}

int diagnosticLog(int itemId) {
  vswrSetDiagnosticLogging(menuActFlip(itemId, vswrGetDiagnosticLogging(), kOnIndex));
  return MENUACT_NAVIGATE;
}

int twoPort(int itemId) {
  std::printf("TWO PORT Select...\n\r");
  devhalSet2Port(menuActFlip(itemId, devhalGet2Port(), kOnIndex));
  return MENUACT_NAVIGATE;
}

int vcoDelay(int itemId) {
  // This variant is handed the settings field itself, so the line below prints the value after the
  // flip.
  menuActFlipSetting(itemId, systemGet()->slowBandSettling, kOnIndex);
  std::printf("vco delay %d\r\n", int(systemGet()->slowBandSettling));
  return menuActSaveSystem();
}

int leaveService(int) {
  statusGet()->serviceMode = 0;
  return MENUACT_NAVIGATE;
}

// One hardware switch: its menu item, the line printed to the console and the call that sets it.
// The call is a plain function pointer, so a lambda used here must not capture anything.
struct stHWSWITCH {
  int item;
  const char* console;
  void (*apply)(bool on);
};
// A new switch needs an entry here and its id in the row of hardwareSwitch; an id without an entry
// does nothing.
const stHWSWITCH kHwSwitches[] = {
    {15001, "HIDDEN_2_ATT1 Select...\n\r", [](bool v) { devhalSetAtt(ATT1, v); }},
    {15002, "HIDDEN_2_ATT2 Select...\n\r", [](bool v) { devhalSetAtt(ATT2, v); }},
    {15003, "HIDDEN_2_2P_ON Select...\n\r", devhalSet2Port},
    {15004, "HIDDEN_2_BT_ON Select...\n\r", [](bool v) { devhalSetBiasTee(v); }},
};

int hardwareSwitch(int itemId) {
  const bool value = on(menuActToggleItem(itemId));
  for (const stHWSWITCH& s : kHwSwitches) {
    if (s.item != itemId) continue;
    std::printf("%s", s.console);
    s.apply(value);
  }
  return MENUACT_NAVIGATE;
}

int biasVoltage(int itemId) {
  std::printf("HIDDEN_2_BIASTEE Select...\n\r");
  double volts = 0;
  if (!askNumber(itemId, menuActText(177), "0", volts)) return MENUACT_NAVIGATE;
  // The device gets whole numbers only: a typed 12.7 is passed on as 12. The item changes only
  // when the device accepted the value.
  if (devhalSetBiasTeeVoltage(int(volts)) == 1) menuUpdateItem(itemId, volts, "", MENU_UPDATE_INT);
  else mqueueAddText(kTextOutOfRange, COLOR_RED);
  return MENUACT_NAVIGATE;
}

int calMode(int itemId) {
  stVSWR* v = vswrGet();
  v->debugPath = menuActFlip(itemId, v->debugPath != 0, kOnIndex) ? 1 : 0;
  std::printf("HIDDEN_2_CALMODE Select...%d\n\r", int(vswrGet()->debugPath));
  return MENUACT_NAVIGATE;
}

// ---- all-band calibration

int allBandCal(int itemId) {
  // Each calibration standard can be started from two items, and both lead to the same kind and
  // the same file.
  static const struct {
    int items[2];
    int kind;
    const char* path;
  } kAllBand[] = {{{12005, 20101}, ALLBAND_OPEN, "/korvale/vswr_all_open.dat"},
                  {{12006, 20102}, ALLBAND_SHORT, "/korvale/vswr_all_short.dat"},
                  {{12007, 20103}, ALLBAND_LOAD, "/korvale/vswr_all_load.dat"}};
  for (const auto& a : kAllBand)
    if (a.items[0] == itemId || a.items[1] == itemId) vswrAllBandCal(a.kind, a.path);
  return MENUACT_NAVIGATE;
}

// ---- numbers kept in the settings record

int amplitudeTrim(int itemId) {
  // Items 14001-14004 map to elements 0-3. The id is not checked here, so the row in
  // menuActServiceRows must list only ids that have an element in the array.
  std::uint32_t& trim = systemGet()->reserved1392[itemId - 14001];
  const std::string label = menuActFormat("AMPL%d", itemId - 14000);
  std::string typed;
  long value = 0;
  if (!menuActAsk(itemId, label.c_str(), menuActFormat("%d", int(trim)), "", MENUACT_STEP, typed) ||
      !menuActParseLong(typed, value))
    return MENUACT_NAVIGATE;
  // The field is unsigned but carries a signed trim: -5 is stored as 4294967291, and the cast back
  // to a signed integer shows -5 again.
  trim = std::uint32_t(std::int32_t(value));
  menuUpdateItem(itemId, 0, menuActFormat("%d", int(std::int32_t(trim))).c_str(), MENU_UPDATE_TEXT);
  return menuActSaveSystem();
}

int saveSettings(int) { return menuActSaveSystem(); }

int dtfOffset(int itemId) {
  float& offset = systemGet()->dtfOffset;
  double value = 0;
  if (!askNumber(itemId, "DTF OFFSET", menuActFormat("%.2f", double(offset)), value)) return MENUACT_NAVIGATE;
  // The check is made on the float, because a number such as 1e39 fits a double but becomes
  // infinite in the stored type.
  if (!std::isfinite(float(value))) {
    mqueueAddText(kTextOutOfRange, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  offset = float(value);
  menuUpdateItem(itemId, offset, "", MENU_UPDATE_FLOAT2);
  return menuActSaveSystem();
}

// The hardware code is typed with the save box's keyboard, starting from the
// stored one; it is a whole number.
int hardwareCode(int itemId) {
  std::uint32_t& code = systemGet()->hardwareCode;
  const std::string current = menuActFormat("%u", unsigned(code));
  std::string typed;
  long value = 0;
  if (!menuActAskFileName("HWCODE", typed, nullptr, current.c_str())) return MENUACT_NAVIGATE;
  // The upper bound is the largest signed 32-bit value, so a stored code can be proposed again and
  // parsed back without loss.
  if (!menuActParseLong(typed, value) || value < 0 || value > kMaxHardwareCode) {
    mqueueAddText(kTextOutOfRange, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  code = std::uint32_t(value);
  menuUpdateItem(itemId, 0, menuActFormat("%u", unsigned(code)).c_str(), MENU_UPDATE_TEXT);
  return menuActSaveSystem();
}

// A limit within 25-4000 MHz that keeps the lower one below the upper one.
int factoryLimit(int itemId) {
  stSYSTEM* s = systemGet();
  const bool upper = itemId == 20002;
  float& limit = upper ? s->upperLimit : s->lowerLimit;
  double value = 0;
  if (!askNumber(itemId, upper ? "MAX FREQ" : "MIN FREQ", menuActFormat("%.2f", limit), value))
    return MENUACT_NAVIGATE;
  // The new value is paired with the stored other limit before anything changes. With 4000 stored
  // as the upper limit, typing 4000 for the lower one fails because the two must differ.
  const double low = upper ? s->lowerLimit : value, high = upper ? value : s->upperLimit;
  if (value < kFactoryLowMHz || value > kFactoryHighMHz || !(low < high)) {
    mqueueAddText(kTextOutOfRange, COLOR_RED);
    return MENUACT_NAVIGATE;
  }
  limit = float(value);
  // Both limits are handed over together, after the new one was stored, so the sweep code gets the
  // pair that was just checked.
  vswrSetFreqLimits(s->lowerLimit, s->upperLimit);
  menuUpdateItem(itemId, limit, "", MENU_UPDATE_FLOAT2);
  return menuActSaveSystem();
}

// The serial number is typed with the save box's keyboard.
int serialNumber(int itemId) {
  stSYSTEM* s = systemGet();
  std::string name;
  if (!menuActAskFileName("SERIAL", name, nullptr)) return MENUACT_NAVIGATE;
  // A name longer than the field is cut to fit and still terminated. The item then shows the
  // stored text, so a cut is visible.
  std::snprintf(s->serialNumber, sizeof s->serialNumber, "%s", name.c_str());
  menuUpdateItem(itemId, 0, s->serialNumber, MENU_UPDATE_TEXT);
  return menuActSaveSystem();
}

}  // namespace

// Rows that list several ids rely on the handler to tell them apart: factoryLimit takes 20002 as
// the upper limit and anything else as the lower, while allBandCal looks the id up in its own
// table.
MenuActionRows menuActServiceRows() {
  return {
      {{10004}, checkInvalid},
      {{10005}, sweepSkip},
      {{10006}, diagnosticLog},
      {{10009}, resetInvalid},
      {{10010, 20104}, tagFrequencies},
      {{10027}, leaveService},
      {{10028, 20105}, invalidFromUsb},
      {{20106}, invalidToUsb},
      {{10050}, twoPort},
      {{12001}, calTablesFromUsb},
      {{12002}, calTablesToUsb},
      {{12004}, vcoDelay},
      {{12005, 20101}, allBandCal},
      {{12006, 20102}, allBandCal},
      {{12007, 20103}, allBandCal},
      {{10022}, hardwareCode},
      {{12101}, dtfOffset},
      {{12102}, dacFromUsb},
      {{14001, 14002, 14003, 14004}, amplitudeTrim},
      {{14005}, saveSettings},
      {{15001, 15002, 15003, 15004}, hardwareSwitch},
      {{15005}, biasVoltage},
      {{15006}, calMode},
      {{20001}, serialNumber},
      {{20002, 20003}, factoryLimit},
  };
}
