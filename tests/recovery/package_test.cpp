// Package recognition, header restore, flag lookups, the archive check and
// the event log's upkeep.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTextStream>

#include <zlib.h>

#include "eventlog.h"
#include "package.h"
#include "platform/paths.h"
#include "recovery_fixture.h"

namespace {
// Maps an instrument path such as /data/usb/f.FW to its place under the test root, as the QString
// that the package functions called with it take.
QString Q(const RecoveryRoot& r, const std::string& p) { return QString::fromStdString(r.at(p)); }
}  // namespace

// Only the first five bytes count, and case matters: BLANK with nothing after it passes, BLAN is
// one byte short, and blank fails. The file keeps the same .FW name throughout, so the name cannot
// be what decides.
TEST(RecoveryPackage, RecognisedByItsMarkerOnly) {
  RecoveryRoot root;
  const struct {
    std::string content;
    bool package;
  } cases[] = {{"BLANK", true}, {"BLANKxyz and more", true}, {"BLANX12345", false},
               {"BLAN", false},  {"", false},                 {"blank12345", false}};
  for (const auto& c : cases) {
    root.write("/data/usb/f.FW", c.content);
    EXPECT_EQ(packageIsPackage(Q(root, "/data/usb/f.FW")), c.package) << c.content;
  }
  // A file that is not there is simply not a package; the caller gets false.
  EXPECT_FALSE(packageIsPackage(Q(root, "/data/usb/missing.FW")));
}

TEST(RecoveryPackage, ToolBuiltPackageRestoresToItsGzipStream) {
  RecoveryRoot root;
  const std::string pkg = root.buildPackage({{"MakeUpgrade/flag/UpgradeFlag.sh", "APP_UPGRADE=yes\n"}});
  const std::string before = root.read(pkg);
  // The checks below take a ten-byte marker block off the front and a ten-byte header off the end,
  // so 20 bytes is the least at which the two do not overlap.
  ASSERT_GT(before.size(), 20u);
  EXPECT_EQ(before.substr(0, 5), "BLANK");
  root.write("/mnt/tmpfs/p.FW", before);
  ASSERT_TRUE(packageRestoreHeader(Q(root, "/mnt/tmpfs/p.FW")));
  const std::string after = root.read("/mnt/tmpfs/p.FW");
  ASSERT_EQ(after.size(), before.size());
  // Restoring copies the last ten bytes over the first ten, which is why the size asserted above
  // does not change.
  EXPECT_EQ(after.substr(0, 10), before.substr(before.size() - 10));
  EXPECT_EQ(after.substr(0, 3), std::string("\x1f\x8b\x08", 3));
  // The vacated tail is zeroed, not cut off. The archive check below therefore has to accept ten
  // zero bytes after the end of the gzip stream.
  EXPECT_EQ(after.substr(after.size() - 10), std::string(10, '\0'));
  EXPECT_EQ(root.read(pkg), before);  // the stick's copy stays as it was
  EXPECT_EQ(packageCheckArchive(root.at("/mnt/tmpfs/p.FW")), "");

  // Too short to hold both a marker and a header: refused, unchanged.
  root.write("/mnt/tmpfs/short.FW", "BLANK1234567");
  EXPECT_FALSE(packageRestoreHeader(Q(root, "/mnt/tmpfs/short.FW")));
  EXPECT_EQ(root.read("/mnt/tmpfs/short.FW"), "BLANK1234567");
}

// The lookup answers 250 when some line equals the flag exactly and 251 otherwise. The flag may
// stand on a later line and the last line needs no newline, but a trailing space, more text or
// other case spoils the match.
TEST(RecoveryPackage, FlagLinesMatchWhole) {
  const struct {
    const char* file;
    int flag;
  } cases[] = {{"APP_UPGRADE=yes\n", 250},         {"X=1\nAPP_UPGRADE=yes", 250},
               {"APP_UPGRADE=yes \n", 251},        {"APP_UPGRADE=yes, please\n", 251},
               {"app_upgrade=yes\n", 251},         {"", 251}};
  for (const auto& c : cases) {
    QByteArray data(c.file);
    // QBuffer works on the QByteArray it is given, so data must stay alive as long as buf is read.
    QBuffer buf(&data);
    buf.open(QIODevice::ReadOnly);
    QTextStream in(&buf);
    EXPECT_EQ(packageFlagLookup("APP_UPGRADE=yes", in), c.flag) << c.file;
  }
}

// Archives made by python's tarfile, an independent writer of the format.
TEST(RecoveryPackage, HostileArchiveMembersAreRefused) {
  RecoveryRoot root;
  // Most refused members would end up outside the tree. In "link via link", a/x/../.. looks like
  // the tree itself when read as text, but a is a link to the tree, so a/x/../.. climbs one level
  // above it.
  const struct {
    const char* name;
    const char* members;  // python statements adding members to tar t
    bool safe;
  } cases[] = {
      {"plain", "add('a/b.txt', b'x'); dir('a/c')", true},
      {"inner links", "add('lib/x.so.1', b'x'); link('lib/x.so', 'x.so.1'); link('top', 'lib/x.so.1'); hard('h', 'lib/x.so.1')", true},
      {"absolute", "add('/etc/evil', b'x')", false},
      {"dotdot", "add('a/../../evil', b'x')", false},
      {"link out", "link('a/out', '../../etc')", false},
      {"absolute link", "link('a/out', '/etc/passwd')", false},
      {"through link", "link('l', 'a'); dir('a'); add('l/f', b'x')", false},
      {"link via link", "link('a', '.'); link('b', 'a/x/../..')", false},
      {"link named as the tree", "add('a', b'x'); link('.', 'a')", false},
      {"hard link out", "hard('h', '../outside')", false},
      {"char device", "node('dev/tty', tarfile.CHRTYPE)", false},
      {"fifo", "node('p', tarfile.FIFOTYPE)", false},
      {"too many members", "[dir('d%d' % n) for n in range(20001)]", false},
  };
  for (const auto& c : cases) {
    const std::string out = root.at("/mnt/tmpfs/t.tgz");
    // The archive path is pasted into a Python string in single quotes and must not contain one.
    // The case's statements run after the helpers they call and before t.close(), which finishes
    // the archive.
    const std::string code = std::string(R"PY(
import io, tarfile
t = tarfile.open(')PY") + out + R"PY(', 'w:gz', format=tarfile.GNU_FORMAT)
def add(n, d):
    i = tarfile.TarInfo(n); i.size = len(d); t.addfile(i, io.BytesIO(d))
def dir(n):
    i = tarfile.TarInfo(n); i.type = tarfile.DIRTYPE; t.addfile(i)
def link(n, target):
    i = tarfile.TarInfo(n); i.type = tarfile.SYMTYPE; i.linkname = target; t.addfile(i)
def hard(n, target):
    i = tarfile.TarInfo(n); i.type = tarfile.LNKTYPE; i.linkname = target; t.addfile(i)
def node(n, kind):
    i = tarfile.TarInfo(n); i.type = kind; t.addfile(i)
)PY" + c.members + "\nt.close()\n";
    ASSERT_EQ(python(code), 0) << c.name;
    // packageCheckArchive returns an empty string for an accepted archive and a reason otherwise,
    // so the reason is printed when a case fails.
    EXPECT_EQ(packageCheckArchive(out).empty(), c.safe) << c.name << ": " << packageCheckArchive(out);
  }
  // Starting like gzip is not enough: with no readable stream behind the first bytes, a reason
  // must come back.
  root.write("/mnt/tmpfs/t.tgz", "\x1f\x8b\x08\x00garbage");
  EXPECT_NE(packageCheckArchive(root.at("/mnt/tmpfs/t.tgz")), "");
}

TEST(RecoveryEventLog, StripsHighBytesAndKeepsTheNewest4096Lines) {
  RecoveryRoot root;
  std::string log;
  for (int i = 0; i < 5000; ++i) log += "line " + std::to_string(i) + (i == 4999 ? "\xC3\xA9 end\n" : "\n");
  root.write("/korvale/Log.csv", log);
  EventLog e;
  ASSERT_TRUE(e.ClearGarbageChars());
  e.Load();
  ASSERT_EQ(e.GetStringSize(), 4096);
  EXPECT_EQ(e.GetMsgString(0), "line 904");
  EXPECT_EQ(e.GetMsgString(4095), "line 4999 end");
  std::string expected;
  for (int i = 904; i < 4999; ++i) expected += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(root.read("/korvale/Log.csv"), expected + "line 4999 end\n");
  EXPECT_EQ(root.tree("/korvale").size(), 1u);  // no temporary file left behind

  // An empty log must stay an empty file, and the reused object must let go of the 4096 entries it
  // held before.
  root.write("/korvale/Log.csv", "");
  e.ClearGarbageChars();
  e.Load();
  EXPECT_EQ(root.read("/korvale/Log.csv"), "");
  EXPECT_EQ(e.GetStringSize(), 0);
}
