// The package listing check against archives written by an independent tar
// writer (python's tarfile) and by the package tool.
#include <gtest/gtest.h>

#include "maintenance/package.h"
#include "package_support.h"
#include "support/testroot.h"

namespace {

// Writes archives under a temporary root and asks packageListingSafe for a verdict and a reason.
// One test takes its archives from the Python case writer, then damages the good one. The other
// builds a package from a folder with the shell tool and passes the result through the same check,
// so tool and check have to agree on what a valid package is.
TEST(PackageListing, HostileEntriesAreRefused) {
  TestRoot root;
  const struct {
    const char* name;
    const char* because;
  } refused[] = {
      {"dotdot", "\"..\""}, {"absolute", "absolute"}, {"linkout", "link out"}, {"linkabs", "absolute"},
      {"hardout", "hard link"}, {"device", "device"}, {"fifo", "FIFO"}, {"outside", "outside korvale"},
      {"longdotdot", "\"..\""}, {"linkvialink", "through another link"},
  };
  for (const auto& c : refused) {
    const std::string file = root.at(std::string("/tmp/") + c.name + ".gen");
    ASSERT_TRUE(writeCase(file, c.name)) << c.name;
    std::string reason;
    EXPECT_FALSE(packageListingSafe(file, reason)) << c.name;
    // The reason has to name the expected cause, so a case that is turned down for some other
    // fault still fails here.
    EXPECT_NE(reason.find(c.because), std::string::npos) << c.name << ": " << reason;
  }
  const std::string good = root.at("/tmp/good.gen");
  ASSERT_TRUE(writeCase(good, "good"));
  std::string reason;
  EXPECT_TRUE(packageListingSafe(good, reason)) << "long names, links and a chain inside the tree: " << reason;

  // The same archive cut short is not whole.
  const std::string bytes = readBytes(good);
  writeBytes(root.at("/tmp/cut.gen"), bytes.substr(0, bytes.size() / 2));
  EXPECT_FALSE(packageListingSafe(root.at("/tmp/cut.gen"), reason));
  writeBytes(root.at("/tmp/plain.gen"), "not an archive at all");
  EXPECT_FALSE(packageListingSafe(root.at("/tmp/plain.gen"), reason));
  EXPECT_FALSE(packageListingSafe(root.at("/tmp/none.gen"), reason));
}

TEST(PackageTool, BuildsAGzipPackageFromAFolder) {
  TestRoot root;
  const std::string folder = root.at("/tmp/pkg");
  writeBytes(folder + "/korvale/DDK2_128.dat", "marker");
  writeBytes(folder + "/korvale/img/a b.bmp", "picture");
  ASSERT_EQ(makePackage(folder, root.at("/tmp/akTest.gen")), 0);
  const std::string bytes = readBytes(root.at("/tmp/akTest.gen"));
  ASSERT_GE(bytes.size(), 4u);
  // The length is given because the literal ends in a zero byte, where a plain C string would stop
  // after three. The bytes are the gzip magic, method deflate and no header flags.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x1f\x8b\x08\x00", 4));
  std::string reason;
  EXPECT_TRUE(packageListingSafe(root.at("/tmp/akTest.gen"), reason)) << reason;
  // The pipeline returns grep's status, and -x needs the whole line to match, so a leading "./" in
  // the entry would fail.
  EXPECT_EQ(runCommand("tar -tzf '" + root.at("/tmp/akTest.gen") + "' | grep -qx 'korvale/img/a b.bmp'"), 0);

  // Refusals: a name the analyzer would not take, a tree without its marker.
  EXPECT_NE(makePackage(folder, root.at("/tmp/Test.gen")), 0);
  writeBytes(root.at("/tmp/bare/korvale/x"), "x");
  // The output name starts with ak, which leaves the missing marker as the cause.
  EXPECT_NE(makePackage(root.at("/tmp/bare"), root.at("/tmp/akBare.gen")), 0);
}

}  // namespace
