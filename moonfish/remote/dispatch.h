// The PC-link command set: linkDispatch on the receiving thread, with the
// work that touches the instrument handed to the main loop.
//
// Threads: linkDispatch runs on a receiver thread under the link's dispatch
// lock; the reply is built on the main thread (remotePass) while the
// receiver waits, and sent by the receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/file.h"
#include "storage/tracefile.h"

constexpr const char* REMOTE_BAND_FILE = "/korvale/save/band_favorite.dat";
constexpr const char* REMOTE_CABLE_FILE = "/korvale/save/dtf_favorite.dat";
constexpr const char* REMOTE_TRACE_FOLDER = "/korvale/save/trace/";
constexpr const char* REMOTE_SCREEN_FOLDER = "/korvale/save/screen/";
constexpr const char* REMOTE_MSL_FOLDER = "/korvale/save/msl/";
// Files and blocks larger than this cannot be transferred.
constexpr std::size_t REMOTE_BUFFER_BYTES = 200000;
constexpr std::size_t REMOTE_FRAME_DATA = 1024;
constexpr std::size_t REMOTE_LIST_ENTRY = 84;
constexpr std::size_t REMOTE_NAME_FIELD = 84;
constexpr std::size_t REMOTE_MSL_NAME_FIELD = 128;
constexpr std::size_t REMOTE_ERROR_BLOCK = 200;
constexpr std::size_t REMOTE_IDENTITY = 40;
constexpr int REMOTE_LIST_MAX = 500;

// Handles the received packet (link.h); handle: where serial and USB replies go.
void linkDispatch(int handle);

// One pass of the main loop: runs the work a receiver handed over.
void remotePass();
// The main loop's idle time between passes: waits up to ms, running the
// work a receiver hands over as soon as it comes, so that a PC's request is
// not left waiting for the next pass.
void remoteIdle(std::uint32_t ms);

// Runs work on the main thread and waits for it; false when it did not run
// (the main loop did not come round in time, or the link is stopping).
bool remoteOnMain(const std::function<void()>& work);

// Reloading the band list after an upload (the band module's loader).
using RemoteBandReload = void (*)(const char* instrumentPath);
void remoteSetBandReload(RemoteBandReload reload);

// The data on screen captured into the transfer slot (4) and built into a
// trace file image; false when nothing is displayed. The capture target's
// own slot is left as it was. Main thread.
bool remoteCaptureCurrent(TraceImage& image);

// The folder's files as the PC lists see them: regular files (no links)
// containing the extension, newest first, at most REMOTE_LIST_MAX.
std::vector<FileEntry> remoteListNewest(const std::string& folder, const char* extension);

// A file name from the PC: the NUL-terminated text of a field of `size`
// bytes, one path component, no leading ".", containing `extension`.
// False for anything else.
bool remoteNameFromField(const std::uint8_t* field, std::size_t size, const char* extension, std::string& name);
