// Simulated USB sticks as the recovery program meets them: hot-plug messages
// on a real socket in a temporary root, mounts through the fakes of sim/bin,
// the label helper of the image, and the sim-stick command.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/hotplug.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/volume.h"
#include "sim/volumes.h"
#include "support/emulator.h"
#include "support/testroot.h"

namespace fs = std::filesystem;

namespace {

// Checks the simulated USB stick from the outside. Plugging and pulling a stick must send
// kernel-style messages to a listening HotplugSocket and create or remove its device files, and
// mounting must make the stick's files appear in a temporary root. A message is sent only to a
// socket that is already open, so the Hotplug fixture opens its listener before a test plugs
// anything. The messages then wait in that socket, so the tests receive them in the order of the
// plugs and pulls. The last tests drive the same operations through the sim-stick program and
// judge it by exit code, listing and messages.
constexpr int kWaitMs = 2000;

// A received message split as the kernel lays it out: the "ACTION@DEVPATH"
// header, then KEY=VALUE fields.
struct Uevent {
  std::string header;
  std::map<std::string, std::string> fields;
  // The field's value; "" when the message has none.
  std::string get(const std::string& key) const {
    // A missing field and an empty one both read as "", so a test that expects a value fails
    // either way.
    const auto it = fields.find(key);
    return it == fields.end() ? "" : it->second;
  }
};

// Splits at the NUL bytes. "add@/x\0ACTION=add\0" gives the header "add@/x" and the field ACTION
// with the value "add".
Uevent parse(const std::string& bytes) {
  Uevent event;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t end = bytes.find('\0', at);
    // When no NUL is left, end is npos and substr stops at the end of the string, so an
    // unterminated last part is still read.
    const std::string part = bytes.substr(at, end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    // The split is at the first equals sign, so a value may contain further ones. A part with
    // neither "@" nor "=" is ignored.
    const std::size_t equals = part.find('=');
    // Only the first part with an "@" becomes the header; a later field whose value holds an "@"
    // still lands in fields.
    if (event.header.empty() && part.find('@') != std::string::npos)
      event.header = part;
    else if (equals != std::string::npos)
      event.fields[part.substr(0, equals)] = part.substr(equals + 1);
  }
  return event;
}

// One message, or "" when none came (or it was dropped).
std::string receive(platform::HotplugSocket& socket, std::size_t capacity = 2048, int timeoutMs = kWaitMs) {
  // The capacity is the whole space the socket may fill, so a test can make it one byte too small
  // on purpose.
  std::vector<char> buffer(capacity);
  const int length = socket.receive(buffer.data(), buffer.size(), timeoutMs);
  // Built with the length, because the message contains NUL bytes. A result of 0 and an error of
  // -1 both become "", so tests that must tell them apart call the socket directly.
  return length > 0 ? std::string(buffer.data(), std::size_t(length)) : "";
}

// Gives each test its own root with an open listener, so a plug in the test body finds a receiver.
class Hotplug : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here makes gtest skip the test body, so no test runs against a closed
    // listener.
    ASSERT_TRUE(listener.open(error)) << error;
  }
  // Declared before the listener, so the root is made first and is destroyed only after the socket
  // is gone.
  TestRoot root;
  platform::HotplugSocket listener;
};

TEST_F(Hotplug, PlugAndPullSendTheKernelsMessages) {
  // Linux gives each sd disk 16 minors: sdb, the second disk, starts at 16 and its first partition
  // is 17. A partitioned stick is announced as sdb1, a bare one as sdb.
  struct Case {
    bool partitioned;
    std::string volume, type, minor;
  } cases[] = {{true, "sdb1", "partition", "17"}, {false, "sdb", "disk", "16"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    sim::StickSetup setup;
    setup.partitioned = c.partitioned;
    std::string error;
    ASSERT_TRUE(sim::stickPlug(root.folder(), setup, error)) << error;
    const std::string devPath = "/devices/platform/usb/host1/target1:0:0/1:0:0:0/block/sdb" +
                                std::string(c.partitioned ? "/sdb1" : "");
    // One plug sends one message. If a partitioned stick also announced its disk, either this
    // header or the one read after the pull would be wrong.
    const Uevent add = parse(receive(listener));
    EXPECT_EQ(add.header, "add@" + devPath);
    // SEQNUM is left out because its value depends on earlier messages; it is compared between add
    // and remove below.
    const std::map<std::string, std::string> expected = {
        {"ACTION", "add"}, {"DEVPATH", devPath}, {"SUBSYSTEM", "block"}, {"MAJOR", "8"},
        {"MINOR", c.minor}, {"DEVNAME", c.volume}, {"DEVTYPE", c.type}};
    for (const auto& field : expected) EXPECT_EQ(add.get(field.first), field.second) << field.first;
    // This is the disk's own entry, so it shows minor 16 and type disk even when the message was
    // about the partition.
    EXPECT_EQ(root.readText("/sys/block/sdb/uevent"), "MAJOR=8\nMINOR=16\nDEVNAME=sdb\nDEVTYPE=disk\n");
    EXPECT_EQ(root.exists("/sys/block/sdb/sdb1/uevent"), c.partitioned);
    EXPECT_EQ(root.readText("/dev/" + c.volume).size(), 512u);
    EXPECT_TRUE(root.exists("/dev/sdb"));
    EXPECT_TRUE(fs::is_directory(sim::stickFiles(root.folder(), setup)));

    // The refused plug must stay silent too, since a second "add" would be read below in place of
    // the "remove".
    EXPECT_FALSE(sim::stickPlug(root.folder(), setup, error)) << "a second stick at the same device";
    ASSERT_TRUE(sim::stickPull(root.folder(), "sdb", error)) << error;
    const Uevent remove = parse(receive(listener));
    EXPECT_EQ(remove.header, "remove@" + devPath);
    EXPECT_EQ(remove.get("ACTION"), "remove");
    EXPECT_EQ(remove.get("DEVNAME"), c.volume);
    // Compared as numbers, because as text "10" would sort before "9". A message without SEQNUM
    // makes stoul throw, which fails the test.
    EXPECT_GT(std::stoul(remove.get("SEQNUM")), std::stoul(add.get("SEQNUM")));
    EXPECT_FALSE(root.exists("/dev/sdb"));
    EXPECT_FALSE(root.exists("/dev/" + c.volume));
    EXPECT_FALSE(root.exists("/sys/block/sdb"));
    // Only the device entries go with a pull. The second case plugs sdb again in the same root, so
    // leftovers of the first would make it fail.
    EXPECT_TRUE(fs::is_directory(sim::stickFiles(root.folder(), setup))) << "the stick keeps its files";
    EXPECT_FALSE(sim::stickPull(root.folder(), "sdb", error)) << "nothing left to pull";
  }
}

TEST_F(Hotplug, ReceiveTimesOutAndRefusesAClosedSocket) {
  const auto start = std::chrono::steady_clock::now();
  char buffer[64];
  // A timeout is 0, not -1, so a caller can go on waiting without treating silence as an error.
  EXPECT_EQ(listener.receive(buffer, sizeof buffer, 100), 0);
  // Allows the wait to end up to 10 ms early, but fails if receive returns at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));

  platform::HotplugSocket closed;
  EXPECT_FALSE(closed.isOpen());
  // Cleared first, so that EBADF below can only come from this call.
  errno = 0;
  EXPECT_EQ(closed.receive(buffer, sizeof buffer, 0), -1);
  EXPECT_EQ(errno, EBADF);
}

// Follows the socket file through its life: absent, owned by a listener, left behind by a closed
// one, then replaced.
TEST(HotplugSocket, IsPrivateAndReplacesAStaleOne) {
  TestRoot root;
  EXPECT_FALSE(sim::hotplugSend(root.folder(), "add@/x")) << "nobody listens yet";
  std::string error;
  {
    platform::HotplugSocket first;
    ASSERT_TRUE(first.open(error)) << error;
    struct stat st {};
    ASSERT_EQ(::stat(root.at("/sim/hotplug.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the permission bits are compared: read and write for the owner, nothing for group and
    // others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  // The closed listener's file stays behind; nobody hears a message sent to it.
  EXPECT_FALSE(sim::hotplugSend(root.folder(), "add@/x"));
  // The old socket file still occupies the path, and binding to an existing path fails, so open
  // has to clear it away first.
  platform::HotplugSocket second;
  ASSERT_TRUE(second.open(error)) << error;
  // The length is given because a plain literal would end at the first NUL: 6 bytes of header, 10
  // of field and 2 NULs make 18.
  ASSERT_TRUE(sim::hotplugSend(root.folder(), std::string("add@/x\0ACTION=add\0", 18)));
  EXPECT_EQ(parse(receive(second)).get("ACTION"), "add");
}

TEST_F(Hotplug, DropsOversizedAndForeignMessages) {
  const std::string message = sim::ueventMessage("add", sim::StickSetup());
  ASSERT_TRUE(sim::hotplugSend(root.folder(), message));
  // One byte short is enough for the whole message to be dropped.
  EXPECT_EQ(receive(listener, message.size() - 1), "") << "a cut message is dropped, not half read";
  ASSERT_TRUE(sim::hotplugSend(root.folder(), message));
  // An exact fit passes, so no spare byte is needed. It also shows that the dropped message was
  // taken off the queue and does not block the next.
  EXPECT_EQ(receive(listener, message.size()), message);

  // The size checks above have already run for every user; only the part below is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "sending as another user needs root";
  // Open the way for the other user, so that only the listener's check stands.
  for (const std::string& p : {root.folder(), root.at("/sim")}) ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(root.at("/sim/hotplug.sock").c_str(), 0666), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code and leaves with _exit, so the copied fixture's
  // destructors and gtest's exit handlers do not run a second time.
  if (child == 0) {
    // The group is changed first, because after giving up root the process may no longer change
    // it.
    const bool sent = ::setgid(65534) == 0 && ::setuid(65534) == 0 && sim::hotplugSend(root.folder(), message);
    ::_exit(sent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Without this check a send that failed would look the same as a message that was dropped.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's message was not sent";
  char buffer[2048];
  // The child has ended, so its message was sent before this wait began. The socket is called
  // directly to show that a dropped message gives 0, not the -1 of an error.
  EXPECT_EQ(listener.receive(buffer, sizeof buffer, kWaitMs), 0) << "another user's message is dropped";
}

// The label helper of the image, run on an instrument device path.
int getLabel(const std::string& device) {
  const int status = platform::run({platform::path("/korvale/do_getLabel"), platform::path(device)});
  // A helper killed by a signal gives -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Plugs a FAT32 partition and a bare FAT16 disk, then compares the label read by the helper and
// the setup reported by sticksPlugged with what was asked for.
TEST(StickLabel, GetLabelReadsAPluggedStick) {
  struct Case {
    bool partitioned, fat32;
    std::string label, volume;
  } cases[] = {{true, true, "SITE 12", "sdb1"}, {false, false, "TOOLS", "sdb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.volume);
    TestRoot root;
    sim::StickSetup setup;
    setup.partitioned = c.partitioned;
    setup.fat32 = c.fat32;
    setup.label = c.label;
    std::string error;
    ASSERT_TRUE(sim::stickPlug(root.folder(), setup, error)) << error;
    EXPECT_EQ(getLabel("/dev/" + c.volume), 0);
    // The file must hold the bare label, without a newline.
    EXPECT_EQ(root.readText("/tmp/usb_label.txt"), c.label);
    const std::vector<sim::StickSetup> plugged = sim::sticksPlugged(root.folder());
    ASSERT_EQ(plugged.size(), 1u);
    EXPECT_EQ(plugged[0].label, c.label);
    EXPECT_EQ(plugged[0].fat32, c.fat32);
    EXPECT_EQ(plugged[0].partitioned, c.partitioned);
  }
  TestRoot root;
  std::string error;
  // The default setup is partitioned, so its file system starts in sdb1 and /dev/sdb holds only
  // the partition table.
  ASSERT_TRUE(sim::stickPlug(root.folder(), sim::StickSetup(), error)) << error;
  EXPECT_NE(getLabel("/dev/sdb"), 0) << "the partition table of a partitioned disk holds no label";
}

TEST(StickPlug, RefusesNamesThatWouldLeaveTheDevFolder) {
  TestRoot root;
  // The name must be that of a whole disk, so "sdb1" is refused along with empty, short, long,
  // upper-case and slashed names.
  for (const std::string device : {"", "s", "sdbxy", "sdb1", "../x", "SDB", "sd/b"}) {
    SCOPED_TRACE(device);
    sim::StickSetup setup;
    setup.device = device;
    std::string error;
    EXPECT_FALSE(sim::stickPlug(root.folder(), setup, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(sim::stickPull(root.folder(), device, error));
  }
  sim::StickSetup longLabel;
  // Twelve characters are one more than the 11 bytes a FAT volume label has.
  longLabel.label = "TWELVE CHARS";
  std::string error;
  EXPECT_FALSE(sim::stickPlug(root.folder(), longLabel, error));
  // No refused plug may leave a half-made stick behind.
  EXPECT_TRUE(sim::sticksPlugged(root.folder()).empty());
}

// Starts each test with the default stick plugged as sdb1, one file on it and an empty directory
// to mount on.
class Volume : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(sim::stickPlug(root.folder(), setup, error)) << error;
    files = sim::stickFiles(root.folder(), setup);
    // Written straight into the stick's folder, so that reading it under kDir proves the mount
    // shows the stick.
    root.writeText("/sim/volumes/sdb1/akUpdate.gen", "package");
    fs::create_directories(root.at(kDir));
  }
  // Looks for a piece of text anywhere in the root's mount table, so callers include the spaces or
  // newline around a field when it has to match whole.
  bool mounted(const std::string& line) { return root.readText("/proc/mounts").find(line) != std::string::npos; }
  static constexpr const char* kDir = "/data/FIELDKIT";
  TestRoot root;
  sim::StickSetup setup;
  std::string files;
};

TEST_F(Volume, MountShowsTheSticksFilesUntilUnmounted) {
  ASSERT_EQ(platform::mountVolume("/dev/sdb1", kDir, "vfat"), 0);
  // The fake mount puts a symbolic link in place of the directory; the tests tell by it whether
  // files are being shown.
  EXPECT_TRUE(fs::is_symlink(root.at(kDir)));
  EXPECT_EQ(root.readText("/data/FIELDKIT/akUpdate.gen"), "package");
  EXPECT_TRUE(mounted(root.at("/dev/sdb1") + " " + root.at(kDir) + " vfat rw 0 0\n"));
  root.writeText("/data/FIELDKIT/log.txt", "written");
  // Looks at the last command recorded, which must be the mount with its synchronous write
  // options.
  EXPECT_TRUE(simCommands(root).back().find("-o sync,dirsync") != std::string::npos);

  ASSERT_EQ(platform::unmountVolume(kDir), 0);
  EXPECT_FALSE(fs::is_symlink(root.at(kDir)));
  EXPECT_TRUE(fs::is_directory(root.at(kDir)));
  EXPECT_TRUE(fs::is_empty(root.at(kDir)));
  EXPECT_FALSE(mounted(root.at(kDir)));
  // rmdir accepts only a real, empty directory, so this confirms that the link was replaced and no
  // file was copied into it.
  EXPECT_EQ(::rmdir(root.at(kDir).c_str()), 0);
  EXPECT_EQ(root.readText("/sim/volumes/sdb1/log.txt"), "written") << "what was written stays on the stick";
  EXPECT_NE(platform::unmountVolume(kDir), 0) << "not mounted any more";
}

TEST_F(Volume, RefusedMountsChangeNothing) {
  fs::create_directories(root.at("/data/busy"));
  root.writeText("/data/busy/keep", "");
  // In the first four cases the mount must fail and leave no entry. The last one succeeds and is
  // recorded, but the directory keeps its own files.
  struct Case {
    std::string device, dir;
    bool recorded;
  } cases[] = {{"/dev/sdz1", kDir, false},         // no such device
               {"/dev/sdb1", "/data/missing", false},
               {"/dev/sdb1", "/../../tmp", false},  // outside the root
               {"/../../etc/passwd", kDir, false},
               {"/dev/sdb1", "/data/busy", true}};  // mounted over files: recorded, nothing shown
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device + " " + c.dir);
    const int result = platform::mountVolume(c.device, c.dir, "vfat");
    EXPECT_EQ(result == 0, c.recorded);
    // The spaces on both sides make the directory match as a whole field.
    EXPECT_EQ(mounted(" " + root.at(c.dir) + " "), c.recorded);
  }
  EXPECT_FALSE(fs::is_symlink(root.at("/data/busy")));
  EXPECT_FALSE(fs::is_symlink(root.at(kDir)));
  EXPECT_TRUE(root.exists("/data/busy/keep"));
}

TEST_F(Volume, TmpfsIsRecordedByName) {
  fs::create_directories(root.at("/mnt/tmpfs"));
  ASSERT_EQ(platform::mountVolume("tmpfs", "/mnt/tmpfs", "tmpfs"), 0);
  // The source stays the plain word "tmpfs", while the directory is written with its path under
  // the root.
  EXPECT_TRUE(mounted("tmpfs " + root.at("/mnt/tmpfs") + " tmpfs rw 0 0\n"));
  EXPECT_NE(platform::mountVolume("tmpfs", "/mnt/tmpfs", "vfat"), 0) << "a tmpfs needs its type";
  ASSERT_EQ(platform::unmountVolume("/mnt/tmpfs"), 0);
  EXPECT_FALSE(mounted(root.at("/mnt/tmpfs")));
  EXPECT_TRUE(fs::is_directory(root.at("/mnt/tmpfs")));
}

// sim-stick with these arguments; its exit code, its standard output in `out`.
int simStick(const TestRoot& root, const std::vector<std::string>& args, std::string* out = nullptr) {
  // With sh -c, the first word after the script becomes $0, here the output file, and the rest
  // become "$@". Arguments thus never pass through the script text, and "label=TWELVE CHARS" stays
  // one word.
  std::vector<std::string> argv = {"sh", "-c", "\"$@\" > \"$0\" 2>/dev/null", root.at("/tmp/sim-stick.out")};
  // These words go before the program, so that they run it.
  for (const std::string& w : emulatorWords()) argv.push_back(w);
  argv.push_back(std::string(MOONFISH_BINARY_DIR) + "/sim/sim-stick");
  argv.insert(argv.end(), {"--root", root.folder()});
  argv.insert(argv.end(), args.begin(), args.end());
  const int status = platform::run(argv);
  if (out) *out = root.readText("/tmp/sim-stick.out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Hotplug, SimStickCommandPlugsListsAndPulls) {
  fs::create_directories(root.at("/tmp/pkg/korvale"));
  root.writeText("/tmp/pkg/korvale/DDK2_128.dat", "1");
  // "disk" leaves out the partition table, so the volume is sdc itself, and "from" fills the stick
  // with a copy of the folder.
  ASSERT_EQ(simStick(root, {"plug", "sdc", "label=TOOLS", "disk", "fat16", "from=" + root.at("/tmp/pkg")}), 0);
  const Uevent add = parse(receive(listener));
  EXPECT_EQ(add.get("ACTION"), "add");
  EXPECT_EQ(add.get("DEVNAME"), "sdc");
  EXPECT_EQ(add.get("DEVTYPE"), "disk");
  EXPECT_EQ(root.readText("/sim/volumes/sdc/korvale/DDK2_128.dat"), "1");

  // Without arguments the default stick is plugged, next to the one already there.
  ASSERT_EQ(simStick(root, {"plug"}), 0);
  EXPECT_EQ(parse(receive(listener)).get("DEVNAME"), "sdb1");
  std::string listing;
  ASSERT_EQ(simStick(root, {"list"}, &listing), 0);
  // One line per stick: disk, volume, file system, label and folder, with tabs between. sdb comes
  // first although sdc was plugged earlier.
  EXPECT_EQ(listing, "sdb\tsdb1\tFAT32\tFIELDKIT\t" + root.at("/sim/volumes/sdb1") + "\n" +
                         "sdc\tsdc\tFAT16\tTOOLS\t" + root.at("/sim/volumes/sdc") + "\n");

  ASSERT_EQ(simStick(root, {"pull", "sdc"}), 0);
  const Uevent remove = parse(receive(listener));
  EXPECT_EQ(remove.get("ACTION"), "remove");
  EXPECT_EQ(remove.get("DEVNAME"), "sdc");
  // Without a name, pull takes the remaining stick sdb, and the list below is empty.
  ASSERT_EQ(simStick(root, {"pull"}), 0);
  ASSERT_EQ(simStick(root, {"list"}, &listing), 0);
  EXPECT_EQ(listing, "");
}

TEST(SimStick, RefusesBadArguments) {
  TestRoot root;
  // Exit code 2 stands for a command line that is wrong in itself, such as a bad device name or an
  // extra word. Code 1 stands for a well-formed request that could not be carried out.
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {{{}, 2},
               {{"eject"}, 2},
               {{"plug", "../etc"}, 2},
               {{"plug", "sdb1"}, 2},
               {{"plug", "label=TWELVE CHARS"}, 1},
               {{"plug", "from=" + root.at("/tmp/none")}, 1},
               {{"pull"}, 1},
               {{"pull", "sdb", "sdc"}, 2},
               {{"list", "all"}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    EXPECT_EQ(simStick(root, c.args), c.code);
  }
  // From /dev, "../etc" would lead to /etc in the root, so nothing may have been created there.
  EXPECT_FALSE(root.exists("/etc"));
  EXPECT_TRUE(sim::sticksPlugged(root.folder()).empty());
}

}  // namespace
