// The PC link against the booted analyzer: a PC-side client over loopback
// TCP, the serial port's pseudo-terminal and the USB device port's endpoint.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <map>
#include <random>
#include <thread>

#include <cmath>

#include "core/global.h"
#include "sim/instrument.h"
#include "display/ui.h"
#include "pcclient.h"
#include "remote/link.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The same seed gives the same bytes on every run, so a failure can be repeated.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = std::uint8_t(gen());
  return b;
}

// A missing file reads as empty, so comparing before and after also works for a file that never
// existed.
Bytes readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Stops at the first zero byte, so the block must contain one.
std::string textOf(const Bytes& block) { return std::string(reinterpret_cast<const char*>(block.data())); }

struct PcLink : ::testing::Test {
  Scenario s;
  void SetUp() override { ASSERT_TRUE(s.booted()) << s.console(); }
  // Waits until every frame sent before has been handled: the reply to a
  // probe comes after theirs. False when it never came.
  bool sync(PcClient& c) {
    // Frames that arrive ahead of the probe's 0x97 are read and thrown away. Use this where the
    // files matter, not the replies.
    c.send(0x03, 1, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < until)
      for (const PcFrame& f : c.receive(s, 1, 200))
        if (f.command == 0x97) return true;
    return false;
  }
  // One command, its reply frames.
  std::vector<PcFrame> ask(PcClient& c, std::uint8_t cmd, std::size_t frames, const Bytes& data = {},
                           std::uint8_t o1 = 0, std::uint8_t o2 = 0) {
    // Waits for `frames` frames, but returns fewer once the time is up, so callers check the size
    // before indexing.
    c.send(cmd, o1, o2, data);
    return c.receive(s, frames);
  }
};

TEST_F(PcLink, FilesGoOutInFramesOfAKilobyte) {
  PcClient c(s.root(), PcClient::LAN);
  ASSERT_TRUE(c.connected());
  auto r = ask(c, 0x03, 1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].command, 0x97);
  EXPECT_EQ(r[0].option1, 1);
  EXPECT_TRUE(r[0].data.empty());

  // Every flag byte occurs in the file: the escapes must round-trip.
  const Bytes file = randomBytes(2500, 7);
  s.root().writeFile("/korvale/save/trace/big.tra", file);
  r = ask(c, 0x11, 3, nameField("big.tra"));
  ASSERT_EQ(r.size(), 3u);
  Bytes joined;
  // 2500 bytes split as 1024 + 1024 + 452. Each reply frame carries the total in option1 and its
  // own index, from 0, in option2.
  const std::size_t sizes[] = {1024, 1024, 452};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i].command, 0x11);
    EXPECT_EQ(r[i].type, 0x41);
    EXPECT_EQ(r[i].option1, 3);
    EXPECT_EQ(r[i].option2, i);
    EXPECT_EQ(r[i].data.size(), sizes[i]);
    joined.insert(joined.end(), r[i].data.begin(), r[i].data.end());
  }
  EXPECT_EQ(joined, file);

  r = ask(c, 0x01, 1);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(r[0].command, 0x01);
  ASSERT_EQ(r[0].data.size() % 84, 0u);
  bool listed = false;
  // One 84-byte record per file: the name at the start, the size in the last four bytes, low byte
  // first. 2500 arrives as C4 09 00 00, that is 196 + 9 * 256.
  for (std::size_t k = 0; k < r[0].data.size(); k += 84) {
    if (textOf(Bytes(r[0].data.begin() + long(k), r[0].data.begin() + long(k + 50))) != "big.tra") continue;
    const std::uint8_t* size = &r[0].data[k + 80];
    listed = (size[0] | size[1] << 8 | size[2] << 16 | size[3] << 24) == 2500;
  }
  EXPECT_TRUE(listed);

  std::strcpy(systemGet()->serialNumber, "SN-000123");
  r = ask(c, 0x50, 1);
  ASSERT_EQ(r.size(), 1u);
  // Two zero-terminated texts of 20 bytes each, model first and serial number second.
  ASSERT_EQ(r[0].data.size(), 40u);
  EXPECT_EQ(textOf(r[0].data), "Cable & Antenna");
  EXPECT_EQ(textOf(Bytes(r[0].data.begin() + 20, r[0].data.end())), "SN-000123");

  // With the folder in place, only the file itself is missing.
  fs::create_directories(s.root().at("/korvale/save/screen"));
  r = ask(c, 0x12, 1, nameField("none.jpg"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].command, 0x99);
  EXPECT_EQ(r[0].data.size(), 200u);
  EXPECT_EQ(textOf(r[0].data), "JPG File Open Error...");
}

TEST_F(PcLink, NamesFromThePcStayInTheirFolder) {
  PcClient c(s.root(), PcClient::LAN);
  ASSERT_TRUE(c.connected());
  s.root().writeText("/korvale/save/secret.msl", "outside");
  fs::create_directories(s.root().at("/korvale/save/msl"));
  fs::create_symlink(s.root().at("/korvale/save/secret.msl"), s.root().at("/korvale/save/msl/link.msl"));
  // Starts like a good name but has no zero in all 84 bytes, so a reader that trusts the
  // terminator would run past the field.
  Bytes noNul(84, 'a');
  std::memcpy(noNul.data(), "x.msl", 5);
  // In order: a parent folder, a subfolder, a hidden file, a link leading outside, a name without
  // an end, and a wrong extension. All must get the same answer as a missing file.
  const Bytes names[] = {nameField("../secret.msl"), nameField("sub/x.msl"), nameField(".hidden.msl"),
                         nameField("link.msl"), noNul, nameField("plain.txt")};
  for (const Bytes& name : names) {
    const auto r = ask(c, 0x15, 1, name);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].command, 0x99);
    EXPECT_EQ(textOf(r[0].data), "MSL File Open Error...");
  }
  // A file larger than the transfer buffer is refused, not cut.
  s.root().writeFile("/korvale/save/msl/huge.msl", Bytes(200001, 'h'));
  const auto huge = ask(c, 0x15, 1, nameField("huge.msl"));
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].command, 0x99);
  // An upload under such a name writes nothing anywhere.
  Bytes upload = nameField("../evil.msl", 128);
  upload.insert(upload.end(), 50, 'z');
  c.send(0x39, 1, 0, upload);
  // The reply is not looked at; the call runs the main loop long enough for the upload to be
  // handled before the files are checked.
  c.receive(s, 1, 300);
  EXPECT_FALSE(s.root().exists("/korvale/save/evil.msl"));
  EXPECT_EQ(s.root().readText("/korvale/save/secret.msl"), "outside");
}

TEST_F(PcLink, UploadsAreWrittenWholeAtTheirLastFrame) {
  PcClient c(s.root(), PcClient::LAN);
  ASSERT_TRUE(c.connected());
  const std::string band = "/korvale/save/band_favorite.dat";
  s.root().writeText(band, "old");
  // Three frames: 1024, 1024 and 100 bytes. The old file must survive the first two, so a broken
  // transfer leaves it whole.
  const Bytes file = randomBytes(2048 + 100, 3);
  for (int i = 0; i < 2; ++i) {
    c.send(0x32, 3, std::uint8_t(i), Bytes(file.begin() + i * 1024, file.begin() + (i + 1) * 1024));
    c.receive(s, 1, 200);
    EXPECT_EQ(s.root().readText(band), "old") << "frame " << i;
  }
  c.send(0x32, 3, 2, Bytes(file.begin() + 2048, file.end()));
  c.receive(s, 1, 300);
  EXPECT_EQ(readFile(s.root().at(band)), file);

  // Out of order, short middle frames, and too much for the buffer: dropped.
  const std::string cable = "/korvale/save/dtf_favorite.dat";
  const Bytes before = readFile(s.root().at(cable));
  const Bytes k(1024, 'k');
  const std::vector<std::vector<std::pair<int, Bytes>>> bad = {
      {{0, k}, {2, k}},                    // frame 1 missing
      {{0, Bytes(1000, 'k')}, {1, k}},     // a short frame before the last
  };
  for (const auto& frames : bad) {
    // option1 announces the total: 3 for the pair with indexes 0 and 2, so that frame 1 is
    // missing, and 2 for the pair with the short first frame.
    for (const auto& f : frames) c.send(0x34, 2 + (frames.back().first == 2 ? 1 : 0), std::uint8_t(f.first), f.second);
    c.receive(s, 1, 300);
    EXPECT_EQ(readFile(s.root().at(cable)), before);
  }
  for (int i = 0; i < 200; ++i) c.send(0x34, 200, std::uint8_t(i), k);  // 200 kB and the last frame beyond
  // A fixed wait might end before all 200 frames are handled, and the file would then look
  // unchanged for the wrong reason.
  ASSERT_TRUE(sync(c));
  EXPECT_EQ(readFile(s.root().at(cable)), before);

  // A single-frame MSL file: the name field, then the file, replacing an older one.
  s.root().writeText("/korvale/save/msl/mine.msl", std::string(500, 'o'));
  Bytes msl = nameField("mine.msl", 128);
  const Bytes body = randomBytes(100, 5);
  msl.insert(msl.end(), body.begin(), body.end());
  c.send(0x39, 1, 0, msl);
  ASSERT_TRUE(sync(c));
  EXPECT_EQ(readFile(s.root().at("/korvale/save/msl/mine.msl")), body);
}

TEST_F(PcLink, BadFramesGetNoReplyAndPowerModesAreRefused) {
  PcClient c(s.root(), PcClient::LAN);
  ASSERT_TRUE(c.connected());
  Bytes bad = PcClient::frame(0x03, 1, 0);
  // The byte before the closing flag is the checksum: 0x45 becomes 0x44, while the framing stays
  // intact.
  bad[bad.size() - 2] ^= 1;
  c.sendRaw(bad);
  // The next frame split across two writes.
  const Bytes good = PcClient::frame(0x04, 1, 0);
  c.sendRaw(Bytes(good.begin(), good.begin() + 3));
  s.passes(3);
  c.sendRaw(Bytes(good.begin() + 3, good.end()));
  // One reply, the good frame's: the damaged one got none. (Its console line comes
  // from the receiver thread, whenever that runs, so it is not looked for.)
  auto r = c.receive(s, 2, 1500);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].command, 0x98);

  uiSetObject(OBJECT_POWER);
  r = ask(c, 0x50, 1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].command, 0x99);
  EXPECT_EQ(r[0].data.size(), 200u);
  EXPECT_EQ(textOf(r[0].data), "Please check your device status...");
  uiSetObject(OBJECT_VSWR);
}

TEST_F(PcLink, ASecondLanClientWaitsForTheFirst) {
  auto first = std::make_unique<PcClient>(s.root(), PcClient::LAN);
  ASSERT_TRUE(first->connected());
  // A full exchange proves that the analyzer has taken the first connection before the second one
  // is made.
  ASSERT_EQ(ask(*first, 0x03, 1).size(), 1u);
  PcClient second(s.root(), PcClient::LAN);
  ASSERT_TRUE(second.connected());  // queued by the network stack
  second.send(0x03, 1, 0);
  EXPECT_TRUE(second.receive(s, 1, 800).empty());
  // Closing the first connection is all it takes: the second client's request is already sent and
  // is not repeated.
  first.reset();
  const auto r = second.receive(s, 1, 5000);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].command, 0x97);
}

TEST_F(PcLink, SerialPortAndUsbDevicePortCarryTheSameFrames) {
  // Frames go over the serial port with the binary service off (115200 baud).
  if (systemGet()->remoteSerialMode != 0) {
    // The toggle returns the mode it has switched to. The port must be in this mode before the
    // client opens it.
    ASSERT_EQ(remoteSerialModeToggle(), 0);
  }
  PcClient serial(s.root(), PcClient::SERIAL);
  ASSERT_TRUE(serial.connected());
  termios t{};
  ASSERT_EQ(tcgetattr(serial.fd(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B115200);  // remote-serial mode 0
  auto r = ask(serial, 0x03, 1);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].command, 0x97);

  // The serial checks above have run by now; only the USB part is skipped.
  if (!statusGet()->newKernel) GTEST_SKIP() << "no USB device port on this kernel";
  PcClient usb(s.root(), PcClient::USB);
  ASSERT_TRUE(usb.connected());
  s.root().writeFile("/korvale/save/dtf_favorite.dat", randomBytes(1500, 9));
  r = ask(usb, 0x23, 2);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].data.size(), 1500u - 1024u);
  // The packets have a fixed size. Both frames together need at most 3024 bytes even with every
  // byte escaped, so the rest is filler outside the frames.
  for (std::size_t n : usb.readSizes()) EXPECT_EQ(n, 4096u);
}

// Random frames of every command with random options and data.
TEST_F(PcLink, RandomFramesWriteOnlyTheSaveFoldersAndTheServerGoesOn) {
  // Maps each file to its size and write time, leaving out the places uploads may write. Comparing
  // two maps shows files that were added, removed or changed.
  auto snapshot = [&] {
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files;
    for (const auto& e : fs::recursive_directory_iterator(s.root().at("/korvale"))) {
      const std::string p = e.path().string();
      if (!e.is_regular_file() || p.find("/save/msl/") != std::string::npos ||
          p.find("/save/trace/") != std::string::npos || p.find("/save/screen/") != std::string::npos ||
          p.find("band_favorite.dat") != std::string::npos || p.find("dtf_favorite.dat") != std::string::npos)
        continue;
      files[p] = {e.file_size(), e.last_write_time()};
    }
    return files;
  };
  PcClient c(s.root(), PcClient::LAN);
  ASSERT_TRUE(c.connected());
  s.passes(2);
  const auto before = snapshot();
  const std::uint8_t commands[] = {0x01, 0x02, 0x04, 0x05, 0x11, 0x12, 0x15, 0x21, 0x23, 0x32, 0x34, 0x39, 0x50};  // no unknown command: its 0x97 is the probe of sync()
  std::atomic<bool> sent{false};
  // Sending has its own thread because the main thread must keep running passes and draining
  // replies; alone, it could block in write() with nobody reading. sendRaw() only reads fd_, and
  // the receive buffers belong to the main thread.
  std::thread sender([&] {
    std::mt19937 gen(11);
    for (int i = 0; i < 2000; ++i) {
      const std::uint8_t cmd = commands[gen() % sizeof commands];
      Bytes data = randomBytes(gen() % 300, unsigned(i));
      // Half the frames start with a name field, mixing names that must be refused with plausible
      // ones, so that handlers also get beyond their name check.
      if (gen() % 2) {
        const std::string names[] = {"../a.msl", "/etc/x.tra", "..", "a.msl", "t.tra", "s.jpg", "x"};
        const Bytes n = nameField(names[gen() % 7], 128);
        data.insert(data.begin(), n.begin(), n.end());
      }
      Bytes f = PcClient::frame(cmd, std::uint8_t(gen() % 4), std::uint8_t(gen() % 4), data);
      // About one frame in ten gets a byte altered somewhere between its two outer flags, which
      // can hit the header, data, an escape or the checksum.
      if (gen() % 10 == 0) f[1 + gen() % (f.size() - 2)] ^= std::uint8_t(gen());
      c.sendRaw(f);
    }
    sent = true;
  });
  while (!sent) c.receive(s, 1000000, 50);
  // Joined before sync(), so the probe is behind every random frame.
  sender.join();
  EXPECT_TRUE(sync(c));
  EXPECT_EQ(snapshot(), before);
}

}  // namespace

namespace {

// Assembled unsigned, so the top byte can reach the sign bit without overflow; FF FF FF FF gives
// -1. The caller makes sure that four bytes are there.
std::int32_t le32(const Bytes& b, std::size_t at) {
  return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
                      std::uint32_t(b[at + 3]) << 24);
}

TEST_F(PcLink, CurrentDataOfATwoToOneLoadReadsAThirdAndDefaultTraceIsSaved) {
  // 100 ohms on a 50-ohm port: |reflection| = 50 / 150.
  ASSERT_TRUE(sim::board().setDevice("load 100"));
  // Gives the sweep time to measure the new load before its data is asked for.
  s.passes(150);
  PcClient c(s.root(), PcClient::LAN);
  ASSERT_TRUE(c.connected());
  c.send(0x80);
  std::vector<PcFrame> r = c.receive(s, 1);
  ASSERT_FALSE(r.empty());
  // The number of frames depends on the sweep, so the first one tells it in option1. The first
  // receive() may already have brought several, and only the remainder is waited for.
  const std::size_t frames = r[0].option1;
  if (r.size() < frames) {
    auto more = c.receive(s, frames - r.size());
    r.insert(r.end(), more.begin(), more.end());
  }
  ASSERT_EQ(r.size(), frames);
  Bytes block;
  for (const PcFrame& f : r) {
    EXPECT_EQ(f.command, 0x80);
    block.insert(block.end(), f.data.begin(), f.data.end());
  }
  // Three columns of n 32-bit values, one after the other and not interleaved: frequencies from 0,
  // real parts from 4n, imaginary parts from 8n.
  ASSERT_EQ(block.size() % 12, 0u);
  const std::size_t n = block.size() / 12;
  ASSERT_GT(n, 10u);
  double worst = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The parts come in millionths, so 333333 reads as 0.333333. Only the magnitude is compared,
    // which makes the phase irrelevant.
    const double re = le32(block, 4 * n + 4 * i) / 1e6, im = le32(block, 8 * n + 4 * i) / 1e6;
    worst = std::max(worst, std::fabs(std::hypot(re, im) - 1.0 / 3.0));
  }
  EXPECT_LT(worst, 0.03);
  EXPECT_GT(le32(block, 4 * (n - 1)), le32(block, 0));  // frequencies rise

  // The test itself never writes default.tra, so a file on disk equal to the reply comes from the
  // analyzer.
  c.send(0x11, 0, 0, nameField("default.tra"));
  r = c.receive(s, 1);
  ASSERT_FALSE(r.empty());
  if (r.size() < r[0].option1) {
    auto more = c.receive(s, r[0].option1 - r.size());
    r.insert(r.end(), more.begin(), more.end());
  }
  Bytes file;
  for (const PcFrame& f : r) file.insert(file.end(), f.data.begin(), f.data.end());
  EXPECT_EQ(file, readFile(s.root().at("/korvale/save/trace/default.tra")));
  // Needed because a missing file also reads as empty, and two empty blocks would pass the
  // comparison above.
  EXPECT_FALSE(file.empty());
}

}  // namespace
