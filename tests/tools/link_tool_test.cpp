// moonfish-link, the program itself, against the booted analyzer over
// loopback TCP and the serial port's pseudo-terminal; its exports read back
// by numpy.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/global.h"
#include "device/keycodes.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/cable.h"
#include "dtf/dtf.h"
#include "remote/link.h"
#include "sim/instrument.h"
#include "storage/tracefile.h"
#include "support/scenario.h"

// Runs the link program as a child process while this same process plays the instrument, then
// checks exit codes, messages and the files on both sides. The fixture boots a Scenario, and
// tool() alternates between analyzer passes and reading the child's pipes, so requests are
// answered while the child waits. Tests first put the simulated board or the instrument's files
// into a known state, then fetch, export or upload. Numeric exports are judged by separate Python
// scripts or compared with computed values.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kOracle = std::string(MOONFISH_SOURCE_DIR) + "/tests/tools/export_oracle.py";

// The code stays -1 when the program could not be started or was ended by a signal, so it never
// equals an expected exit code.
struct ToolRun {
  int code = -1;
  std::string out, err;
};

Bytes readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened gives an empty result rather than an error.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Each test gets its own booted analyzer, because s is built with the fixture. The PC-side folder
// lies inside the instrument root and is removed with it.
struct LinkTool : ::testing::Test {
  Scenario s;
  std::string dir;
  void SetUp() override {
    ASSERT_TRUE(s.booted()) << s.console();
    dir = s.root().folder() + "/pc";
    fs::create_directories(dir);
  }
  // TestRoot puts the port into the environment while s is constructed, before the analyzer boots
  // and before this can be called.
  std::string lan() const { return "127.0.0.1:" + std::string(std::getenv("MOONFISH_LAN_PORT")); }

  // Runs the program while the analyzer's main loop goes on; its exit code and output.
  ToolRun tool(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // These actions run in the child in the order they were added: its stdout and stderr become
    // the write ends, then its copies of the read ends are closed.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    std::vector<std::string> all{MOONFISH_LINK_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into the strings of all, so all must be complete before this loop; growing it
    // later could move them and leave the pointers dangling.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its write ends. While it held them, the pipes would not report end
    // of file after the child exits, and the loop below would run to its limit.
    close(out[1]);
    close(err[1]);
    ToolRun r;
    if (rc != 0) return r;
    pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* to[2] = {&r.out, &r.err};
    int open = 2, status = 0;
    // The analyzer has no thread of its own here, so one pass per round keeps it answering.
    // Draining both pipes together stops the child from blocking on a full one. With a wait of up
    // to 5 ms per round, 12000 rounds allow a silent child about 60 seconds plus the time of the
    // passes.
    for (int rounds = 0; open > 0 && rounds < 12000; ++rounds) {
      s.passes(1);
      if (poll(p, 2, 5) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // A closed pipe may report POLLHUP without POLLIN; it must still be read, because the read
        // returning 0 is what ends the stream.
        if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP))) continue;
        char buf[4096];
        const ssize_t n = read(p[i].fd, buf, sizeof buf);
        if (n > 0) {
          to[i]->append(buf, std::size_t(n));
        } else {
          close(p[i].fd);
          // poll() skips negative descriptors, and the cleanup after the loop uses the same mark
          // to avoid closing twice.
          p[i].fd = -1;
          --open;
        }
      }
    }
    for (auto& f : p)
      if (f.fd >= 0) close(f.fd);
    // A stream still open means the round limit was reached. Without the kill, waitpid() could
    // block for good; with it, the code normally becomes -1.
    if (open > 0) kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  ToolRun onLan(std::vector<std::string> args) {
    // The option goes in front of the command here, while the table of error cases puts it behind,
    // so both orders are exercised.
    args.insert(args.begin(), {"--lan", lan()});
    return tool(args);
  }
  // The system python: the one with numpy (python3-numpy).
  int oracle(const std::string& args) { return std::system(("/usr/bin/python3 " + kOracle + " " + args).c_str()); }
  // n counts main-loop passes, not completed sweeps.
  void sweeps(int n) { s.passes(n); }
};

TEST_F(LinkTool, IdentityListsAndFilesOverTheLan) {
  ToolRun r = onLan({"info"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "model: Cable & Antenna\nserial: " + std::string(systemGet()->serialNumber) + "\n");

  // Screens and MSL files come back byte for byte; 2500 bytes take three frames.
  Bytes jpg(2500);
  // i * 7 alone repeats every 256 bytes; adding i >> 8 makes the blocks differ, so a repeated or
  // swapped frame would show. Byte 0 is 0 and byte 256 is 1.
  for (std::size_t i = 0; i < jpg.size(); ++i) jpg[i] = std::uint8_t(i * 7 + (i >> 8));
  s.root().writeFile("/korvale/save/screen/shot.jpg", jpg);
  s.root().writeFile("/korvale/save/msl/m.msl", Bytes{1, 2, 0x7E, 0x7F, 0x7D});
  r = onLan({"ls", "screens"});
  ASSERT_EQ(r.code, 0) << r.err;
  // rfind() with position 0 tests for a prefix; the final "20" is the start of the year.
  EXPECT_EQ(r.out.rfind("shot.jpg\t2500\t20", 0), 0u) << r.out;  // name, size, date
  r = onLan({"get", "screen", "shot.jpg", "-o", dir + "/shot.jpg"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir + "/shot.jpg"), jpg);
  EXPECT_NE(r.err.find("frame 3/3"), std::string::npos) << r.err;  // the progress line
  r = onLan({"get", "msl", "m.msl", "-o", "-"});
  ASSERT_EQ(r.code, 0) << r.err;
  // With "-" as output file the data itself arrives on stdout. The literal can be built as a C
  // string because it holds no zero byte.
  EXPECT_EQ(r.out, std::string("\1\2\x7E\x7F\x7D"));
  EXPECT_EQ(onLan({"ls", "msl"}).out.substr(0, 6), "m.msl\t");

  // A trace: "default.tra" is the current one, captured by the instrument.
  sweeps(100);
  r = onLan({"get", "trace", "default.tra", "-o", dir + "/cur.tra"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(dir + "/cur.tra"), readFile(s.root().at("/korvale/save/trace/default.tra")));
  r = onLan({"ls", "traces"});
  EXPECT_NE(r.out.find("default.tra\t"), std::string::npos) << r.out;
}

TEST_F(LinkTool, ErrorsHaveTheirExitCodes) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* text;
  };
  // The cases pin down the meaning of the codes: 1 for a bad command line, 2 for a line that
  // cannot be opened, 4 for a refusal by the instrument with its own text, and 5 for an unusable
  // local file. Code 3, a timeout, is tested further down.
  const Case cases[] = {
      {{"get", "trace", "missing.tra", "--lan", lan()}, 4, "Trace File Open Error..."},
      {{"get", "msl", "../x.msl", "--lan", lan()}, 4, "MSL File Open Error..."},
      {{"get", "screen", "a.jpg", "--lan", "127.0.0.1:1"}, 2, "cannot reach 127.0.0.1:1"},
      {{"get", "screen", "a.jpg", "--serial", s.root().at("/dev/none")}, 2, "cannot open"},
      {{"info"}, 1, "needs --lan"},
      {{"info", "--lan", "localhost:http"}, 1, "bad address"},
      {{"frobnicate"}, 1, "unknown command"},
      {{"ls", "pictures", "--lan", lan()}, 1, "unknown kind"},
      {{"export", dir + "/nothing.tra", "--csv"}, 5, "cannot read"},
  };
  for (const Case& c : cases) {
    const ToolRun r = tool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1] << ": " << r.err;
    EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
  }

  // In the power meter the instrument refuses every command.
  uiSetObject(OBJECT_POWER);
  ToolRun r = onLan({"info"});
  EXPECT_EQ(r.code, 4);
  EXPECT_NE(r.err.find("Please check your device status..."), std::string::npos) << r.err;
  uiSetObject(OBJECT_VSWR);

  // A damaged trace file is refused offline.
  writeFile(dir + "/bad.tra", Bytes(300, 0x55));
  r = tool({"export", dir + "/bad.tra", "--s1p"});
  EXPECT_EQ(r.code, 5);
  EXPECT_NE(r.err.find("not a trace file"), std::string::npos) << r.err;

  // A peer that takes the connection but never answers.
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // accept() is never called: the kernel completes the connection from the backlog. The tool
  // therefore connects and then waits in vain, which has to end in code 3, not in code 2 for an
  // unreachable peer.
  ASSERT_EQ(listen(listener, 1), 0);
  socklen_t len = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  r = tool({"info", "--timeout", "1", "--lan", "127.0.0.1:" + std::to_string(ntohs(a.sin_port))});
  close(listener);
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("timeout"), std::string::npos) << r.err;
}

// 100 ohms on the 50-ohm port: |reflection| = 1/3 at every frequency.
TEST_F(LinkTool, TouchstoneOfAFetchedTraceIsTheLoadsReflection) {
  ASSERT_TRUE(sim::board().setDevice("load 100"));
  // The passes come after the change of device, so that the trace fetched next was measured on the
  // load.
  sweeps(150);
  ToolRun r = onLan({"get", "trace", "default.tra", "-o", dir + "/load.tra"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = tool({"export", dir + "/load.tra", "--s1p", "-o", dir + "/load.s1p"});
  ASSERT_EQ(r.code, 0) << r.err;

  // The instrument's own samples, as the analyzer reads its file.
  stTRACEFILE t{};
  ASSERT_EQ(traceFileOpen("/korvale/save/trace/default.tra", t), TRACE_FILE_OK);
  // The file stores frequency in hundredths of a MHz and the samples in millionths: 70000 becomes
  // 700 MHz and 333333 becomes 0.333333.
  std::ostringstream samples;
  for (std::uint32_t k = 0; k < t.points; ++k)
    samples << t.freq[k] / 100.0 << " " << t.re[k] / 1e6 << " " << t.im[k] / 1e6 << "\n";
  // The temporary stream is destroyed at the end of this statement, which writes the file out
  // before the script opens it.
  std::ofstream(dir + "/samples.txt") << samples.str();
  // The 0.3333 is (100 - 50) / (100 + 50), the reflection of the load.
  EXPECT_EQ(oracle("s1p " + dir + "/load.s1p " + dir + "/samples.txt 0.3333 0.03"), 0);

  // CSV of the view, read back as a reflection.
  r = tool({"export", dir + "/load.tra", "--csv", "-o", dir + "/load.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(oracle("csv-flat " + dir + "/load.csv 0.3333 0.03"), 0);

  // The plot, to be looked at.
  const char* pngDir = std::getenv("MOONFISH_TEST_PNG_DIR");
  // Without the environment variable the picture goes into dir and disappears with the test's
  // root.
  const std::string png = std::string(pngDir ? pngDir : dir.c_str()) + "/link-plot-load.png";
  r = tool({"plot", dir + "/load.tra", "-o", png});
  ASSERT_EQ(r.code, 0) << r.err;
  const Bytes head = readFile(png);
  // This has to stop the test, because the next check takes bytes 1 to 3, the letters of the PNG
  // signature after its first byte.
  ASSERT_GT(head.size(), 8u);
  EXPECT_EQ(Bytes(head.begin() + 1, head.begin() + 4), (Bytes{'P', 'N', 'G'}));
}

TEST_F(LinkTool, CurrentMeasurementOverTheSerialLine) {
  // Frames go over the serial line with the single-byte service off, at 115200.
  if (systemGet()->remoteSerialMode != 0) {
    // The call flips the mode, so it is made only when the mode is on; the result 0 confirms that
    // it is now off.
    ASSERT_EQ(remoteSerialModeToggle(), 0);
  }
  ASSERT_TRUE(sim::board().setDevice("load 100"));
  sweeps(150);
  const std::vector<std::string> serial{"--serial", s.root().at("/dev/ttyS2"), "--baud", "115200"};
  auto withSerial = [&](std::vector<std::string> args) {
    args.insert(args.end(), serial.begin(), serial.end());
    return tool(args);
  };
  ToolRun r = withSerial({"current", "--s1p", "-o", dir + "/live.s1p"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The live measurement gives no separate sample file to compare with, so a dash takes its place.
  EXPECT_EQ(oracle("s1p " + dir + "/live.s1p - 0.3333 0.03"), 0);
  r = withSerial({"current", "--csv", "-o", dir + "/live.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(oracle("csv-flat " + dir + "/live.csv 0.3333 0.03"), 0);
  // With neither a format nor an output file, CSV goes to stdout.
  r = withSerial({"current"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Frequency (MHz),Real,Imaginary");
  r = withSerial({"info"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(LinkTool, DtfCsvHoldsTheFaultAtItsDistance) {
  // The fault is placed at 20, and the script is later given the same 20 to look for in the CSV.
  ASSERT_TRUE(sim::board().setDevice("cable 30 vf=0.88 loss=0.05 fault=20:0.1 load"));
  s.key(KEY_MODE_DTF);
  // Two more, since a sweep may already be under way when the counter is read. At a count of 4 the
  // fifth may have begun earlier, but the sixth begins after this point.
  const unsigned target = dtfCompletedSweeps() + 2;
  // The limit of 3000 passes turns a stalled measurement into a failed assertion instead of an
  // endless loop.
  for (int i = 0; i < 3000 && dtfCompletedSweeps() < target; ++i) s.passes();
  ASSERT_GE(dtfCompletedSweeps(), target);
  ToolRun r = onLan({"get", "trace", "default.tra", "-o", dir + "/dtf.tra"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = tool({"export", dir + "/dtf.tra", "--csv", "-o", dir + "/dtf.csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(oracle("csv-peak " + dir + "/dtf.csv 20 1.0"), 0);
  const char* pngDir = std::getenv("MOONFISH_TEST_PNG_DIR");
  r = tool({"plot", dir + "/dtf.tra", "-o", std::string(pngDir ? pngDir : dir.c_str()) + "/link-plot-dtf.png"});
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(LinkTool, PutReplacesListsAndMslFiles) {
  // A band list holding one more band, written by the analyzer's own saver.
  ASSERT_EQ(bandFavoriteAdd("LINKBAND", 700, 800), 1);
  const Bytes bands = readFile(s.root().at("/korvale/save/band_favorite.dat"));
  // The band is deleted after its file has been copied, so its return below can only come from the
  // upload. The check asks the running program, without a reboot in between.
  ASSERT_EQ(bandFavoriteDelete("LINKBAND"), 1);
  ASSERT_FALSE(bandFavoriteHasName("LINKBAND"));
  writeFile(dir + "/bands.dat", bands);
  ToolRun r = onLan({"put", "bands", dir + "/bands.dat"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(bandFavoriteHasName("LINKBAND"));

  // The same round trip for cables, whose deletion takes the second value as well as the name.
  ASSERT_EQ(dtfFavoriteAdd("LINKCABLE", "0.80", "0.100", "0.200"), 1);
  const Bytes cables = readFile(s.root().at("/korvale/save/dtf_favorite.dat"));
  ASSERT_EQ(dtfFavoriteDelete("LINKCABLE", "0.80"), 1);
  writeFile(dir + "/cables.dat", cables);
  r = onLan({"put", "cables", dir + "/cables.dat"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(dtfFavoriteHasName("LINKCABLE"));

  // An MSL file of several frames, its name with it.
  Bytes msl(2100);
  // 251 does not divide 256, so the pattern drifts against blocks of 256 bytes and a misplaced one
  // would show.
  for (std::size_t i = 0; i < msl.size(); ++i) msl[i] = std::uint8_t(i % 251);
  writeFile(dir + "/mask.msl", msl);
  r = onLan({"put", "msl", dir + "/mask.msl"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(readFile(s.root().at("/korvale/save/msl/mask.msl")), msl);

  writeFile(dir + "/.hidden.msl", msl);
  // The local file exists in both of these cases, so the refusals come from its name here and from
  // its size below.
  EXPECT_EQ(onLan({"put", "msl", dir + "/.hidden.msl"}).code, 1);
  writeFile(dir + "/huge.msl", Bytes(200000));
  EXPECT_EQ(onLan({"put", "msl", dir + "/huge.msl"}).code, 5);
}

}  // namespace

namespace {

const std::string kTraceOracle = std::string(MOONFISH_SOURCE_DIR) + "/tests/storage/trace_oracle.py";

// Files as they come from a stick, written by the independent trace encoder:
// no instrument involved.
TEST_F(LinkTool, TraceFilesDecodeOffline) {
  ASSERT_EQ(std::system(("/usr/bin/python3 " + kTraceOracle + " current " + dir + "/site7.tra").c_str()), 0);
  ToolRun r = tool({"export", dir + "/site7.tra", "--s1p", "-o", dir + "/site7.s1p"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The encoder's samples: 100 + k MHz, (1000 k - 50000) and -7 k millionths.
  std::ofstream expected(dir + "/site7.txt");
  // The sample at k = 50 is 150 MHz, 0 and -0.00035; the 201 samples run from 100 to 300 MHz.
  for (int k = 0; k < 201; ++k) expected << 100 + k << " " << (1000 * k - 50000) / 1e6 << " " << -7 * k / 1e6 << "\n";
  // The stream lives until the end of the test, so it is closed by hand to get its buffer into the
  // file before the script reads it.
  expected.close();
  EXPECT_EQ(oracle("s1p " + dir + "/site7.s1p " + dir + "/site7.txt - 0"), 0);

  // An old-layout DTF file holds its values, by distance up to 50 m.
  ASSERT_EQ(std::system(("/usr/bin/python3 " + kTraceOracle + " old " + dir + "/old.tra").c_str()), 0);
  r = tool({"export", dir + "/old.tra", "--csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream csv(r.out);
  std::string line;
  // The heading must be taken off first, or the numeric reads below would fail at once.
  std::getline(csv, line);
  EXPECT_EQ(line, "Distance (m),VSWR");
  int k = 0;
  double x = 0, y = 0;
  char comma = 0;
  // The loop ends at the first row that does not parse, so the count of 201 afterwards shows that
  // no row was missed.
  for (; csv >> x >> comma >> y; ++k) {
    // 201 points make 200 steps of 0.25 m, so k = 100 lies at 25 m.
    EXPECT_NEAR(x, 50.0 * k / 200, 1e-4);
    // The values are cut, not rounded, to two decimals: k = 3 gives 1.046875, expected as 1.04.
    EXPECT_NEAR(y, std::trunc((1.0 + k / 64.0) * 100) / 100, 1e-4);
  }
  EXPECT_EQ(k, 201);
  r = tool({"export", dir + "/old.tra", "--s1p"});
  EXPECT_EQ(r.code, 5);
  EXPECT_NE(r.err.find("no complex samples"), std::string::npos) << r.err;
}

}  // namespace
