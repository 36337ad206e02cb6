// The helper scripts of the image, run through the shell as the programs run
// them, in a fresh instrument root.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/shell.h"
#include "sim/volumes.h"
#include "support/testroot.h"

namespace {

// Runs an instrument command and returns the exit status it echoed into the flag file.
std::string runWithFlag(const TestRoot& root, const std::string& command, const std::string& flag) {
  // The shell's own result is not used: the status of the command is what echo writes into the
  // flag file, here given as a path inside the root.
  platform::shell(command + " ; echo $? > " + platform::path(flag));
  std::string status = root.readText(flag);
  while (!status.empty() && (status.back() == '\n' || status.back() == '\r')) status.pop_back();
  return status;
}

std::string dhcp(const TestRoot& root) {
  return runWithFlag(root, platform::path("/korvale/do_dhcp"), "/tmp/dhcp_flag.txt");
}

TEST(Helpers, DhcpWritesTheLeasedAddressIn20Bytes) {
  TestRoot root;
  EXPECT_EQ(dhcp(root), "0");
  std::string info = root.readText("/tmp/dhcp_info.txt");
  // The size is fixed whatever the address. The longest dotted address has 15 characters, so a NUL
  // always follows it.
  ASSERT_EQ(info.size(), 20u);
  // Built from c_str, so the comparison stops at the first NUL and leaves out the padding.
  EXPECT_EQ(std::string(info.c_str()), "192.168.0.150");

  // The lease file replaces the default address, and the second run must overwrite the first
  // result with no trace of the longer text.
  root.writeText("/sim/dhcp_lease", "10.20.30.44\n");
  EXPECT_EQ(dhcp(root), "0");
  info = root.readText("/tmp/dhcp_info.txt");
  EXPECT_EQ(std::string(info.c_str()), "10.20.30.44");
  // The helper also has to set the address on the interface, not just report it.
  EXPECT_NE(root.readText("/sim/ifconfig.state").find("eth0 10.20.30.44"), std::string::npos);
}

TEST(Helpers, DhcpFailsWithoutServerOrWithABadLease) {
  TestRoot root;
  // The file's presence is enough to make the simulated server unreachable; it is empty.
  root.writeText("/sim/dhcp_unreachable", "");
  EXPECT_NE(dhcp(root), "0");
  EXPECT_FALSE(root.exists("/tmp/dhcp_info.txt"));

  TestRoot second;
  // What follows the address is a command that would create a file if a shell ran the lease text.
  // The lease must be refused as a whole and nothing run.
  second.writeText("/sim/dhcp_lease", "1.2.3.4; touch " + second.at("/tmp/injected") + "\n");
  EXPECT_NE(dhcp(second), "0");
  EXPECT_FALSE(second.exists("/tmp/injected"));
  EXPECT_FALSE(second.exists("/tmp/dhcp_info.txt"));
}

// Takes no root: the tests expect it to act on the TestRoot created last.
int networkInit() { return platform::shell(platform::path("/korvale/network_init")); }

TEST(Helpers, NetworkInitAppliesAStaticConfiguration) {
  TestRoot root;
  root.writeText("/korvale/network_info",
                 "BOOTPROTO=static\nIPADDR=192.168.1.50\nNETMASK=255.255.255.0\nGWADDR=192.168.1.1\nDNS=8.8.4.4\n");
  EXPECT_EQ(networkInit(), 0);
  // The state files are compared whole, so an extra or repeated setting would fail as well.
  EXPECT_EQ(root.readText("/sim/ifconfig.state"), "eth0 192.168.1.50 netmask 255.255.255.0 up\n");
  EXPECT_EQ(root.readText("/sim/route.state"), "default gw 192.168.1.1\n");
  EXPECT_EQ(root.readText("/sim/resolv.conf"), "nameserver 8.8.4.4\n");
}

TEST(Helpers, NetworkInitRunsDhcpOrRefusesBadFiles) {
  TestRoot root;
  // BOOTPROTO decides alone: the zero addresses must not make the dhcp case fail.
  root.writeText("/korvale/network_info", "BOOTPROTO=dhcp\nIPADDR=0.0.0.0\nNETMASK=0.0.0.0\nGWADDR=0.0.0.0\nDNS=0.0.0.0\n");
  EXPECT_EQ(networkInit(), 0);
  EXPECT_TRUE(root.exists("/tmp/dhcp_info.txt"));

  // A part above 255, a missing part, an empty part and an address with a shell command attached.
  for (const std::string address : {"256.1.1.1", "1.2.3", "1..2.3", "1.2.3.4$(touch x)"}) {
    SCOPED_TRACE(address);
    TestRoot bad;
    bad.writeText("/korvale/network_info", "BOOTPROTO=static\nIPADDR=" + address +
                                               "\nNETMASK=255.0.0.0\nGWADDR=1.1.1.1\nDNS=1.1.1.1\n");
    EXPECT_NE(networkInit(), 0);
    // A refused address must stop the script before the interface is touched.
    EXPECT_FALSE(bad.exists("/sim/ifconfig.state"));
  }
  // Has no network_info file at all, which must count as a failure too.
  TestRoot missing;
  EXPECT_NE(networkInit(), 0);
}

using sim::fatBootSector;

// The device goes into the command as it stands, so callers map it into the root themselves and
// can also pass a path outside it.
std::string getLabel(const TestRoot& root, const std::string& device) {
  return runWithFlag(root, platform::path("/korvale/do_getLabel") + "  " + device, "/tmp/usb_flag.txt");
}

TEST(Helpers, GetLabelReadsTheFatVolumeLabel) {
  struct Case {
    bool fat32;
    // A slash in the label becomes an underscore, since it would split a path. An empty label and
    // ".." are both reported as "NO NAME".
    std::string label, expected;
  } cases[] = {{false, "FIELDKIT", "FIELDKIT"}, {true, "SITE 12", "SITE 12"}, {true, "A/B", "A_B"},
               {false, "", "NO NAME"}, {false, "..", "NO NAME"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestRoot root;
    root.writeFile("/dev/sda1", fatBootSector(c.fat32, c.label));
    EXPECT_EQ(getLabel(root, platform::path("/dev/sda1")), "0");
    EXPECT_EQ(root.readText("/tmp/usb_label.txt"), c.expected);
  }
}

TEST(Helpers, GetLabelRefusesForeignOrUnknownDevices) {
  TestRoot root;
  // A sector of zeros exists and can be read but is no FAT boot sector.
  root.writeFile("/dev/sdb1", std::vector<unsigned char>(512, 0));
  EXPECT_NE(getLabel(root, platform::path("/dev/sdb1")), "0");
  EXPECT_NE(getLabel(root, platform::path("/dev/missing")), "0");
  EXPECT_NE(getLabel(root, "/etc/hostname"), "0");
  // This path begins with the root but climbs out of /dev, so checking the beginning alone would
  // not refuse it.
  EXPECT_NE(getLabel(root, platform::path("/dev/../../etc/hostname")), "0");
  // Checked once at the end, so none of the four refusals may have written a label.
  EXPECT_FALSE(root.exists("/tmp/usb_label.txt"));
}

}  // namespace
