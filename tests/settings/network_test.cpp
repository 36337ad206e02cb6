// Network settings: the address check, the configuration files read at
// start-up and written by the network menu, and the DHCP helper run through
// the image's real script in a test root.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/global.h"
#include "menu/settings.h"
#include "device/device.h"
#include "platform/shell.h"
#include "support/testroot.h"

namespace {

TEST(AddressCheck, DottedQuadsOnly) {
  // Each group has one to three digits and a value up to 255; leading zeros pass. Anything after
  // the fourth group is refused, even a blank. A line break matters most, because the address is
  // written into a file of KEY=value lines, where it would start a line of its own.
  const std::pair<const char*, int> cases[] = {
      {"0.0.0.0", 1},          {"255.255.255.255", 1}, {"192.168.0.150", 1}, {"10.0.0.1", 1},
      {"001.02.3.4", 1},       {"1.2.3.256", 0},       {"256.1.1.1", 0},     {"1..2.3", 0},
      {"1.2..3", 0},           {"1.2.3..", 0},         {"1.2.3", 0},         {"1.2.3.4.5", 0},
      {"1234.1.1.1", 0},       {"1.2.3.", 0},          {".1.2.3", 0},        {"", 0},
      {"a.b.c.d", 0},          {"1.2.3.4 ", 0},        {"-1.2.3.4", 0},      {"1.2.3.4\nDNS=x", 0},
      {"192.168.100.1000", 0}, {"1.2.3.4;reboot", 0},
  };
  for (auto [text, ok] : cases) EXPECT_EQ(networkCheckAddress(text), ok) << '"' << text << '"';
  EXPECT_EQ(networkCheckAddress(nullptr), 0);
}

// The settings, then the network files, in the order of the analyzer's start-up.
int startUp() {
  // Only the result of systemInit is handed back; what networkLoad did is judged from the fields
  // it leaves in the settings.
  const int result = systemInit();
  networkLoad();
  return result;
}

// Opens the device layer alone, without booting the program, so each test decides itself when
// settings and network files are read.
class Network : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(devhalInit(), 1); }
  void TearDown() override { devhalClose(); }
  // Set 0 is the static configuration and set 1 the DHCP one; k runs through address, netmask,
  // gateway and DNS. The std::string makes the checks compare text instead of pointers.
  std::string address(int set, int k) const { return systemGet()->network[set][k]; }
  TestRoot root;
};

TEST_F(Network, MissingFilesGiveTheZeroStaticConfiguration) {
  ASSERT_FALSE(root.exists("/korvale/network_info"));
  ASSERT_EQ(startUp(), 1);
  EXPECT_EQ(systemGet()->networkMode, 0);
  for (int set = 0; set < 2; ++set)
    for (int k = 0; k < 4; ++k) EXPECT_EQ(address(set, k), "0.0.0.0");

  // A settings file holding other addresses does not outweigh a missing network file.
  std::strcpy(systemGet()->network[1][0], "10.9.9.9");
  // Mode and address are both moved off their defaults first, so the reload has something to undo.
  systemGet()->networkMode = 1;
  networkLoad();
  EXPECT_EQ(systemGet()->networkMode, 0);
  EXPECT_EQ(address(1, 0), "0.0.0.0");
}

TEST_F(Network, StartUpReadsTheActiveFileAndTheOtherModesCopy) {
  root.writeText("/korvale/network_info",
                 "BOOTPROTO=dhcp\nIPADDR=10.0.0.7\nNETMASK=255.0.0.0\nGWADDR=10.0.0.1\nDNS=10.0.0.2\n");
  root.writeText("/korvale/network_static",
                 "BOOTPROTO=static\nIPADDR=192.168.1.20\nNETMASK=255.255.255.0\nGWADDR=192.168.1.1\nDNS=8.8.4.4\n");
  root.writeText("/korvale/network_dhcp", "BOOTPROTO=dhcp\nIPADDR=1.1.1.1\nNETMASK=1.1.1.1\nGWADDR=1.1.1.1\nDNS=1.1.1.1\n");
  ASSERT_EQ(startUp(), 1);
  EXPECT_EQ(systemGet()->networkMode, 1);
  EXPECT_EQ(address(1, 0), "10.0.0.7");
  EXPECT_EQ(address(1, 1), "255.0.0.0");
  EXPECT_EQ(address(1, 2), "10.0.0.1");
  EXPECT_EQ(address(1, 3), "10.0.0.2");
  EXPECT_EQ(address(0, 0), "192.168.1.20");
  EXPECT_EQ(address(0, 1), "255.255.255.0");
  EXPECT_EQ(address(0, 2), "192.168.1.1");
  EXPECT_EQ(address(0, 3), "8.8.4.4");

  // Static active, blank-separated tokens on one line, no DHCP copy: the DHCP set stays.
  root.writeText("/korvale/network_info", "BOOTPROTO=static IPADDR=172.16.0.5\tNETMASK=255.255.0.0\r\n"
                                          "GWADDR=172.16.0.1 DNS=172.16.0.2");
  std::remove(root.at("/korvale/network_dhcp").c_str());
  // Without systemInit this time, so the DHCP set read above is still in memory and can be seen to
  // stay.
  networkLoad();
  EXPECT_EQ(systemGet()->networkMode, 0);
  EXPECT_EQ(address(0, 0), "172.16.0.5");
  EXPECT_EQ(address(0, 3), "172.16.0.2");
  EXPECT_EQ(address(1, 0), "10.0.0.7");
}

TEST_F(Network, OverlongAndShortFilesStayInTheirFields) {
  std::strcpy(systemGet()->network[0][3], "9.9.9.9");
  root.writeText("/korvale/network_info",
                 "BOOTPROTO=static\nIPADDR=" + std::string(300, '7') + "\nNETMASK\nGWADDR=1.2.3.4\n");
  networkLoad();
  // The 300 digits are cut to 19 characters, which leaves room for the terminator in a field of 20
  // bytes.
  EXPECT_EQ(address(0, 0), std::string(19, '7'));
  EXPECT_EQ(address(0, 1), "");  // a token without "=" has no value
  EXPECT_EQ(address(0, 2), "1.2.3.4");
  EXPECT_EQ(address(0, 3), "9.9.9.9");  // no token: the field keeps its value
  // What was read is refused when it is to be written.
  ASSERT_EQ(networkEditBegin(0), 1);
  // Nineteen sevens without a dot are no address. The 0 means refused by the check; a failure
  // while writing gives -1 instead.
  EXPECT_EQ(networkSave(), 0);
}

TEST_F(Network, SavingWritesTheFileItsCopyAndWhatTheStartScriptReads) {
  ASSERT_EQ(startUp(), 1);
  // Editing works on a separate set of four addresses; the files and the active settings take them
  // over in networkSave.
  ASSERT_EQ(networkEditBegin(0), 1);
  const char* values[] = {"192.168.10.44", "255.255.255.0", "192.168.10.1", "192.168.10.2"};
  for (int k = 0; k < 4; ++k) ASSERT_EQ(networkEditSetAddress(k, values[k]), 1);
  // A refused value leaves the field as it was, which the gateway check below confirms. Index 4 is
  // refused although its address is valid, as the fields are 0 to 3.
  EXPECT_EQ(networkEditSetAddress(2, "192.168..1"), 0);
  EXPECT_EQ(networkEditSetAddress(4, "1.2.3.4"), 0);
  EXPECT_STREQ(networkEditGet()->address[2], "192.168.10.1");

  ASSERT_EQ(networkSave(), 1);
  const std::string expected =
      "BOOTPROTO=static\nIPADDR=192.168.10.44\nNETMASK=255.255.255.0\nGWADDR=192.168.10.1\nDNS=192.168.10.2\n";
  EXPECT_EQ(root.readText("/korvale/network_info"), expected);
  EXPECT_EQ(root.readText("/korvale/network_static"), expected);
  // Saving writes the copy of the edited mode and does not create one for the other mode.
  EXPECT_FALSE(root.exists("/korvale/network_dhcp"));
  EXPECT_EQ(systemGet()->networkMode, 0);
  EXPECT_EQ(address(0, 0), "192.168.10.44");

  // The image's start script brings the simulated interface up from it.
  ASSERT_EQ(platform::shell(root.at("/korvale/network_init")), 0);
  EXPECT_EQ(root.readText("/sim/ifconfig.state"), "eth0 192.168.10.44 netmask 255.255.255.0 up\n");
  EXPECT_EQ(root.readText("/sim/route.state"), "default gw 192.168.10.1\n");

  // DHCP mode next: its copy appears, and a restart reads both sets back.
  ASSERT_EQ(networkEditBegin(1), 1);
  ASSERT_EQ(networkEditSetAddress(0, "10.20.30.40"), 1);
  ASSERT_EQ(networkSave(), 1);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(root.readText("/korvale/network_info").rfind("BOOTPROTO=dhcp\nIPADDR=10.20.30.40\n", 0), 0u);
  EXPECT_EQ(root.readText("/korvale/network_dhcp"), root.readText("/korvale/network_info"));
  std::strcpy(systemGet()->network[0][0], "0.0.0.0");
  networkLoad();
  EXPECT_EQ(systemGet()->networkMode, 1);
  EXPECT_EQ(address(1, 0), "10.20.30.40");
  EXPECT_EQ(address(0, 0), "192.168.10.44");
}

TEST_F(Network, AnInvalidAddressIsNeverWritten) {
  ASSERT_EQ(startUp(), 1);
  ASSERT_EQ(networkEditBegin(0), 1);
  root.writeText("/korvale/network_info", "BOOTPROTO=static\nIPADDR=1.2.3.4\nNETMASK=0.0.0.0\nGWADDR=0.0.0.0\nDNS=0.0.0.0\n");
  // Copied straight into the edit fields, past the check in networkEditSetAddress, so networkSave
  // has to check again itself. Written out, this text would add a line "X=1" to the file.
  std::strcpy(networkEditGet()->address[3], "8.8.8.8\nX=1");
  EXPECT_EQ(networkSave(), 0);
  EXPECT_EQ(root.readText("/korvale/network_info").find("X=1"), std::string::npos);
  EXPECT_EQ(root.readText("/korvale/network_info").rfind("BOOTPROTO=static\nIPADDR=1.2.3.4\n", 0), 0u);
  // There are two modes, 0 and 1; any other number opens no edit.
  EXPECT_EQ(networkEditBegin(2), 0);
}

TEST_F(Network, AFailedWriteKeepsTheOldFileAndMakesNoCopy) {
  ASSERT_EQ(startUp(), 1);
  root.writeText("/korvale/network_info", "BOOTPROTO=dhcp\nIPADDR=1.2.3.4\nNETMASK=0.0.0.0\nGWADDR=0.0.0.0\nDNS=0.0.0.0\n");
  // A directory under this name cannot be opened for writing, which makes the save fail at its new
  // file, before network_info is touched.
  std::filesystem::create_directory(root.at("/korvale/network_info.new"));
  ASSERT_EQ(networkEditBegin(0), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(networkSave(), -1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("fopen error : network_info"), std::string::npos);
  // The old file says dhcp while the edit is for static, so even a partly replaced file would show
  // in its first line.
  EXPECT_EQ(root.readText("/korvale/network_info").rfind("BOOTPROTO=dhcp\n", 0), 0u);
  // The copy depends on the main file being written; otherwise the two could disagree after a
  // failure.
  EXPECT_FALSE(root.exists("/korvale/network_static"));
}

TEST_F(Network, DhcpThroughTheHelperScript) {
  // Twenty bytes hold the longest dotted quad, 15 characters, and its terminator.
  char buffer[20];
  std::strcpy(buffer, "untouched");

  // The default lease of the simulated network.
  ASSERT_EQ(networkDhcp(buffer), 1);
  EXPECT_STREQ(buffer, "192.168.0.150");
  // The flag file must be gone after success and, further down, after failure, so that no call
  // leaves its mark for the next.
  EXPECT_FALSE(root.exists("/tmp/dhcp_flag.txt"));
  bool up = false, helper = false;
  for (const auto& line : simCommands(root)) {
    // The whole line is compared for ifconfig but only the start for the helper, whose line may go
    // on with arguments. The order of the two is not checked.
    up |= line == "ifconfig eth0 up";
    helper |= line.rfind("do_dhcp", 0) == 0;
  }
  EXPECT_TRUE(up);
  EXPECT_TRUE(helper);

  // The lease ends in a line break, and the address handed back must come without it.
  root.writeText("/sim/dhcp_lease", "10.11.12.13\n");
  ASSERT_EQ(networkDhcp(buffer), 1);
  EXPECT_STREQ(buffer, "10.11.12.13");

  // No answer on the network: failure, the buffer as it was.
  root.writeText("/sim/dhcp_unreachable", "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(networkDhcp(buffer), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Updated Fail... DHCP Address "), std::string::npos);
  EXPECT_STREQ(buffer, "10.11.12.13");
  EXPECT_FALSE(root.exists("/tmp/dhcp_flag.txt"));
}

TEST_F(Network, DhcpAnswerIsBoundedAndChecked) {
  // A helper that reports success with a malformed answer of more than 20 bytes.
  root.writeText("/korvale/do_dhcp", "#!/bin/sh\nprintf '1.2.3.4444444444444444444444444' > \"$MOONFISH_ROOT/tmp/dhcp_info.txt\"\n");
  // Cutting the answer to fit does not make it valid: at 19 characters its last group would still
  // have 13 digits.
  char buffer[20];
  std::strcpy(buffer, "keep");
  testing::internal::CaptureStdout();
  EXPECT_EQ(networkDhcp(buffer), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Updated Fail... DHCP Address "), std::string::npos);
  EXPECT_STREQ(buffer, "keep");

  // Success without an answer file.
  root.writeText("/korvale/do_dhcp", "#!/bin/sh\nrm -f \"$MOONFISH_ROOT/tmp/dhcp_info.txt\"\n");
  // The script exits with 0 and also removes any answer left by the call before, so there is no
  // older address to be taken for a new one.
  EXPECT_EQ(networkDhcp(buffer), 0);
  EXPECT_STREQ(buffer, "keep");
}

}  // namespace
