// The host side of the platform seams: paths, shell with the safe fakes,
// serial ports as pseudo-terminals, the touch panel and the LAN port.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/host/hostroot.h"
#include "platform/lan.h"
#include "platform/paths.h"
#include "platform/serial.h"
#include "platform/shell.h"
#include "platform/touch.h"
#include "sim/instrument.h"
#include "support/testroot.h"

namespace {

// A wait status packs the exit code with signal bits, so on Linux `exit 3` arrives as 768 and has
// to be unpacked. A child ended by a signal gives -1, which no exit code from 0 to 255 can equal.
int exitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// A file that cannot be opened reads as an empty string, so a missing file fails a comparison with
// expected bytes instead of throwing.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Paths, InstrumentPathsLieUnderTheRoot) {
  TestRoot root;
  EXPECT_EQ(platform::path("/korvale/system_opt.dat"), root.folder() + "/korvale/system_opt.dat");
  // A name without a leading slash comes back unchanged, with no root put before it.
  EXPECT_EQ(platform::path("relative/name"), "relative/name");
  EXPECT_EQ(platform::root(), root.folder());
}

TEST(Paths, RootNamesThatAShellWouldReadOtherwiseAreRefused) {
  // A space would split the name, a semicolon end the command, $() run one and a quote open a
  // string. The tests below paste root paths unquoted into command lines, so they rely on this
  // refusal.
  for (const char* bad : {"/tmp/a b", "/tmp/x;rm -rf ~", "/tmp/$(id)", "relative", "", "/tmp/a'b"})
    EXPECT_FALSE(platform::hostRootNameSafe(bad)) << bad;
  EXPECT_TRUE(platform::hostRootNameSafe("/tmp/moonfish-test_1.x+y"));
}

TEST(Lan, PortFromTheEnvironment) {
  // The environment belongs to the whole process: clearing it first keeps a caller's setting out
  // of the default check, and clearing it at the end keeps the last bad value from later tests.
  unsetenv("MOONFISH_LAN_PORT");
  EXPECT_EQ(platform::lanPort(), 66);
  setenv("MOONFISH_LAN_PORT", "6066", 1);
  EXPECT_EQ(platform::lanPort(), 6066);
  // 70000 lies above 65535, the highest TCP port.
  for (const char* bad : {"abc", "0", "70000", "66x"}) {
    setenv("MOONFISH_LAN_PORT", bad, 1);
    EXPECT_EQ(platform::lanPort(), 66) << bad;
  }
  unsetenv("MOONFISH_LAN_PORT");
}

TEST(Shell, FakesStandInFrontOfSystemPrograms) {
  TestRoot root;
  for (const char* program : {"date", "mount", "umount", "ifconfig", "insmod", "killall",
                              "flash_eraseall", "nandwrite", "nanddump"}) {
    // `command -v` prints the path the shell would run without running it, so the search order is
    // checked with no risk of starting a real flash tool.
    const std::string out = root.at("/tmp/which");
    platform::shell(std::string("command -v ") + program + " > " + out);
    EXPECT_EQ(fileBytes(out), std::string(MOONFISH_SOURCE_DIR) + "/sim/bin/" + program + "\n");
  }
  EXPECT_EQ(exitCode(platform::shell("exit 3")), 3);
}

TEST(Shell, RunPassesEachArgumentWhole) {
  TestRoot root;
  // A name a shell would split, expand and execute reaches the program as it is.
  const std::string odd = root.at("/tmp/a b;touch pwned $(id) *");
  root.writeText("/tmp/seed", "data");
  EXPECT_EQ(exitCode(platform::run({"cp", root.at("/tmp/seed"), odd})), 0);
  EXPECT_EQ(fileBytes(odd), "data");
  struct stat st {};
  // Had a shell split the name, `touch pwned` would have left its file in the working directory;
  // the root's own /tmp is checked as well.
  EXPECT_NE(stat("pwned", &st), 0);
  EXPECT_NE(stat(root.at("/tmp/pwned").c_str(), &st), 0);
  EXPECT_EQ(exitCode(platform::run({"sh", "-c", "exit 4"})), 4);
  // The fakes stand in front here too.
  EXPECT_EQ(exitCode(platform::run({"sh", "-c", "command -v killall > \"$1\"", "sh", root.at("/tmp/which")})), 0);
  EXPECT_EQ(fileBytes(root.at("/tmp/which")), std::string(MOONFISH_SOURCE_DIR) + "/sim/bin/killall\n");
  // With nothing to start the result is a plain -1, not a wait status, so it is compared without
  // exitCode.
  EXPECT_EQ(platform::run({}), -1);
  EXPECT_EQ(platform::run({"no-such-program-here"}), -1);
}

TEST(Shell, FakesActOnlyInsideTheRoot) {
  TestRoot root;
  // mkstemp overwrites the six X in place, so the name must be a writable array.
  char outsideName[] = "/tmp/moonfish-outside-XXXXXX";
  const int fd = mkstemp(outsideName);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "keep", 4), 4);
  close(fd);
  for (const std::string& cmd :
       {std::string("flash_eraseall ") + outsideName, std::string("nandwrite -p ") + outsideName + " " +
                                                          root.at("/dev/kdevice"),
        "nanddump -f " + std::string(outsideName) + " " + root.at("/dev/kdevice")}) {
    EXPECT_NE(exitCode(platform::shell(cmd)), 0) << cmd;
  }
  // A failing exit code alone would not show that the file was left untouched, so its content is
  // compared too.
  EXPECT_EQ(fileBytes(outsideName), "keep");
  std::remove(outsideName);
}

TEST(Shell, NandPartitionsAreFilesInTheRoot) {
  TestRoot root;
  // The fill 0x12 differs from the erased value 0xFF, so the erase is visible.
  root.writeFile("/dev/mtd3", std::vector<unsigned char>(4096, 0x12));
  root.writeText("/tmp/kernel.img", "KERNEL-IMAGE");
  EXPECT_EQ(exitCode(platform::shell("flash_eraseall " + root.at("/dev/mtd3"))), 0);
  EXPECT_EQ(fileBytes(root.at("/dev/mtd3")), std::string(4096, '\xFF'));
  EXPECT_EQ(exitCode(platform::shell("nandwrite -p " + root.at("/dev/mtd3") + " " + root.at("/tmp/kernel.img"))), 0);
  EXPECT_EQ(exitCode(platform::shell("nanddump -f " + root.at("/tmp/dump") + " " + root.at("/dev/mtd3"))), 0);
  const std::string dump = fileBytes(root.at("/tmp/dump"));
  ASSERT_EQ(dump.size(), 4096u);
  EXPECT_EQ(dump.substr(0, 12), "KERNEL-IMAGE");
  // The image takes 12 of the 4096 bytes; the other 4084 must still read as erased.
  EXPECT_EQ(dump.substr(12), std::string(4096 - 12, '\xFF'));
}

TEST(Shell, MountsAreRecordedNotMade) {
  TestRoot root;
  root.writeText("/dev/sda1", "");
  EXPECT_EQ(exitCode(platform::shell("mount -t vfat " + root.at("/dev/sda1") + " " + root.at("/mnt/usb"))), 0);
  EXPECT_NE(root.readText("/proc/mounts").find(root.at("/mnt/usb")), std::string::npos);
  EXPECT_EQ(exitCode(platform::shell("umount " + root.at("/mnt/usb"))), 0);
  EXPECT_EQ(root.readText("/proc/mounts").find(root.at("/mnt/usb")), std::string::npos);
  // The first umount removed the record, so a second one has nothing to release and must fail.
  EXPECT_NE(exitCode(platform::shell("umount " + root.at("/mnt/usb"))), 0);
  EXPECT_NE(exitCode(platform::shell("mount " + root.at("/dev/sdz9") + " " + root.at("/mnt/usb"))), 0);
}

TEST(Serial, PortIsAPseudoTerminalPublishedInTheRoot) {
  TestRoot root;
  const int port = platform::serialOpen("/dev/ttyS2", O_RDWR | O_NOCTTY | O_NONBLOCK);
  ASSERT_GE(port, 0);
  const int client = open(root.at("/dev/ttyS2").c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(client, 0);
  termios t{};
  ASSERT_EQ(tcgetattr(client, &t), 0);
  // Raw mode must be set before any byte moves. A terminal's usual output processing would send
  // 0x0A as 0x0D 0x0A, making the six-byte frame seven, and line-wise input would hold back the
  // single reply byte until a newline came.
  cfmakeraw(&t);
  ASSERT_EQ(tcsetattr(client, TCSANOW, &t), 0);

  const unsigned char frame[] = {0x7F, 0x01, 0x7D, 0x5E, 0x0A, 0x7E};
  ASSERT_EQ(write(client, frame, sizeof frame), ssize_t(sizeof frame));
  unsigned char got[16] = {};
  ssize_t n = -1;
  // The port was opened non-blocking, so an early read may return -1; up to 100 tries 10 ms apart
  // allow about a second.
  for (int i = 0; i < 100 && n <= 0; ++i) {
    n = read(port, got, sizeof got);
    if (n <= 0) usleep(10000);
  }
  ASSERT_EQ(n, ssize_t(sizeof frame));
  EXPECT_EQ(0, std::memcmp(got, frame, sizeof frame));

  ASSERT_EQ(write(port, "\xFF", 1), 1);
  unsigned char reply = 0;
  // The client side blocks, so this read needs no retry loop.
  ASSERT_EQ(read(client, &reply, 1), 1);
  EXPECT_EQ(reply, 0xFF);
  close(client);
  platform::serialClose(port);
}

TEST(Touch, PanelGivesSamplesOnlyWhileTouched) {
  const int h = platform::touchOpen();
  ASSERT_GE(h, 0);
  std::int16_t sample[4] = {};
  EXPECT_EQ(platform::touchRead(h, sample, sizeof sample), -1);
  // The third argument is the number of samples the tap yields: two reads succeed and the next
  // gives -1 again. Each is four 16-bit values, hence 8 bytes, and the negative coordinate checks
  // that the sign survives.
  sim::touchPanel().tap(321, -123, 2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(platform::touchRead(h, sample, sizeof sample), 8);
    EXPECT_EQ(sample[0], 1);
    EXPECT_EQ(sample[1], 321);
    EXPECT_EQ(sample[2], -123);
  }
  EXPECT_EQ(platform::touchRead(h, sample, sizeof sample), -1);
  platform::touchClose(h);
}

}  // namespace
