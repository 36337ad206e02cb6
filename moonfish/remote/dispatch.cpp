// The PC-link commands: file lists, file reads, uploads, identity.
#include "remote/dispatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/trace.h"
#include "core/global.h"
#include "display/ui.h"
#include "dtf/cable.h"
#include "dtf/dtf.h"
#include "measure/survey.h"
#include "measure/vswr.h"
#include "platform/paths.h"
#include "remote/link.h"
#include "storage/file.h"
#include "storage/tracefile.h"

namespace {

// ---- work handed to the main loop

// How long a receiver waits for the main loop to come round.
constexpr int kMainWaitMs = 10000;
// Also how soon a waiting receiver notices that the link is stopping.
constexpr int kMainSliceMs = 50;

// Shared between the waiting receiver and the main thread, with mutex guarding the three flags. A
// job is either started or abandoned, not both: the work may refer to locals of the waiter, so it
// must not run once the waiter has left.
struct MainJob {
  std::function<void()> work;
  std::mutex mutex;
  std::condition_variable done;
  bool started = false, finished = false, abandoned = false;
};

// Guards the queue only; each job has its own mutex. _jobsQueued wakes remoteIdle when a job
// arrives.
std::mutex _jobsMutex;
std::deque<std::shared_ptr<MainJob>> _jobs;
std::condition_variable _jobsQueued;

void runJob(MainJob& job) {
  {
    std::lock_guard<std::mutex> lock(job.mutex);
    // The waiter gave up and its locals may be gone, so the work is skipped.
    if (job.abandoned) return;
    job.started = true;
  }
  // Runs without the job's lock, so the waiter can go on checking the flags during long work.
  job.work();
  std::lock_guard<std::mutex> lock(job.mutex);
  job.finished = true;
  job.done.notify_all();
}

// ---- replies

constexpr std::uint8_t CMD_NO_FILES = 0x98;
constexpr std::uint8_t CMD_ERROR = 0x99;
constexpr std::uint8_t CMD_UNKNOWN = 0x97;
// Pauses between the frames of one block, in microseconds.
constexpr int kGapShortUs = 1;
constexpr int kGapTraceUs = 10000;
constexpr int kGapCurrentUs = 20000;
constexpr const char* kRefusedText = "Please check your device status...";
constexpr const char* kIdentityName = "Cable & Antenna";
// The name takes the first 20 bytes of the identity block; the serial number starts right behind.
constexpr std::size_t kIdentityNameBytes = 20;

// What a command answers, built on the main thread, sent by the receiver.
struct Reply {
  // NONE sends nothing, ERROR and EMPTY go out as a single frame, and BLOCK is split into as many
  // frames as it needs.
  enum Kind { NONE, BLOCK, ERROR, EMPTY } kind = NONE;
  std::uint8_t command = 0;
  std::vector<std::uint8_t> block;
  int gapUs = kGapShortUs;
};

Reply errorReply(const char* text) {
  Reply r;
  r.kind = Reply::ERROR;
  r.command = CMD_ERROR;
  // Sent at its full fixed size whatever the text. The zero fill and the cut at one byte less keep
  // the text terminated.
  r.block.assign(REMOTE_ERROR_BLOCK, 0);
  std::memcpy(r.block.data(), text, std::min(std::strlen(text), REMOTE_ERROR_BLOCK - 1));
  return r;
}

Reply emptyReply(std::uint8_t command) {
  Reply r;
  r.kind = Reply::EMPTY;
  r.command = command;
  return r;
}

Reply blockReply(std::uint8_t command, std::vector<std::uint8_t> block, int gapUs = kGapShortUs) {
  Reply r;
  r.kind = Reply::BLOCK;
  r.command = command;
  r.block = std::move(block);
  r.gapUs = gapUs;
  return r;
}

// One frame (1, 0) of up to one frame's data.
void sendSingle(std::uint8_t command, const std::vector<std::uint8_t>& data) {
  stLINKPACKET& out = linkReplyRecord();
  // Copies without a length check, so the data must fit one frame.
  std::copy(data.begin(), data.end(), out.data);
  out.length = std::int32_t(data.size());
  linkSendFrame(LINK_TYPE, command, 1, 0);
}

// A block in frames of 1024 bytes: option 1 the count, option 2 the index.
void sendBlock(const Reply& r, bool slow) {
  // Rounded up: 2500 bytes make three frames of 1024, 1024 and 452. An empty block makes none, so
  // nothing is sent for it.
  const std::size_t frames = (r.block.size() + REMOTE_FRAME_DATA - 1) / REMOTE_FRAME_DATA;
  for (std::size_t i = 0; i < frames; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::microseconds(r.gapUs));
    stLINKPACKET& out = linkReplyRecord();
    const std::size_t from = i * REMOTE_FRAME_DATA;
    const std::size_t n = std::min(REMOTE_FRAME_DATA, r.block.size() - from);
    std::copy(r.block.begin() + long(from), r.block.begin() + long(from + n), out.data);
    out.length = std::int32_t(n);
    if (slow) linkSendFrameSlow(LINK_TYPE, r.command, std::uint8_t(frames), std::uint8_t(i), LINK_SLOW_PAUSE);
    else linkSendFrame(LINK_TYPE, r.command, std::uint8_t(frames), std::uint8_t(i));
  }
}

void send(const Reply& r, bool slow = false) {
  switch (r.kind) {
    case Reply::NONE: return;
    case Reply::ERROR: sendSingle(r.command, r.block); return;
    case Reply::EMPTY: sendSingle(r.command, {}); return;
    case Reply::BLOCK: sendBlock(r, slow); return;
  }
}

// ---- files

// Reads a whole regular file without following a link; false when it is
// missing, not a regular file, or larger than the transfer buffer.
bool readWhole(const std::string& instrumentPath, std::vector<std::uint8_t>& out) {
  const int fd = ::open(platform::path(instrumentPath).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // Checked on the open descriptor, so the type and size belong to the very file that is read,
  // even if the path changes meanwhile.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= REMOTE_BUFFER_BYTES;
  if (ok) {
    out.resize(std::size_t(st.st_size));
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
      if (n <= 0) break;
      done += std::size_t(n);
    }
    // If the file ends earlier than its size promised, only the bytes really read are kept.
    out.resize(done);
  }
  ::close(fd);
  return ok;
}

// Turns a failed read into an error frame with the caller's text, so the PC gets an answer either
// way.
Reply fileReply(std::uint8_t command, const std::string& path, const char* missing, int gapUs = kGapShortUs) {
  std::vector<std::uint8_t> data;
  if (!readWhole(path, data)) return errorReply(missing);
  return blockReply(command, std::move(data), gapUs);
}

// The listing, 84 bytes per file.
Reply listReply(std::uint8_t command, const char* folder, const char* extension) {
  const std::vector<FileEntry> entries = remoteListNewest(folder, extension);
  if (entries.empty()) return emptyReply(CMD_NO_FILES);
  std::vector<std::uint8_t> block(entries.size() * REMOTE_LIST_ENTRY, 0);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    std::uint8_t* entry = block.data() + k * REMOTE_LIST_ENTRY;
    const FileEntry& e = entries[k];
    // The name sits at byte 0, the time at 50 and the size at 80. The limits of 49 and 29
    // characters leave a zero from the block's fill behind each text.
    std::memcpy(entry, e.name.c_str(), std::min<std::size_t>(e.name.size(), 49));
    std::memcpy(entry + 50, e.modified.c_str(), std::min<std::size_t>(e.modified.size(), 29));
    const std::uint32_t size = std::uint32_t(e.size);
    // Lowest byte first: a size of 1000, 0x3E8, is stored as E8 03 00 00.
    for (int b = 0; b < 4; ++b) entry[80 + b] = std::uint8_t(size >> (8 * b));
  }
  return blockReply(command, std::move(block));
}

}  // namespace

std::vector<FileEntry> remoteListNewest(const std::string& folder, const char* extension) {
  std::vector<FileEntry> entries;
  if (fileList(folder, entries, extension) <= 0) return {};
  std::vector<std::pair<long, FileEntry>> byTime;
  for (FileEntry& e : entries) {
    struct stat st{};
    const std::string where = platform::path(folder + e.name);
    // lstat does not follow links, so links and folders are left out of the list, as are files
    // that have vanished since fileList ran. The name is joined directly to the folder, which
    // therefore has to end in a slash.
    if (::lstat(where.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    byTime.push_back({long(st.st_mtime), std::move(e)});
  }
  // Newest first; the stable sort keeps fileList's order for equal times. The cut comes after it,
  // so the oldest files are the ones dropped.
  std::stable_sort(byTime.begin(), byTime.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  if (byTime.size() > std::size_t(REMOTE_LIST_MAX)) byTime.resize(REMOTE_LIST_MAX);
  std::vector<FileEntry> out;
  for (auto& t : byTime) out.push_back(std::move(t.second));
  return out;
}

// Takes a zero-terminated name out of a packet field. Without a zero inside the field it is
// refused, so the text is not read past its end. A slash or a leading dot is refused too, which
// keeps the name inside the folder the caller puts in front. The output is written only on
// success.
bool remoteNameFromField(const std::uint8_t* field, std::size_t size, const char* extension, std::string& name) {
  const void* end = std::memchr(field, 0, size);
  if (!end) return false;
  const std::string text(reinterpret_cast<const char*>(field), std::size_t(static_cast<const std::uint8_t*>(end) - field));
  if (text.empty() || text[0] == '.' || text.find('/') != std::string::npos) return false;
  if (text.find(extension) == std::string::npos) return false;
  name = text;
  return true;
}

namespace {

// ---- the current trace

constexpr int kTransferSlot = 4;
constexpr const char* kDefaultTrace = "default.tra";
// The three runs start 4004 bytes apart, room for 1001 four-byte values each.
constexpr std::size_t kImageFreqAt = 485, kImageReAt = 4489, kImageImAt = 8493;

}  // namespace

// Builds a file image of the measurement on screen without disturbing the user's traces. The
// capture target is saved, used for the catch, copied to the transfer slot and put back; the image
// then comes from the transfer slot. It works on the shared trace slots, so it belongs on the main
// thread. Returns false without survey data or with a point count out of range.
bool remoteCaptureCurrent(TraceImage& image) {
  int count = 0;
  float top = 0, bottom = 0;
  const float* data = globalGetSurveyInfo(&count, &top, &bottom, nullptr);
  if (!data || count <= 0 || count > TRACE_MAX_POINTS) return false;
  const int target = traceGetCaptureTarget();
  // A full copy, not a reference: traceCatch is about to write to the trace it comes from.
  const stTRACE kept = *traceGet(target);
  const bool dtf = uiGetObject() == OBJECT_DTF;
  traceCatch(0, dtf ? nullptr : globalGetCplxData(), data, count, top, bottom, globalSurveyIsInvert());
  stTRACE& transfer = *traceGetMutable(kTransferSlot);
  // Must come before the target is restored, or the transfer slot would receive the old trace.
  transfer = *traceGet(target);
  *traceGetMutable(target) = kept;
  // In the DTF mode traceCatch was given no complex data, so it is filled in here from the
  // corrected sweep, under the DTF lock and for at most TRACE_MAX_POINTS values.
  if (dtf) {
    const auto lock = dtfLock();
    const stDTF* d = dtfGet();
    std::copy(d->corrected, d->corrected + std::min<std::uint32_t>(d->surveyPoint, TRACE_MAX_POINTS),
              transfer.complexData);
  }
  return traceBuildFileImage(kTransferSlot, image) == 1;
}

namespace {

// "default.tra": the current trace saved under that name, unverified.
bool saveDefaultTrace() {
  TraceImage image;
  if (!remoteCaptureCurrent(image)) return false;
  if (traceFileWrite(std::string(REMOTE_TRACE_FOLDER) + kDefaultTrace, image, false, false) != 1) {
    std::printf("Default File Save Error...\n\r");
    return false;
  }
  return true;
}

// The current-data block: frequencies, real and imaginary parts as the trace image holds them.
Reply currentDataReply() {
  TraceImage image;
  // A default Reply has the kind NONE, so without a measurement the PC gets no answer.
  if (!remoteCaptureCurrent(image)) return Reply{};
  stTRACEFILE record{};
  traceFileDecode(image, record);
  // Bytes per run: 201 points give 804, and the three runs then make a block of 2412 bytes, sent
  // in three frames.
  const std::size_t run = 4 * std::min<std::size_t>(record.points, TRACE_MAX_POINTS);
  std::vector<std::uint8_t> block;
  for (std::size_t at : {kImageFreqAt, kImageReAt, kImageImAt})
    block.insert(block.end(), image.begin() + long(at), image.begin() + long(at + run));
  return blockReply(0x80, std::move(block), kGapCurrentUs);
}

// A read whose name arrives in the packet's data.
Reply namedFileReply(std::uint8_t command, const char* folder, const char* extension, const char* missing,
                     int gapUs) {
  const stLINKPACKET& in = linkReceived();
  std::string name;
  // Bounded by the received length as well as the field size, so leftovers of an earlier packet
  // are not taken for part of the name.
  if (!remoteNameFromField(in.data, std::min(REMOTE_NAME_FIELD, std::size_t(in.length)), extension, name))
    return errorReply(missing);
  if (command == 0x11) {
    std::printf("KV filename = %s\n\r", name.c_str());
    // "default.tra" stands for the current trace: it is saved first and then read back like any
    // other file. If the save fails, nothing is answered.
    if (name == kDefaultTrace && !saveDefaultTrace()) return Reply{};
  }
  return fileReply(command, folder + name, missing, gapUs);
}

// ---- uploads

RemoteBandReload _bandReload = nullptr;

// The upload in progress, collected across packets. counter is the index of the next frame
// expected and command the one that frame 0 brought; a frame that does not match them breaks the
// upload. The buffer has its full size from the start, so frames are copied in without growing it.
struct Upload {
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(REMOTE_BUFFER_BYTES);
  int counter = 0;
  std::uint8_t command = 0;
  bool broken = true;  // nothing in progress, or frames were refused since
};
Upload _upload;

void writeUpload(std::uint8_t command, const std::uint8_t* data, std::size_t size) {
  std::string path;
  if (command == 0x32) path = REMOTE_BAND_FILE;
  if (command == 0x34) path = REMOTE_CABLE_FILE;
  if (command == 0x39) {
    std::string name;
    // A 0x39 upload starts with a name field. If it is too short or the name is refused, nothing
    // is written.
    if (size < REMOTE_MSL_NAME_FIELD || !remoteNameFromField(data, REMOTE_MSL_NAME_FIELD, ".msl", name)) return;
    path = REMOTE_MSL_FOLDER + name;
    // Pointer and size move together, so that only the content behind the name reaches the file.
    data += REMOTE_MSL_NAME_FIELD;
    size -= REMOTE_MSL_NAME_FIELD;
  }
  // Replaces the file through a temporary copy: never a half-written list.
  if (fileWriteFlash(path, data, size) != 1) return;
  // Reached only after a successful write, so the band and cable lists in memory are reloaded from
  // the new file.
  if (command == 0x32 && _bandReload) _bandReload(REMOTE_BAND_FILE);
  if (command == 0x34) dtfFavoriteLoad();
}

// Frames of an upload: in order, full frames but the last, within the buffer.
void uploadFrame() {
  const stLINKPACKET& in = linkReceived();
  const std::size_t length = std::size_t(in.length);
  // Index 0 starts afresh at any time, also after a broken or unfinished upload.
  if (in.option2 == 0) {
    _upload.counter = 0;
    _upload.command = in.command;
    _upload.broken = false;
  }
  // With a count of 3 the frame of index 2 is the last.
  const bool last = in.option2 + 1 == in.option1;
  const std::size_t at = std::size_t(_upload.counter) * REMOTE_FRAME_DATA;
  // Positions come from the frame counter times the frame size, so a short frame before the last
  // would leave a gap in the buffer. It is refused, as is data beyond the buffer's end.
  const bool fits = (last || length == REMOTE_FRAME_DATA) && at + length <= REMOTE_BUFFER_BYTES;
  if (_upload.broken || in.command != _upload.command || in.option2 != _upload.counter || in.option1 == 0 ||
      !fits) {
    // Later frames are then refused as well until a new frame 0 arrives, so a file with a missing
    // piece is not written.
    _upload.broken = true;
    return;
  }
  std::copy(in.data, in.data + length, _upload.buffer.begin() + long(at));
  ++_upload.counter;
  if (!last) return;
  // Ends the upload, so a repeated last frame does not write the file again. With 452 bytes in the
  // third frame the size is 2 * 1024 + 452 = 2500.
  _upload.broken = true;
  writeUpload(in.command, _upload.buffer.data(), at + length);
}

Reply identityReply() {
  std::vector<std::uint8_t> block(REMOTE_IDENTITY, 0);
  std::memcpy(block.data(), kIdentityName, std::strlen(kIdentityName));
  const char* serial = systemGet()->serialNumber;
  const std::size_t n = strnlen(serial, sizeof systemGet()->serialNumber);
  // Cut to leave at least one zero at the end of the block.
  std::memcpy(block.data() + kIdentityNameBytes, serial, std::min(n, REMOTE_IDENTITY - kIdentityNameBytes - 1));
  return blockReply(0x50, std::move(block));
}

// The modes in which the PC is served. In any other, handle answers each command with the refusal
// text, uploads included.
bool modeServesLink() {
  const int object = uiGetObject();
  return object == OBJECT_VSWR || object == OBJECT_DTF || object == OBJECT_CABLE || object == OBJECT_ILOSS ||
         object == OBJECT_IGAIN;
}

// The reply to the received packet; runs on the main thread.
Reply handle(bool& slow) {
  if (!modeServesLink()) return errorReply(kRefusedText);
  const stLINKPACKET& in = linkReceived();
  switch (in.command) {
    case 0x01: return listReply(0x01, REMOTE_TRACE_FOLDER, ".tra");
    case 0x02: return listReply(0x02, REMOTE_SCREEN_FOLDER, ".jpg");
    case 0x04: return emptyReply(CMD_NO_FILES);
    case 0x05: return listReply(0x05, REMOTE_MSL_FOLDER, ".msl");
    case 0x11: return namedFileReply(0x11, REMOTE_TRACE_FOLDER, ".tra", "Trace File Open Error...", kGapTraceUs);
    case 0x12: return namedFileReply(0x12, REMOTE_SCREEN_FOLDER, ".jpg", "JPG File Open Error...", kGapShortUs);
    case 0x15: return namedFileReply(0x15, REMOTE_MSL_FOLDER, ".msl", "MSL File Open Error...", kGapShortUs);
    case 0x21: {
      Reply r = fileReply(0x21, REMOTE_BAND_FILE, "There is no Band List File...");
      if (r.kind == Reply::ERROR) std::printf("There is no Band List File...\n\r");
      return r;
    }
    case 0x23: {
      Reply r = fileReply(0x23, REMOTE_CABLE_FILE, "There is no Cable List File...");
      if (r.kind == Reply::BLOCK) std::printf("cable file size = %d\n\r", int(r.block.size()));
      return r;
    }
    case 0x32:
    case 0x34:
    // Upload frames get no answer, whether they are accepted or refused.
    case 0x39: uploadFrame(); return Reply{};
    case 0x50: return identityReply();
    // The only command that asks for the slow sending of its frames.
    case 0x80: slow = true; return currentDataReply();
    default: return emptyReply(CMD_UNKNOWN);
  }
}

}  // namespace

// Queues work for the main loop and waits until it has run. False means it did not run and will
// not. Not for the main thread itself: it would wait for a pass that it alone can make, until the
// time runs out.
bool remoteOnMain(const std::function<void()>& work) {
  auto job = std::make_shared<MainJob>();
  job->work = work;
  {
    std::lock_guard<std::mutex> lock(_jobsMutex);
    _jobs.push_back(job);
  }
  _jobsQueued.notify_all();
  std::unique_lock<std::mutex> lock(job->mutex);
  for (int waited = 0; !job->finished; waited += kMainSliceMs) {
    // Giving up is possible only before the start, after about 200 slices of 50 ms or when the
    // link stops. Once started, the work is waited for without a limit, because it may still use
    // the caller's locals. The check and the flag share job->mutex with runJob, so both sides see
    // the same outcome.
    if (!job->started && (waited >= kMainWaitMs || linkStopping())) {
      job->abandoned = true;
      return false;
    }
    job->done.wait_for(lock, std::chrono::milliseconds(kMainSliceMs));
  }
  return true;
}

// Called by the main loop: hands the diagnostic setting to the link and runs the queued jobs,
// oldest first, until none is left.
void remotePass() {
  linkSetDiagnosticLogging(vswrGetDiagnosticLogging());
  for (;;) {
    std::shared_ptr<MainJob> job;
    {
      // Held only to take one job out, so receivers can queue more while a job runs.
      std::lock_guard<std::mutex> lock(_jobsMutex);
      if (_jobs.empty()) return;
      job = _jobs.front();
      _jobs.pop_front();
    }
    runJob(*job);
  }
}

// A pause for the main thread that still serves the receivers. The deadline is fixed at the start,
// so jobs do not lengthen the pause, except one still running when it passes. Jobs queued at the
// deadline are run before it returns.
void remoteIdle(std::uint32_t ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(_jobsMutex);
      if (!_jobsQueued.wait_until(lock, until, [] { return !_jobs.empty(); })) return;
    }
    remotePass();
  }
}

void remoteSetBandReload(RemoteBandReload reload) { _bandReload = reload; }

void linkDispatch(int) {
  const stLINKPACKET& in = linkReceived();
  std::printf("Rec CMD = 0x%02x, opt1 = %d, opt2 = %d\n\r", in.command, in.option1, in.option2);
  Reply reply;
  bool slow = false;
  // handle runs on the main thread, since it reads the measurement and settings; the sending stays
  // here, so frame gaps do not hold up the main loop. The lambda fills reply and slow by
  // reference, which holds because remoteOnMain does not return while the work is running. If it
  // never ran, nothing is sent.
  if (!remoteOnMain([&] { reply = handle(slow); })) return;
  send(reply, slow);
}
