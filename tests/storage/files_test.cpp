// The storage services on a real instrument root: the simulated stick and
// its mount, crash-safe writes, listings, unique names and the small writers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <regex>
#include <string>
#include <vector>

#include "core/global.h"
#include "device/device.h"
#include "sim/usbstick.h"
#include "storage/file.h"
#include "support/testroot.h"

namespace {

// Runs the storage services against a TestRoot, a host folder that stands in for the instrument's
// file system. The services and most root helpers take instrument paths such as /korvale/save,
// while direct system calls need the host path from root.at(). Setup opens the device layer, and a
// simulated stick is present only after a test inserts one or writes the partition table itself.
// The tests cover the stick's life, replacing a file by way of a checked copy, listing and naming,
// and the small readers and writers.
class Files : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(devhalInit(), 1); }
  void TearDown() override {
    // The unmount runs after each test, also where nothing was mounted, and comes before the
    // device layer is closed.
    fileUsbUnmount();
    devhalClose();
  }
  void insertStick() {
    std::string error;
    // A fatal assertion in a helper leaves only the helper, so after a failed insertion the
    // calling test still runs on.
    ASSERT_TRUE(sim::usbInsert(root.folder(), error)) << error;
  }
  TestRoot root;
};

TEST_F(Files, StickIsMountedFromItsPartitionAndGetsItsFolders) {
  EXPECT_EQ(fileUsbPresence(), 0);
  EXPECT_EQ(fileUsbMount(), -1);
  insertStick();
  // Presence tells what can be mounted: 0 for no stick, 1 for a whole disk and 2 for a disk with a
  // partition, here /dev/sda1.
  EXPECT_EQ(fileUsbPresence(), 2);
  testing::internal::CaptureStdout();
  ASSERT_EQ(fileUsbMount(), 1);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find("--------------------usb mount!\r"), std::string::npos);
  EXPECT_NE(console.find("Created SavedTrace Folder...\n\r"), std::string::npos);
  EXPECT_TRUE(fileUsbMounted());
  EXPECT_TRUE(root.exists("/mnt/usb/SavedScreen"));
  // The mount table holds host paths, so both the device and the mount point go through root.at()
  // before the comparison.
  EXPECT_NE(root.readText("/proc/mounts").find(root.at("/dev/sda1") + " " + root.at("/mnt/usb")), std::string::npos);
  EXPECT_GT(fileFreeBytes("/dev/sda1"), USB_MIN_FREE_BYTES);
  EXPECT_TRUE(fileUsbHasRoom());
  fileUsbUnmount();
  EXPECT_FALSE(fileUsbMounted());
  // The stick is still inserted here, but an unmounted device counts as having 0 free bytes, and
  // so the room check fails too.
  EXPECT_EQ(fileFreeBytes("/dev/sda1"), 0);
  EXPECT_FALSE(fileUsbHasRoom());
}

TEST_F(Files, StickWithoutPartitionsIsMountedWhole) {
  // The table lists sda without an sda1, so the device to mount is the disk itself.
  root.writeText("/proc/partitions", "major minor  #blocks  name\n   8     0    7831552 sda\n");
  root.writeText("/dev/sda", "");
  EXPECT_EQ(fileUsbPresence(), 1);
  EXPECT_STREQ(fileUsbDevice(), "/dev/sda");
  testing::internal::CaptureStdout();
  ASSERT_EQ(fileUsbMount(), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_GT(fileFreeBytes("/dev/sda"), 0);
}

TEST_F(Files, PulledStickKeepsItsFilesForTheNextInsertion) {
  insertStick();
  root.writeText("/mnt/usb/a.jpg", "picture");
  std::string error;
  ASSERT_TRUE(sim::usbPull(root.folder(), error)) << error;
  EXPECT_EQ(fileUsbPresence(), 0);
  // The files belong to the stick and not to the mount folder: they vanish with the pull and
  // return with the next insertion.
  EXPECT_FALSE(root.exists("/mnt/usb/a.jpg"));
  insertStick();
  EXPECT_EQ(root.readText("/mnt/usb/a.jpg"), "picture");
}

TEST_F(Files, RefusedOrFailedWriteLeavesTheOldFile) {
  const std::string file = "/korvale/save/last_state.dat";
  root.writeText(file, "old");
  // The callback decides whether the new content may replace the old. Returning false gives
  // FILE_CHECK_FAILED, and the old content stays.
  EXPECT_EQ(fileWriteSafe(file, "new!", 4, [](const std::string&) { return false; }), FILE_CHECK_FAILED);
  EXPECT_EQ(root.readText(file), "old");
  // A missing parent folder is not created; the write fails with a code of its own.
  EXPECT_EQ(fileWriteSafe("/korvale/no/such/folder.dat", "x", 1), FILE_WRITE_FAILED);
  std::string seen;
  EXPECT_EQ(fileWriteSafe(file, "new!", 4,
                          [&](const std::string& copy) {
                            seen = copy;
                            return true;
                          }),
            FILE_WRITTEN);
  EXPECT_EQ(root.readText(file), "new!");
  EXPECT_NE(seen, root.at(file));  // the check saw the copy, not the file it replaces
  std::vector<FileEntry> entries;
  // Neither the refused write nor the completed one leaves a second .dat entry in the listing.
  EXPECT_EQ(fileList("/korvale/save", entries, ".dat"), 1);
}

TEST_F(Files, ListingMatchesTheExtensionAnywhereAndSkipsTheRest) {
  // Of these six names and the folder below, three are listed. The hidden file, note.txt,
  // half.tra.new and the directory drop out, although three of those four contain .tra. Creating b
  // before a shows that the listing sorts.
  for (const char* name : {"b.tra", "a.tra", "c.tra.bak", ".hidden.tra", "note.txt", "half.tra.new"})
    root.writeText(std::string("/korvale/save/trace/") + name, "x");
  ::mkdir(root.at("/korvale/save/trace/folder.tra").c_str(), 0755);
  struct utimbuf t {1700000000, 1700000000};  // 2023-11-14 22:13:20 UTC
  ::utime(root.at("/korvale/save/trace/a.tra").c_str(), &t);
  std::vector<FileEntry> entries;
  systemGet()->dateFormat = 0;
  ASSERT_EQ(fileList("/korvale/save/trace/", entries, ".tra"), 3);
  EXPECT_EQ(entries[0].name, "a.tra");
  EXPECT_EQ(entries[1].name, "b.tra");
  EXPECT_EQ(entries[2].name, "c.tra.bak");
  EXPECT_EQ(entries[0].modified, "2023/11/14 22:13:20");
  systemGet()->dateFormat = 1;
  fileList("/korvale/save/trace/", entries, ".tra");
  // The same vector is passed again, so the new date order in entry 0 also shows that a listing
  // replaces the old entries instead of adding to them.
  EXPECT_EQ(entries[0].modified, "11/14/2023 22:13:20");
  // A missing folder is -1 for the listing but 0 for the count, so only fileList tells it from an
  // empty one.
  EXPECT_EQ(fileList("/korvale/save/nothing/", entries, ".tra"), -1);
  EXPECT_EQ(fileCount("/korvale/save/nothing/", ".tra"), 0);
}

TEST_F(Files, UniqueNamesCarryTheClockAndThenARetryCounter) {
  const std::string base = "/korvale/save/trace/site.tra";
  // A free name comes back unchanged. The function creates no file, which is why the test writes
  // each name before asking for the next.
  EXPECT_EQ(fileUniqueName(base), base);
  root.writeText(base, "x");
  const std::string first = fileUniqueName(base);
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(/korvale/save/trace/site_\d{10}\.tra)"))) << first;
  root.writeText(first, "x");
  testing::internal::CaptureStdout();
  const std::string second = fileUniqueName(base);
  const std::string console = testing::internal::GetCapturedStdout();
  // Cutting the four characters of ".tra" and adding "_1.tra" turns site_1114221320.tra into
  // site_1114221320_1.tra, the name expected when both calls see the same stamp.
  if (second != first.substr(0, first.size() - 4) + "_1.tra") {
    // The clock moved on between the two calls: a fresh stamp is free at once.
    EXPECT_TRUE(std::regex_match(second, std::regex(R"(/korvale/save/trace/site_\d{10}\.tra)"))) << second;
  } else {
    EXPECT_NE(console.find("retry name " + second + "\r\n"), std::string::npos);
  }
  EXPECT_FALSE(root.exists(second));
}

TEST_F(Files, SmallWritersAndReadersSayWhatReallyHappened) {
  const float pairs[] = {1.5f, -2.25f, 3.0f, 4.0f};
  EXPECT_EQ(fileWriteCsvPairs("/korvale/none/x.csv", pairs, 2), 0);
  // The count is in pairs here, so 2 uses all four floats; for fileWriteCsv below, 2 means two
  // single values.
  EXPECT_EQ(fileWriteCsvPairs("/tmp/p.csv", pairs, 2), 1);
  EXPECT_EQ(root.readText("/tmp/p.csv"), "1.500000,-2.250000\n3.000000,4.000000\n");
  EXPECT_EQ(fileWriteCsv("/tmp/v.csv", pairs, 2), 1);
  EXPECT_EQ(root.readText("/tmp/v.csv"), "1.500000\n-2.250000\n");

  root.writeText("/tmp/short.bin", "abc");
  char buffer[16] = {};
  // The result is the number of bytes read, so a file shorter than the buffer gives its own length
  // and a missing one gives 0.
  EXPECT_EQ(fileReadRaw("/tmp/short.bin", buffer, sizeof buffer), 3u);
  EXPECT_EQ(fileReadRaw("/tmp/missing.bin", buffer, sizeof buffer), 0u);
  // These bytes start like gzip but are no complete stream, so the test passes only if the header
  // alone decides.
  root.writeFile("/tmp/z.gz", {0x1F, 0x8B, 0x08, 0x00, 0x01});
  EXPECT_TRUE(fileIsGzip("/tmp/z.gz"));
  EXPECT_FALSE(fileIsGzip("/tmp/short.bin"));
  EXPECT_EQ(fileSize("/tmp/short.bin"), 3);

  // A name a shell would read is removed as it is, and only that file.
  root.writeText("/tmp/a b;*", "x");
  root.writeText("/tmp/keep", "x");
  EXPECT_TRUE(fileRemove("/tmp/a b;*"));
  EXPECT_FALSE(root.exists("/tmp/a b;*"));
  EXPECT_TRUE(root.exists("/tmp/keep"));
  // rfind with position 0 matches only at the start of a line, so this fails if a recorded command
  // begins with rm.
  for (const std::string& line : simCommands(root)) EXPECT_EQ(line.rfind("rm", 0), std::string::npos) << line;

  EXPECT_EQ(fileJoin("/korvale/", "x.tra"), "/korvale/x.tra");
  EXPECT_EQ(fileJoin(nullptr, "x"), "");
  // The join is plain concatenation: 5000 + 1 = 5001 characters, with no slash added and nothing
  // cut. The folder has to bring its own slash.
  EXPECT_EQ(fileJoin(std::string(5000, 'a').c_str(), "b").size(), 5001u);
}

// The limit depends on the extension alone, so this test needs neither the root nor the device
// layer.
TEST(FileLimits, ByExtension) {
  const struct {
    const char* extension;
    int limit;
  } cases[] = {{".tra", 400}, {".jpg", 100}, {".gen", 100}, {".msl", 50}, {".sta", 30}, {".csv", 0}};
  for (const auto& c : cases) EXPECT_EQ(fileStorageLimit(c.extension), c.limit) << c.extension;
}

}  // namespace
