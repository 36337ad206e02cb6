// The information store's rules and the recovery board's hardware access.
#include <gtest/gtest.h>

#include <thread>

#include "hal_kdevice.h"
#include "kv.h"
#include "recovery_fixture.h"

TEST(RecoveryKv, RulesBeyondPlainStorage) {
  // The store belongs to the whole process, so values left by an earlier test would show up here
  // without the reset.
  KV::ResetAll();
  KV a, b;  // two instances share one store
  a.SetUpgradeFlag(kFlagKernel, kUpgradeYes);
  EXPECT_EQ(b.GetUpgradeFlag(kFlagKernel), kUpgradeYes);
  // 225 is not accepted as a flag: the write is dropped and reading it answers no.
  a.SetUpgradeFlag(225, kUpgradeYes);
  EXPECT_EQ(b.GetUpgradeFlag(225), kUpgradeNo);

  a.SetUpgradeProcessFileString("OLM_1.FW");
  a.SetUpgradeProcessFullFilePath("/mnt/tmpfs/OLM_1.FW");
  a.SetClearUpgrade();
  QString s;
  b.GetUpgradeProcessFileString(&s);
  EXPECT_TRUE(s.isEmpty());
  b.GetUpgradeProcessFullFilePath(&s);
  EXPECT_EQ(s, "/mnt/tmpfs/OLM_1.FW");  // the copy step rewrites it
  EXPECT_EQ(b.GetUpgradeFlag(kFlagKernel), kUpgradeNo);
  // Clearing sets the file count to 1, not 0.
  EXPECT_EQ(b.GetUpgradeFileTotalCount(), 1);
  // The setter answers 999 whatever became of the count; the getter shows that 5 was stored.
  EXPECT_EQ(b.SetUpgradeFileTotalCount(5), 999);
  EXPECT_EQ(b.GetUpgradeFileTotalCount(), 5);

  // The number of USB devices never goes below 0: -3 is stored as 0, and a decrease at 0 leaves it
  // there.
  a.SetSysInfoUSBDevice(-3);
  EXPECT_EQ(b.GetSysInfoUSBDevice(), 0);
  a.SetSysInfoUSBDeviceCountDecrease();
  EXPECT_EQ(b.GetSysInfoUSBDevice(), 0);

  const QString ip0 = "10.0.0.2", ip1 = "192.168.1.9";
  a.SetSysInfoNetWorkInfo(0, &ip0, &ip0, &ip0);
  a.SetSysInfoNetWorkInfo(1, &ip1, &ip1, &ip1);
  // The LAN mode picks the address set that is read back: mode 1 gives set 1, and mode 2 gives set
  // 0.
  a.SetSysInfoLanMode(1);
  EXPECT_EQ(b.GetSysInfoIpaddr(), ip1);
  a.SetSysInfoLanMode(2);
  EXPECT_EQ(b.GetSysInfoGatWayIp(), ip0);

  // The value loses its fraction, so 3.9 reads as 3.0, and 1e20 is held at INT_MAX because it does
  // not fit an int.
  a.SetSysInfoBatterStatus(3.9f);
  EXPECT_EQ(b.GetSysInfoBatterStatus(), 3.0f);
  a.SetSysInfoBatterStatus(1e20f);
  EXPECT_EQ(b.GetSysInfoBatterStatus(), float(INT_MAX));
  a.SetSysInfoSleepTimeStatus(2);
  // A restart moves the stored step: sleep time goes from 2 to 3, and the back light below from 4
  // to 3.
  a.SetSysInfoSleepRestart();
  EXPECT_EQ(b.GetSysInfoSleepTimeStatus(), 3);
  a.SetSysInfoBackLightMode(4);
  a.SetSysInfoBackLightRestart();
  EXPECT_EQ(b.GetSysInfoBackLightMode(), 3);

  // A char* text as long as its field is kept whole, never read past it.
  a.SetSysInfoMainVer("0123456789012345678901234");
  // 25 characters go in and the first 20 come back.
  EXPECT_EQ(b.GetSysInfoMainVer(), "01234567890123456789");
  // A QString text keeps room for its terminator.
  a.SetUpgradeProcessFileString(QString(3000, 'x'));
  b.GetUpgradeProcessFileString(&s);
  // Of 3000 characters 2047 are kept, which with the terminator makes 2048.
  EXPECT_EQ(s.size(), 2047);
}

TEST(RecoveryKv, ConcurrentWritersAndReadersSeeWholeTexts) {
  KV::ResetAll();
  // The two texts differ in length and letter, so a read that mixed them would equal neither. An
  // empty text is allowed because the reader may come before the first write.
  const QString longName(2000, 'a'), shortName = "b";
  std::thread writer([&] {
    KV kv;
    for (int i = 0; i < 2000; ++i) kv.SetUpgradeProcessFileString(i % 2 ? longName : shortName);
  });
  KV kv;
  for (int i = 0; i < 2000; ++i) {
    QString s;
    kv.GetUpgradeProcessFileString(&s);
    ASSERT_TRUE(s.isEmpty() || s == longName || s == shortName);
  }
  writer.join();
}

TEST(RecoveryHal, ModelFromEepromText) {
  RecoveryRoot root;
  const struct {
    const char* text;
    int stored;  // GetEEPromStoredModelData
    int model;   // SystemGetModel's store
  } cases[] = {{"201", 201, 201}, {" 201 ", 201, 201}, {"107", 107, 105}, {"abc", 0, 105}, {"106", 106, 106}};
  KDeviceHal hal;
  KV kv;
  // Spaces around the number do not matter. 107 is read as stored but kept as model 105, and text
  // without a number reads as 0 and also gives 105.
  for (const auto& c : cases) {
    sim::recoveryBoard().setModelText(c.text);
    EXPECT_EQ(hal.GetEEPromStoredModelData(), c.stored) << c.text;
    hal.SystemGetModel();
    EXPECT_EQ(kv.GetSysInfoSystemModel(), c.model) << c.text;
  }
  SysInfoEEPROM info;
  ASSERT_TRUE(hal.GetEEPromData(&info));
  // The EEPROM texts keep their line end.
  EXPECT_EQ(info.serial, "SIM0001\n");
  EXPECT_EQ(info.bootVersion, "BL2.0\n");
}

TEST(RecoveryHal, MissingDeviceAnswersNothing) {
  RecoveryRoot root(201);
  // The device is closed before the fault is set, so that init_kdevice has to open it again and
  // fails. The log is cleared after the close, so whatever it holds at the end comes from the
  // calls below.
  close_kdevice();
  sim::recoveryBoard().setFaults({true, false});
  sim::recoveryBoard().clearLog();
  EXPECT_FALSE(init_kdevice());
  KDeviceHal hal;
  unsigned char buf[100] = {6, 100};
  EXPECT_EQ(hal.ReadDevice(buf, 100), 0);
  EXPECT_EQ(hal.WriteDevice(buf, 1), 0);
  hal.SystemGetModel();
  // The model becomes unknown; the 201 the root was made with is not reported.
  EXPECT_EQ(KV().GetSysInfoSystemModel(), kUnknownModel);
  hal.SetFanCtrl(1);
  EXPECT_EQ(sim::recoveryBoard().fanState(), 0);
  EXPECT_TRUE(sim::recoveryBoard().log().empty());
  EXPECT_EQ(hal.FpgaUpdate("/mnt/tmpfs/olm.xsvf"), -1);
}

TEST(RecoveryHal, FanAndDefaultKeyMap) {
  RecoveryRoot root;
  KDeviceHal hal;
  hal.SetFanCtrl(1);
  EXPECT_EQ(sim::recoveryBoard().fanState(), 1);
  // A code of 999 is planted in slot 10 before the map is read, and it must come out as 127.
  sim::recoveryBoard().setKeycode(10, 999);
  ASSERT_EQ(keypad_map_init(), 0);
  hal.SetDefaultKeyMapMatrix();
  const auto map = sim::recoveryBoard().keymap();
  for (unsigned s : {3u, 29u, 61u}) EXPECT_EQ(map[s], 28u) << s;  // Enter
  EXPECT_EQ(map[62], 105u);                                       // Left
  EXPECT_EQ(map[63], 106u);                                       // Right
  EXPECT_EQ(map[10], 127u);
  // Slots 30 to 60 carry their own number as key code.
  for (unsigned s = 30; s <= 60; ++s) EXPECT_EQ(map[s], s);
}

TEST(RecoveryHal, FpgaUpdateReportsThePlayersResult) {
  RecoveryRoot root;
  KDeviceHal hal;
  root.write("/mnt/tmpfs/good.xsvf", fpgaFile("design-A"));
  EXPECT_EQ(hal.FpgaUpdate("/mnt/tmpfs/good.xsvf"), 0);
  EXPECT_EQ(sim::recoveryBoard().fpgaDesign(), "design-A");
  // Only the first 40 bytes are kept, so the file exists but ends early. That must give some
  // result other than 0, while a file that does not exist gives exactly -1.
  root.write("/mnt/tmpfs/cut.xsvf", fpgaFile("design-B").substr(0, 40));
  EXPECT_NE(hal.FpgaUpdate("/mnt/tmpfs/cut.xsvf"), 0);
  EXPECT_EQ(hal.FpgaUpdate("/mnt/tmpfs/none.xsvf"), -1);
}
