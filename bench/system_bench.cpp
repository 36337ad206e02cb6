// Whole-system timings on the simulator: start-up to the first frame shown,
// a trace file saved with verification and loaded, and a trace file fetched
// over the loopback PC link from the running analyzer program beside the
// floor its frame pauses impose.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "pcclient.h"
#include "storage/tracefile.h"
#include "support/headless.h"
#include "support/scenario.h"
#include "support/testroot.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Boot (mainInit and the first pass, which shows the first frame); the
// teardown of the instance is not timed.
void BM_StartUpToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    const auto begin = Clock::now();
    std::optional<Scenario> s;
    s.emplace();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (!s->booted()) state.SkipWithError("start-up failed");
    state.SetIterationTime(seconds);
    s.reset();
  }
}

stTRACEFILE sampleTrace() {
  stTRACEFILE r{};
  std::strcpy(r.date, "20260101");
  std::strcpy(r.time, "120000");
  std::strcpy(r.label, "bench.tra");
  std::strcpy(r.signature, "NV2");
  r.dtfFlag = 1;
  r.modeCode = 13;
  r.points = 501;
  r.startHz = 100000000;
  r.stopHz = 1100000000;
  r.spanHz = r.stopHz - r.startHz;
  r.velocity = 800;
  for (int k = 0; k < TRACE_MAX_POINTS; ++k) {
    r.freq[k] = 10000u + 200u * std::uint32_t(k);
    r.re[k] = (k * 7919) % 2000001 - 1000000;
    r.im[k] = -((k * 104729) % 2000001 - 1000000);
  }
  for (int i = 0; i < TRACE_MARKERS; ++i) r.markerFreq[i] = r.markerDist[i] = TRACE_NO_MARKER;
  for (int i = 0; i < TRACE_MARKERS; ++i) r.deltaFreqValue[i] = r.deltaDistValue[i] = TRACE_NO_MARKER;
  return r;
}

void BM_TraceSaveVerifiedAndLoad(benchmark::State& state) {
  TestRoot root;
  TraceImage image, back;
  traceFileEncode(sampleTrace(), image);
  const std::string path = "/korvale/save/trace/bench.tra";
  for (auto _ : state) {
    if (traceFileWrite(path, image, false, true) != 1) state.SkipWithError("save failed");
    if (traceFileReadImage(path, back) != TRACE_FILE_OK || back != image) state.SkipWithError("load failed");
  }
}

// A 12640-byte trace in frames of a kilobyte; the analyzer waits between
// frames, so (frames - 1) pauses are the floor of the transfer.
constexpr std::size_t kTraceBytes = TRACE_IMAGE_SIZE, kFrameBytes = 1024;
constexpr double kTraceFramePauseMs = 10;

// The analyzer program on its own (not driven pass by pass), as a PC meets it.
class AnalyzerProgram {
 public:
  explicit AnalyzerProgram(const TestRoot& root) {
    setenv("MOONFISH_ROOT", root.folder().c_str(), 1);
    char* argv[] = {const_cast<char*>(MOONFISH_BINARY), nullptr};
    if (posix_spawn(&pid_, MOONFISH_BINARY, nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~AnalyzerProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  AnalyzerProgram(const AnalyzerProgram&) = delete;
  AnalyzerProgram& operator=(const AnalyzerProgram&) = delete;
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

void BM_LinkTraceFetch(benchmark::State& state) {
  useHeadlessDisplay();
  TestRoot root;
  std::vector<std::uint8_t> file(kTraceBytes);
  for (std::size_t i = 0; i < file.size(); ++i) file[i] = std::uint8_t(i * 31 + 7);
  root.writeFile("/korvale/save/trace/fetch.tra", file);
  AnalyzerProgram program(root);
  std::optional<PcClient> c;
  for (int attempt = 0; program.running() && attempt < 200 && !(c && c->connected()); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c.emplace(root, PcClient::LAN);
  }
  if (!c || !c->connected()) {
    state.SkipWithError("no link");
    return;
  }
  const std::size_t frames = (kTraceBytes + kFrameBytes - 1) / kFrameBytes;
  std::vector<std::uint8_t> name(84, 0);
  std::memcpy(name.data(), "fetch.tra", 9);
  for (auto _ : state) {
    const auto begin = Clock::now();
    c->send(0x11, 0, 0, name);
    const std::vector<PcFrame> r = c->receive(frames, 10000);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    std::size_t bytes = 0;
    for (const PcFrame& f : r) bytes += f.data.size();
    if (r.size() != frames || bytes != kTraceBytes) state.SkipWithError("short transfer");
  }
  state.counters["floor_ms"] = double(frames - 1) * kTraceFramePauseMs;
}

}  // namespace

BENCHMARK(BM_StartUpToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceSaveVerifiedAndLoad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkTraceFetch)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
