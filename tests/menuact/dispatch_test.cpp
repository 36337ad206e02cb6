// The dispatcher's rules on the booted analyzer: items sharing an action
// behave alike, the navigation result, toggles, the six-character date and
// time, and file names beginning with a dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/global.h"
#include "device/device.h"
#include "dtf/dtf.h"
#include "display/ui.h"
#include "measure/vswr.h"
#include "services/errorscript.h"
#include "menu/keypad.h"
#include "menu/menu.h"
#include "menu/menuscript.h"
#include "services/msgqueue.h"
#include "menuact_support.h"
#include "sim/instrument.h"
#include "support/scenario.h"

namespace {

// Boots a simulated analyzer for each test and runs menu items through the dispatcher, then checks
// the result code, the menu left open, the measurement or settings state and the newest queued
// message. An item's dialog reads its keys while the item is being activated, so text, Enter or
// ESC must be queued before the call. A refused frequency still returns 1 and is recognised by its
// red message, while a refused date or time returns 0. newest() is null on an empty queue, which
// is why tests assert it before reading the text.
class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  int enter(int menuId, int itemId, const std::string& typed) { return enterItem(s, menuId, itemId, typed); }
  const stMQUEUEMSG* newest() const { return mqueueCount() ? mqueueAt(mqueueCount() - 1) : nullptr; }
  Scenario s;
};

struct stITEM {
  int menu, id;
};

// Items that share an action: each one, from the same start, gives the same result.
struct stGROUP {
  const char* name;
  std::vector<stITEM> items;
  // An empty string marks items without an input box; they are activated with no keys queued.
  const char* typed;
  // Runs before each item, so a result left by the item before it cannot satisfy the check.
  std::function<void()> reset;
  // Gets the item's ID because the value line belongs to the item, while the sweep behind it is
  // shared.
  std::function<void(int itemId)> check;
};

// Ends at 500 to 1500 MHz with centre 1000, the start that the expected numbers of the groups
// build on. The span is closed first, so the centre can move and stop and start then open out
// around it, whatever sweep was set before.
void resetSweep() {
  vswrSetSpanFREQ(0);
  vswrSetCenterFREQ(1000);
  vswrSetStopFREQ(1500);
  vswrSetStartFREQ(500);
}

// The cast cuts off the fraction, so 0.5 is added to round to the nearest hertz. The 4000 MHz
// limit still fits in 32 bits, which end just below 4295 MHz.
std::uint32_t mhzHz(double mhz) { return std::uint32_t(mhz * 1e6 + 0.5); }

TEST_F(Dispatch, ItemsSharingAnActionBehaveAlike) {
  // The sweep groups compare both the stored frequency and the item's value line. The last two
  // groups only rewrite text, so their reset plants "stale" and the check must find it replaced.
  const stGROUP groups[] = {
      {"start", {{1000, 1001}, {17010, 17011}, {17100, 17101}, {17200, 17201}}, "300", resetSweep,
       [](int id) {
         EXPECT_EQ(vswrGet()->start, mhzHz(300));
         EXPECT_EQ(valueText(id), "300.00MHz");
       }},
      {"stop", {{1000, 1002}, {17010, 17012}, {17100, 17102}, {17200, 17202}}, "2000", resetSweep,
       [](int id) {
         EXPECT_EQ(vswrGet()->stop, mhzHz(2000));
         EXPECT_EQ(valueText(id), "2000.00MHz");
       }},
      {"centre", {{1000, 1003}, {17010, 17013}, {17100, 17103}, {17200, 17203}}, "1100", resetSweep,
       [](int id) {
         // Moving the centre keeps the span: 1100 MHz with the span still at 1000.
         EXPECT_EQ(vswrGet()->centre, mhzHz(1100));
         EXPECT_EQ(vswrGet()->span, mhzHz(1000));
         EXPECT_EQ(valueText(id), "1100.00MHz");
       }},
      {"span", {{1000, 1004}, {17010, 17014}, {17100, 17104}, {17200, 17204}}, "200", resetSweep,
       [](int id) {
         // A 200 MHz span around the centre of 1000 gives 900 to 1100.
         EXPECT_EQ(vswrGet()->start, mhzHz(900));
         EXPECT_EQ(vswrGet()->stop, mhzHz(1100));
         EXPECT_EQ(valueText(id), "200.00MHz");
       }},
      {"favourite labels", {{1000, 1005}, {3000, 3004}, {3000, 3005}, {17010, 17015}, {17100, 17105}, {17200, 17205}},
       "", [] { menuUpdateLabel(1052, "stale"); }, [](int) { EXPECT_EQ(menuscFindItem(1052)->label, errscGetText(341)); }},
      {"bias settings", {{2030, 2005}, {17100, 17106}, {17200, 17206}}, "",
       [] { menuUpdateItem(17302, 0, "stale", 0x10); },
       [](int) { EXPECT_EQ(valueText(17302), "12V"); }},
  };
  for (const stGROUP& g : groups) {
    for (const stITEM& item : g.items) {
      SCOPED_TRACE(std::string(g.name) + " " + std::to_string(item.id));
      g.reset();
      // Read before the item runs, so the menu reached is compared with the item's link as it
      // stood beforehand.
      const int next = menuscFindItem(item.id)->nextId;
      const int result = *g.typed ? enter(item.menu, item.id, g.typed) : activate(item.menu, item.id);
      EXPECT_EQ(result, 1);
      EXPECT_EQ(menuscCurrentMenuId(), next);
      g.check(item.id);
    }
  }
}

TEST_F(Dispatch, ItemsWithoutAnActionNavigate) {
  // "Calibrate" only opens its menu; 402 waits for the marker module.
  EXPECT_EQ(activate(1000, 1006), 1);
  EXPECT_EQ(menuscCurrentMenuId(), 100);
  EXPECT_EQ(activate(400, 402), 1);
  EXPECT_EQ(menuscCurrentMenuId(), 400);
  testing::internal::CaptureStdout();
  // An ID the dispatcher has no action for still returns 1, so navigation goes on; the number is
  // only reported on the console.
  EXPECT_EQ(menuActFunction(99999), 1);
  const std::string console = testing::internal::GetCapturedStdout();
  // rfind with position 0 tests for a prefix. It stops before the source line number in the
  // brackets, so edits to menuact.cpp do not break the test.
  EXPECT_EQ(console.rfind("nSelMenuID = 99999\n[menuact.cpp ", 0), 0u) << console;
  EXPECT_NE(console.find("]99999\r\n"), std::string::npos) << console;
}

TEST_F(Dispatch, CancelledEntryKeepsTheValueAndStillNavigates) {
  resetSweep();
  // The digits reach the box before the ESC keys do, so this cancels an entry already begun and
  // not an empty one.
  s.queueText("700");
  s.queueKey(KEY_ESC);
  s.queueKey(KEY_ESC);
  EXPECT_EQ(activate(1000, 1001), 1);
  EXPECT_EQ(vswrGet()->start, mhzHz(500));
  // A cancelled box must also leave the keypad in its hard-key state.
  EXPECT_TRUE(keypadHardKeys());
  // Enter on an untouched box changes nothing either.
  EXPECT_EQ(enter(1000, 1001, ""), 1);
  EXPECT_EQ(vswrGet()->start, mhzHz(500));
}

TEST_F(Dispatch, RefusedStartQueuesItsRangeInRed) {
  // Taken from the booted sweep, as this test does not call resetSweep.
  const std::uint32_t start = vswrGet()->start;
  // Refusal does not stop navigation: the result is 1 as for an accepted value, so the message and
  // the unchanged start are the evidence.
  EXPECT_EQ(enter(1000, 1001, "4500"), 1);
  ASSERT_NE(newest(), nullptr);
  EXPECT_STREQ(newest()->text, (std::string(errscGetText(376)) + " {25MHz <= Frequency <= 4000MHz}").c_str());
  EXPECT_EQ(newest()->colour, uiGetColor(COLOR_RED));
  EXPECT_EQ(vswrGet()->start, start);
}

TEST_F(Dispatch, ToggleAdvancesAndWrapsAndRefusesSingleValues) {
  // menuActToggle works on the selected item of the current menu and takes no ID, hence the open
  // and select before it.
  menuscOpen(1000);
  ASSERT_TRUE(menuscSelect(0));  // Start: one value
  EXPECT_EQ(menuActToggle(), -1);
  EXPECT_EQ(menuscFindItem(1001)->valueIndex, 0);
  menuscOpen(2050);
  ASSERT_TRUE(menuscSelect(0));  // Date format: three values
  const int first = menuscFindItem(2051)->valueIndex;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) seen.push_back(menuActToggle());
  // Three steps over three values return to the first one; starting from 1 the results are 2, 0,
  // 1.
  EXPECT_EQ(seen, (std::vector<int>{(first + 1) % 3, (first + 2) % 3, first}));
}

struct stCLOCKREAD {
  int year, month, day, hour, minute;
};
stCLOCKREAD boardClock() {
  // The values come as plain numbers, not as BCD digits: the year 2024 reads as 24. Bytes 0 and 5
  // are not used here.
  std::uint8_t r[8] = {};
  EXPECT_EQ(devhalReadClock(r), 1);
  return {r[6], r[4], r[3], r[2], r[1]};
}
std::size_t dateCommands(const TestRoot& root) {
  const auto lines = simCommands(root);
  // Counts logged commands that begin with "date". Callers compare two counts, so earlier entries
  // in the log do not matter.
  return std::size_t(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("date", 0) == 0; }));
}

TEST_F(Dispatch, DateAndTimeNeedExactlySixCharacters) {
  const stCLOCKREAD before = boardClock();
  const std::size_t commands = dateCommands(s.root());
  // One character too few and one too many. Both items must return 0 and keep their menu open,
  // unlike a refused frequency.
  for (const char* typed : {"24022", "2402290"}) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(enter(2050, 2052, typed), 0);
    EXPECT_EQ(menuscCurrentMenuId(), 2050);
    EXPECT_EQ(enter(2050, 2053, typed), 0);
  }
  // Only the date is compared, because the clock may move on to another minute during the test.
  const stCLOCKREAD untouched = boardClock();
  EXPECT_EQ(untouched.year, before.year);
  EXPECT_EQ(untouched.month, before.month);
  EXPECT_EQ(untouched.day, before.day);
  EXPECT_EQ(dateCommands(s.root()), commands);

  // Year, month, day: 29 February is valid in 2024. The time below is hour, minute, second, so
  // 123400 is 12:34:00.
  EXPECT_EQ(enter(2050, 2052, "240229"), 1);
  EXPECT_EQ(enter(2050, 2053, "123400"), 1);
  const stCLOCKREAD set = boardClock();
  EXPECT_EQ(set.year, 24);
  EXPECT_EQ(set.month, 2);
  EXPECT_EQ(set.day, 29);
  EXPECT_EQ(set.hour, 12);
  EXPECT_EQ(set.minute, 34);
  // Each accepted entry issues one date command; the four refused ones issued none.
  EXPECT_EQ(dateCommands(s.root()), commands + 2);
  EXPECT_EQ(valueText(2052), "240229");
}

TEST_F(Dispatch, ImpossibleDateIsRefusedInRed) {
  const stCLOCKREAD before = boardClock();
  // Six characters long, so it passes the length rule, but month 13 and day 40 do not exist. It
  // returns 0 like a wrong length.
  EXPECT_EQ(enter(2050, 2052, "241340"), 0);
  ASSERT_NE(newest(), nullptr);
  EXPECT_STREQ(newest()->text, errscGetText(176));
  EXPECT_EQ(newest()->colour, uiGetColor(COLOR_RED));
  EXPECT_EQ(boardClock().month, before.month);
}

TEST_F(Dispatch, FileNamesBeginningWithADotAreRefused) {
  // The save box proposes the last accepted name; one beginning with "." is refused.
  std::vector<unsigned char> record(508, 0);
  const std::string name = ".hidden";
  // The name starts at byte 8 of the record, and the zeros behind it end the string.
  std::copy(name.begin(), name.end(), record.begin() + 8);
  s.root().writeFile("/korvale/lastmsgbox.dat", record);
  // Takes the proposed name as it stands, so nothing is typed.
  s.queueKey(KEY_SOFT0);
  EXPECT_EQ(activate(600, 602), 1);
  ASSERT_NE(newest(), nullptr);
  EXPECT_STREQ(newest()->text, errscGetText(328));
  EXPECT_EQ(newest()->colour, uiGetColor(COLOR_RED));
  // The red message alone would not show that the refusal came before the file was written.
  EXPECT_FALSE(s.root().exists("/korvale/save/screen/.hidden.jpg"));
}

// Makes the save box propose this name. It must fit in the 500 bytes after offset 8 and leave at
// least one zero behind it.
void proposeName(const TestRoot& root, const std::string& name) {
  std::vector<unsigned char> record(508, 0);
  std::copy(name.begin(), name.end(), record.begin() + 8);
  root.writeFile("/korvale/lastmsgbox.dat", record);
}

TEST_F(Dispatch, ScreenshotIsShownByTheSavedScreenViewer) {
  // The result is not checked here; with nothing saved, the message is what matters.
  activate(700, 702);
  ASSERT_NE(newest(), nullptr);
  EXPECT_STREQ(newest()->text, errscGetText(10)) << "no screen saved yet";
  EXPECT_EQ(newest()->colour, uiGetColor(COLOR_RED));

  // The proposal must be on file before item 602 opens its box, and KEY_SOFT0 then accepts it.
  proposeName(s.root(), "VIEW1");
  s.queueKey(KEY_SOFT0);
  EXPECT_EQ(activate(600, 602), 1);
  ASSERT_TRUE(s.root().exists("/korvale/save/screen/VIEW1.jpg"));
  EXPECT_EQ(std::string(newest()->text), std::string(errscGetText(226)) + " {VIEW1.jpg}");

  // The file list picks the one screen; two passes of the viewer, then ESC;
  // the frame left is the second pass, with the file name.
  s.queueKey(KEY_ENTER);
  s.queueKey(KEY_1);
  s.queueKey(KEY_1);
  s.queueKey(KEY_ESC);
  testing::internal::CaptureStdout();
  EXPECT_EQ(activate(700, 702), 1);
  // The viewer's keys clear the message line; the console keeps what was queued.
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find(std::string(errscGetText(228)) + " {VIEW1.jpg}"), std::string::npos) << console;
  // The viewer has to give the screen state back when it ends.
  EXPECT_EQ(uiGetState(), UI_STATE_NORMAL);
  s.png("menuact-saved-screen-viewer");
  // Screen pixels are compared in 565 form, whereas message colours are compared with uiGetColor.
  EXPECT_EQ(uiGetPixel(uiGetBuffer(), 1, 1), uiGetColor565(COLOR_RED)) << "the frame around the picture";
  EXPECT_NE(uiGetPixel(uiGetBuffer(), 400, 240), uiGetColor565(COLOR_RED)) << "the picture itself";
}

TEST_F(Dispatch, ChosenLanguageIsStoredForTheNextStart) {
  menuActLanguageChosen(LANG_SPANISH);
  EXPECT_EQ(systemGetLanguage(), LANG_SPANISH);
  // After a restart the language can only come from storage, so the value in memory cannot pass
  // for a saved one.
  ASSERT_TRUE(s.reboot());
  EXPECT_EQ(systemGetLanguage(), LANG_SPANISH);
}

// The settings record as the file holds it.
stSYSTEM storedSystem(const TestRoot& root) {
  const std::string text = root.readText("/korvale/system_opt.dat");
  // Zeroed, so a file of the wrong size yields defined fields.
  stSYSTEM stored{};
  // A fatal assertion needs a void function, so this one records the failure and still returns a
  // record.
  EXPECT_EQ(text.size(), SYSTEM_FILE_SIZE);
  // systemDecode gets a bare pointer without a length, so the size is checked before it reads.
  if (text.size() == SYSTEM_FILE_SIZE) systemDecode(reinterpret_cast<const std::uint8_t*>(text.data()), stored);
  return stored;
}

TEST_F(Dispatch, SwitchesFollowTheirChoiceAndAreSaved) {
  struct stSWITCH {
    stITEM item;
    // One getter serves both the live settings and the decoded file, so the two are held to the
    // same expectation.
    std::function<int(const stSYSTEM&)> field;
    // The field's value for each choice of the item, in the script's order.
    int values[2];
  };
  // The order of the values differs by item: {1, 0} means the first choice switches the field on,
  // {0, 1} that the second one does.
  const stSWITCH switches[] = {
      {{2000, 2002}, [](const stSYSTEM& s) { return int(s.keySound); }, {1, 0}},
      {{2000, 2003}, [](const stSYSTEM& s) { return int(s.singleSweep); }, {0, 1}},
      {{2030, 2041}, [](const stSYSTEM& s) { return int(s.setting2041); }, {0, 1}},
      {{2100, 2111}, [](const stSYSTEM& s) { return int(s.remoteSerialMode); }, {0, 1}},
      {{2100, 2112}, [](const stSYSTEM& s) { return int(s.traceStorageUsb); }, {0, 1}},
      {{20000, 2999}, [](const stSYSTEM& s) { return int(s.toggleFlag); }, {1, 0}},
      {{12000, 12004}, [](const stSYSTEM& s) { return int(s.slowBandSettling); }, {1, 0}},
      {{17300, 17301}, [](const stSYSTEM& s) { return int(s.biasTeeOn); }, {0, 1}},
  };
  for (const stSWITCH& sw : switches) {
    SCOPED_TRACE(sw.item.id);
    // Two activations visit both choices and bring the setting back to where it began.
    for (int flip = 0; flip < 2; ++flip) {
      EXPECT_EQ(activate(sw.item.menu, sw.item.id), 1);
      const int choice = menuscFindItem(sw.item.id)->valueIndex;
      EXPECT_EQ(sw.field(*systemGet()), sw.values[choice]);
      // The file is read straight after the activation, so the item itself must save and not leave
      // it to a later step.
      EXPECT_EQ(sw.field(storedSystem(s.root())), sw.values[choice]);
    }
  }
}

TEST_F(Dispatch, RefusalsQueueTheirTextsInRed) {
  struct stREFUSAL {
    stITEM item;
    const char* typed;
    // A function, because some ranges quote the sweep's present start or stop or the present
    // distance limit.
    std::function<std::string()> message;
  };
  const auto text = [](int n) { return std::string(errscGetText(n)); };
  // The typed values break different kinds of rule: a fixed limit (4001 is one above it), a limit
  // set by another value (start against stop), a malformed address with three parts, and a power
  // outside the listed levels.
  const stREFUSAL refusals[] = {
      {{1000, 1001}, "4001", [&] { return text(376) + " {25MHz <= Frequency <= 4000MHz}"; }},
      {{3000, 3001}, "4500",
       [&] { return text(376) + " {25MHz <= " + text(105) + " < " + std::to_string(vswrGet()->stop / 1000000) + "MHz}"; }},
      {{3000, 3002}, "4500",
       [&] { return text(250) + " {" + std::to_string(vswrGet()->start / 1000000) + "MHz < " + text(106) + " <= 4000MHz}"; }},
      {{3000, 3003}, "0", [&] { return text(250) + " {Distance > 0}"; }},
      {{3000, 3003}, "99999",
       [&] { return text(250) + " {Distance <= " + std::to_string(dtfGet()->nDistanceLimit) + " meter}"; }},
      {{3050, 3052}, "2", [&] { return text(251); }},
      {{3050, 3053}, "-1", [&] { return text(252); }},
      {{2070, 2073}, "1.2.3", [&] { return text(334); }},
      {{18100, 18101}, "5000", [&] { return text(255); }},
      {{18100, 18102}, "20", [&] { return text(250) + " { 0 <= Power <= 10 or Power = -25 }"; }},
  };
  for (const stREFUSAL& r : refusals) {
    SCOPED_TRACE(std::to_string(r.item.id) + " " + r.typed);
    // Built before the entry, from the state the dispatcher will judge the value against.
    const std::string expected = r.message();
    EXPECT_EQ(enter(r.item.menu, r.item.id, r.typed), 1);
    ASSERT_NE(newest(), nullptr);
    EXPECT_EQ(std::string(newest()->text), expected);
    EXPECT_EQ(newest()->colour, uiGetColor(COLOR_RED));
  }
}

TEST_F(Dispatch, NetworkAddressesAreAppliedThroughTheNetworkScript) {
  EXPECT_EQ(activate(2000, 2033), 1);
  EXPECT_EQ(menuscCurrentMenuId(), 2070);
  EXPECT_EQ(enter(2070, 2073, "192.168.1.20"), 1);
  EXPECT_EQ(enter(2070, 2074, "255.255.255.0"), 1);
  EXPECT_EQ(enter(2070, 2075, "192.168.1.1"), 1);
  EXPECT_EQ(valueText(2073), "192.168.1.20");
  // Item 2071 comes after the three entries because it applies them: the checks below look for the
  // same addresses in the script's file, on the interface and in the saved settings.
  EXPECT_EQ(activate(2070, 2071), 1);
  const std::string info = s.root().readText("/korvale/network_info");
  EXPECT_NE(info.find("BOOTPROTO=static"), std::string::npos) << info;
  EXPECT_NE(info.find("IPADDR=192.168.1.20"), std::string::npos) << info;
  EXPECT_NE(info.find("GWADDR=192.168.1.1"), std::string::npos) << info;
  // The script brought the simulated interface up with the address.
  EXPECT_NE(s.root().readText("/sim/ifconfig.state").find("eth0 192.168.1.20 netmask 255.255.255.0 up"),
            std::string::npos);
  EXPECT_STREQ(storedSystem(s.root()).network[0][0], "192.168.1.20");
}

TEST_F(Dispatch, DtfPlanAndCableEntries) {
  // The stop frequency of this menu is the shared sweep's own, so it shows in vswrGet().
  EXPECT_EQ(enter(3000, 3002, "1200"), 1);
  EXPECT_EQ(vswrGet()->stop, mhzHz(1200));
  EXPECT_EQ(valueText(3002), "1200.00MHz");
  EXPECT_EQ(enter(3000, 3003, "12.5"), 1);
  EXPECT_FLOAT_EQ(dtfGet()->fStopDistance, 12.5f);
  EXPECT_EQ(valueText(3003), "12.50m");
  EXPECT_EQ(enter(3050, 3052, "0.66"), 1);
  EXPECT_FLOAT_EQ(dtfGet()->fVelocity, 0.66f);
  EXPECT_EQ(valueText(3052), "0.660");
  EXPECT_EQ(activate(3050, 3054), 1);  // Meter -> Feet
  EXPECT_EQ(dtfGet()->nUnit, unsigned(DTF_UNIT_FEET));
  // The unit change also rewrites the distance shown in menu 3000: 12.5 m times 3.28 is 41.00 ft.
  EXPECT_EQ(valueText(3003), "41.00ft");
  EXPECT_EQ(activate(250, 252), 1);
  EXPECT_EQ(dtfGet()->surveyPoint, 501u);
}

}  // namespace
