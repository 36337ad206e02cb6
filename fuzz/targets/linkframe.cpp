// Bytes from the PC on the framed link: the frame collector and decoder of
// the receivers (linkFeed), then the dispatcher of the running analyzer with
// its work on the main loop: file lists and reads, uploads of the band and
// cable lists and of MSL files, identity, the current data. Replies go to a
// LAN link without a client. Files from the PC must stay in their folders:
// after each input the instrument root may hold no file beyond those it held
// at the start, the uploaded lists and MSL files, and the default trace.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/global.h"
#include "display/ui.h"
#include "dtf/band.h"
#include "dtf/cable.h"
#include "fuzzinput.h"
#include "linkcodec/linkframe.h"
#include "platform/paths.h"
#include "remote/dispatch.h"
#include "remote/link.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kBandUpload = 0x32;
// What the transfers write: the lists and the current trace as "default.tra".
const std::string kWrittenFiles[] = {REMOTE_BAND_FILE, REMOTE_CABLE_FILE,
                                     std::string(REMOTE_TRACE_FOLDER) + "default.tra"};

std::set<std::string> filesUnder(const fs::path& top) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
    if (!it->is_directory()) files.insert(it->path().string());
  return files;
}

std::vector<std::uint8_t> readAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The instrument root as the input found it.
struct Baseline {
  std::set<std::string> files;
  // What the transfers may write, with the content it had (none: missing).
  std::vector<std::pair<std::string, std::optional<std::vector<std::uint8_t>>>> written;
  std::string mslFolder;

  Baseline() {
    fuzzAnalyzer();
    uiSetObject(OBJECT_VSWR);  // a mode that serves the link
    fuzzSaveCurrentTrace(std::string(REMOTE_TRACE_FOLDER) + "seed.tra");
    const std::uint8_t picture[] = {0xFF, 0xD8, 0xFF, 0xD9};
    fuzzWriteFile(std::string(REMOTE_SCREEN_FOLDER) + "seed.jpg", picture, sizeof picture);
    const std::string msl = "2\r\n100,1.5\r\n200,1.6\r\n";
    fuzzWriteFile(std::string(REMOTE_MSL_FOLDER) + "seed.msl", reinterpret_cast<const std::uint8_t*>(msl.data()),
                  msl.size());
    for (const std::string& path : kWrittenFiles) {
      const std::string file = platform::path(path);
      written.push_back({file, fs::exists(file) ? std::optional(readAll(file)) : std::nullopt});
    }
    mslFolder = platform::path(REMOTE_MSL_FOLDER);
    files = filesUnder(platform::path("/"));
  }

  bool writable(const std::string& file) const {
    for (const auto& w : written)
      if (w.first == file) return true;
    return false;
  }

  // Aborts on a file outside the save folders; removes what the input added
  // and puts the written files back as the analyzer had loaded them.
  void check() {
    for (const std::string& file : filesUnder(platform::path("/"))) {
      if (files.count(file) || writable(file)) continue;
      if (file.compare(0, mslFolder.size(), mslFolder) == 0 &&
          file.find('/', mslFolder.size()) == std::string::npos) {
        fs::remove(file);
        continue;
      }
      std::fprintf(stderr, "a PC transfer wrote %s\n", file.c_str());
      std::abort();
    }
    for (const auto& w : written) {
      if (!w.second) {
        fs::remove(w.first);
        continue;
      }
      std::ofstream out(w.first, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(w.second->data()), std::streamsize(w.second->size()));
    }
    bandFavoriteLoad(REMOTE_BAND_FILE);
    dtfFavoriteLoad();
  }
};

// Feeds the bytes as a receiver does, on a thread of its own, while this
// thread runs the main loop's part of the dispatcher.
void feed(const std::vector<std::uint8_t>& bytes) {
  LinkCollector collector(LINK_COLLECT_SERIAL);
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    fuzzSkipPausesOnThisThread();  // the pacing between reply frames
    linkFeed(collector, bytes.data(), bytes.size(), LINK_SOURCE_LAN, -1);
    done = true;
  });
  // Waits for the receiver's work rather than spinning: replies sleep
  // between their frames, and a spin would be most of the processor time.
  while (!done) remoteIdle(1);
  receiver.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Baseline baseline;
  // A refused upload frame first: no upload carries over from the last input.
  feed(linkEncodeFrame(LINK_TYPE, kBandUpload, 0, 0, nullptr, 0));
  feed(std::vector<std::uint8_t>(data, data + size));
  baseline.check();
  return 0;
}
