// WAV player. One owner of the audio device: open, switch and close happen
// under one mutex, and the sound the callback plays (slot and position) is
// changed only under SDL_LockAudio. A new sound replaces a running one; the
// "WAVE_PLAY" waiter closes the device only once no sound is playing, so an
// older wait never closes the device under a newer sound.
#include "services/wave.h"

#include <SDL.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/global.h"
#include "platform/paths.h"

namespace {

const char* const kFiles[] = {"/korvale/default_tick3.wav", "/korvale/default_error1.wav",
                              "/korvale/default_logo1.wav", "/korvale/default_limit.wav"};
// A short buffer: a click must not wait for a long buffer to drain.
constexpr Uint16 kBufferSamples = 512;
constexpr auto kPollPause = std::chrono::milliseconds(5);

struct Slot {
  SDL_AudioSpec spec{};
  Uint8* buffer = nullptr;
  Uint32 length = 0;
};

std::array<Slot, WAVE_SLOTS> _slots;

// Shared with the audio callback, under SDL_LockAudio.
int _current = -1;
Uint32 _position = 0;
std::atomic<bool> _playing{false};

// The device: opened, switched and closed under _device only.
std::mutex _device;
bool _open = false;
SDL_AudioSpec _openSpec{};

// The waiter that closes the device after the last sound. A program that
// ends without waveFree still ends its waiter: the sound stops, the waiter
// sees it and is joined.
struct Waiter {
  std::thread thread;
  ~Waiter() {
    _playing = false;
    if (thread.joinable()) thread.join();
  }
};
std::mutex _waiterMutex;
std::atomic<bool> _waiterRunning{false};

std::atomic<int> _lastPlayed{-1};
std::atomic<unsigned> _plays{0};
Waiter _waiter;  // last: destroyed first

void SDLCALL fillStream(void*, Uint8* stream, int len) {
  if (!_playing || _current < 0 || len <= 0) return;
  const Slot& s = _slots[std::size_t(_current)];
  const Uint32 remaining = s.length - std::min(_position, s.length);
  const Uint32 n = std::min(remaining, Uint32(len));
  if (n > 0) SDL_MixAudio(stream, s.buffer + _position, n, SDL_MIX_MAXVOLUME);
  _position += n;
  if (_position >= s.length) {
    _position = 0;  // a replay starts from the beginning
    _playing = false;
  }
}

bool sameFormat(const SDL_AudioSpec& a, const SDL_AudioSpec& b) {
  return a.freq == b.freq && a.format == b.format && a.channels == b.channels;
}

void closeLocked() {
  if (!_open) return;
  SDL_CloseAudio();
  _open = false;
}

bool openLocked(const Slot& slot) {
  SDL_AudioSpec want = slot.spec;
  want.samples = kBufferSamples;
  want.callback = fillStream;
  want.userdata = nullptr;
  if (SDL_OpenAudio(&want, nullptr) < 0) {
    std::printf("Couldn't open audio: %s\n", SDL_GetError());
    return false;
  }
  _open = true;
  _openSpec = want;
  return true;
}

void stopLocked() {
  SDL_LockAudio();
  _playing = false;
  _position = 0;
  SDL_UnlockAudio();
}

// Closes the device once nothing plays; a newer sound keeps it open.
bool closeWhenQuiet() {
  std::lock_guard<std::mutex> lock(_device);
  if (_playing) return false;
  closeLocked();
  return true;
}

void waitLoop() {
  pthread_setname_np(pthread_self(), "WAVE_PLAY");
  for (;;) {
    std::this_thread::sleep_for(kPollPause);
    std::lock_guard<std::mutex> lock(_device);
    if (_playing) continue;
    closeLocked();
    _waiterRunning = false;
    return;
  }
}

void startWaiter() {
  std::lock_guard<std::mutex> lock(_waiterMutex);
  if (_waiterRunning) return;
  if (_waiter.thread.joinable()) _waiter.thread.join();
  _waiterRunning = true;
  _waiter.thread = std::thread(waitLoop);
}

void joinWaiter() {
  std::lock_guard<std::mutex> lock(_waiterMutex);
  if (_waiter.thread.joinable()) _waiter.thread.join();
}

void freeSlot(Slot& s) {
  if (s.buffer) SDL_FreeWAV(s.buffer);
  s = Slot{};
}

}  // namespace

int waveLoad(int slot, const char* instrumentPath) {
  if (slot < 0 || slot >= WAVE_SLOTS || !instrumentPath) return -1;
  Slot loaded;
  SDL_RWops* file = SDL_RWFromFile(platform::path(instrumentPath).c_str(), "rb");
  if (!file || !SDL_LoadWAV_RW(file, 1, &loaded.spec, &loaded.buffer, &loaded.length)) {
    std::printf("Couldn't load %s: %s\n", instrumentPath, SDL_GetError());
    return -1;
  }
  std::lock_guard<std::mutex> lock(_device);
  if (_current == slot) {
    // The callback must not read a buffer being replaced.
    stopLocked();
    closeLocked();
  }
  freeSlot(_slots[std::size_t(slot)]);
  _slots[std::size_t(slot)] = loaded;
  return 1;
}

int waveInit() {
  for (int slot = 0; slot < int(sizeof kFiles / sizeof kFiles[0]); ++slot)
    if (waveLoad(slot, kFiles[slot]) != 1) return -1;
  return 1;
}

int wavePlay(int slot, int async) {
  if (systemGet()->keySound == 0) return 1;
  if (slot < 0 || slot >= WAVE_SLOTS || !_slots[std::size_t(slot)].buffer) return 1;
  {
    std::lock_guard<std::mutex> lock(_device);
    const Slot& s = _slots[std::size_t(slot)];
    if (_open && !sameFormat(_openSpec, s.spec)) {
      stopLocked();
      closeLocked();
    }
    if (!_open && !openLocked(s)) return -1;
    SDL_LockAudio();
    _current = slot;
    _position = 0;
    _playing = true;
    SDL_UnlockAudio();
    SDL_PauseAudio(0);
    _lastPlayed = slot;
    ++_plays;
  }
  if (async == WAVE_ASYNC) {
    startWaiter();
    return 1;
  }
  while (_playing) std::this_thread::sleep_for(kPollPause);
  closeWhenQuiet();
  return 1;
}

void waveWait() {
  while (_playing) std::this_thread::sleep_for(kPollPause);
  joinWaiter();
  closeWhenQuiet();
}

void waveFree() {
  {
    std::lock_guard<std::mutex> lock(_device);
    if (_open) stopLocked();
  }
  joinWaiter();
  std::lock_guard<std::mutex> lock(_device);
  closeLocked();
  _current = -1;
  for (Slot& s : _slots) freeSlot(s);
}

int waveLastPlayed() { return _lastPlayed; }
unsigned wavePlayCount() { return _plays; }
