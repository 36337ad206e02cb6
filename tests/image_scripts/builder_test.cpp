// The script builder refuses sources that the analyzer would read wrongly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include "support/emulator.h"

namespace fs = std::filesystem;

namespace {

// Runs the script builder as a separate program on small source files and judges it by exit
// status, output and complaint. Each test gets its own temporary directory: write() puts the
// sources there, build() runs the program on them, and log() returns what that run printed to
// stderr. The sources must therefore be written before build(), and log() read after it. The
// directory is removed when the test ends.
class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process ID and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("scrbuild." + std::to_string(::getpid()) + "." +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // builder starts. Writing a name again replaces its old content.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }

  // Runs the builder; its exit status.
  int build(const std::string& encoding, bool withTable) {
    // Without a table the --table option is left out altogether. The log is overwritten by each
    // run, so it holds only the latest complaint.
    std::string cmd = programCommand(SCRBUILD) + " --menu " + (dir_ / "menu.txt").string() + " --errors " +
                      (dir_ / "errors.txt").string() + (withTable ? " --table " + (dir_ / "table.txt").string() : "") +
                      " --encoding " + encoding + " --out-menu " + (dir_ / "m.scr").string() + " --out-errors " +
                      (dir_ / "e.scr").string() + " 2>" + (dir_ / "log").string();
    int status = std::system(cmd.c_str());
    // system() returns a wait status, not the exit code: an exit with 1 usually arrives as 256.
    // Anything but a normal exit becomes -1, which matches neither the 0 nor the 1 the tests
    // expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string log() const {
    std::ifstream in(dir_ / "log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
};

const char* kMenu =
    "menu 1000 | Frequency\n"
    "item 1001 3003 next=1000 esc=0 | Start\n"
    "values 1001 | On | Off\n";
const char* kErrors = "20] No USB memory found.\n376] Start %d\n";
// Covers every text of kMenu and kErrors: the title by T, the label by L, the values by their
// quoted English, the errors by E. The refusal cases vary this set, so a new text in either source
// needs an entry here too.
const char* kTable =
    "T1000 = Frecuencia\nL1001 = Inicio\n\"On\" = Sí\n\"Off\" = No\n"
    "E20 = No se detecta memoria USB.\nE376 = Inicio %d\n";

TEST_F(Builder, WritesAGoodTranslation) {
  write("menu.txt", kMenu);
  write("errors.txt", kErrors);
  write("table.txt", kTable);
  ASSERT_EQ(build("ISO-8859-1", true), 0);
  std::ifstream in(dir_ / "m.scr", std::ios::binary);
  // Zeroed first, so a missing or empty output file fails the byte-order mark check.
  char bom[2] = {};
  in.read(bom, 2);
  EXPECT_EQ(bom[0], '\xFF');
  EXPECT_EQ(bom[1], '\xFE');
}

struct Bad {
  const char* what;  // also a word of the builder's complaint
  std::string menu, errors, table, encoding;
};

TEST_F(Builder, RefusesWhatTheAnalyzerWouldMisread) {
  const std::string m = kMenu, e = kErrors, t = kTable;
  // An empty table means a run without --table. In the last case the character ゾ is 83 5D in
  // Shift_JIS, and 5D is also ']', the mark that ends an error's number.
  const Bad cases[] = {
      {"commas", "menu 1000 | Frequency\nitem 1001 3000 next=1000 esc=0 | Start, Stop\n", e, "", "ASCII"},
      {"record tag", "menu 1000 | Frequency\nitem 1001 3000 next=1000 esc=0 | ADMIN\n", e, "", "ASCII"},
      {"already used", "menu 1000 | F\nitem 1000 3000 next=1000 esc=0 | S\n", e, "", "ASCII"},
      {"1 to 6 items", "menu 1000 | F\n" + [] {
         // Builds items 1001 to 1007, one more than the six a menu may have.
         std::string s;
         for (int i = 1; i <= 7; ++i) s += "item 100" + std::to_string(i) + " 3000 next=1000 esc=0 | S\n";
         return s;
       }(), e, "", "ASCII"},
      {"menu 1000", "menu 100 | F\nitem 101 3000 next=100 esc=0 | S\n", e, "", "ASCII"},
      {"comment", m, "20] see http://x\n", "", "ASCII"},
      {"out of range", m, "440] x\n", "", "ASCII"},
      {"no translation", m, e, "T1000 = Frecuencia\n", "ISO-8859-1"},
      {"unused key", m, e, t + "L9999 = x\n", "ISO-8859-1"},
      {"conversions", m, e, "T1000 = F\nL1001 = I\n\"On\" = S\n\"Off\" = N\nE20 = x\nE376 = Inicio\n",
       "ISO-8859-1"},
      {"outside ISO-8859-1", m, e, "T1000 = 10 €\nL1001 = I\n\"On\" = S\n\"Off\" = N\nE20 = x\nE376 = %d\n",
       "ISO-8859-1"},
      {"separator byte", m, e,
       "T1000 = 周波数\nL1001 = スタート\n\"On\" = オン\n\"Off\" = オフ\nE20 = ゾーン\nE376 = スタート %d\n", "SHIFT_JIS"},
  };
  // All three files are rewritten each round, so nothing from the previous case remains.
  for (const auto& c : cases) {
    write("menu.txt", c.menu);
    write("errors.txt", c.errors);
    write("table.txt", c.table);
    EXPECT_EQ(build(c.encoding, !c.table.empty()), 1) << c.what;
    // The status alone would also accept a refusal for some other reason; the word ties it to the
    // intended one.
    EXPECT_NE(log().find(c.what), std::string::npos) << c.what << ": " << log();
  }
}

}  // namespace
