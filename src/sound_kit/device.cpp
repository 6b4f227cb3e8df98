// The device: SDL's audio output, its callback, the hold for tests and the longest callback seen.
#include "sound_kit/device.h"

#include <SDL.h>
#include <time.h>

#include <atomic>

#include "sound_kit/format.h"
#include "sound_kit/mixer.h"

namespace {

bool device_open = false;
std::atomic<bool> output_held{false};
// The longest mix a callback has made since the last reset, in microseconds.
std::atomic<int64_t> longest_callback_micros{0};

void noteCallbackLength(int64_t micros) {
  int64_t longest = longest_callback_micros.load(std::memory_order_relaxed);
  while (micros > longest &&
         !longest_callback_micros.compare_exchange_weak(longest, micros, std::memory_order_relaxed)) {}
}

// The processor time the calling thread has used, in microseconds. A
// callback's cost by it is its own: a busy machine that keeps the thread
// waiting for a processor does not lengthen it.
int64_t threadProcessorMicros() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void playBlock(void*, Uint8* bytes, int length) {
  if (output_held.load(std::memory_order_acquire)) {
    SDL_memset(bytes, 0, size_t(length));
    return;
  }
  const int64_t start = threadProcessorMicros();
  vorami_kitMixBlock(reinterpret_cast<int16_t*>(bytes), length / 4);
  noteCallbackLength(threadProcessorMicros() - start);
}

}  // namespace

bool vorami_kitOpenDevice() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = KIT_MIX_RATE;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = KIT_OUTPUT_BLOCK_FRAMES;
  wanted.callback = playBlock;
  // With no `obtained` format given, SDL converts to whatever the device takes.
  if (SDL_OpenAudio(&wanted, nullptr) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  device_open = true;
  return true;
}

void vorami_kitStartDevice() {
  output_held = false;
  SDL_PauseAudio(0);
}

void vorami_kitCloseDevice() {
  if (!device_open) return;
  SDL_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_open = false;
}

void vorami_kitHoldDevice(bool hold) {
  output_held.store(hold, std::memory_order_release);
  // The callback runs under SDL's audio lock: once we hold it, a callback
  // that began before the flag changed has finished.
  if (device_open) {
    SDL_LockAudio();
    SDL_UnlockAudio();
  }
}

int64_t vorami_kitLongestCallbackMicros() { return longest_callback_micros.load(std::memory_order_relaxed); }
void vorami_kitResetLongestCallback() { longest_callback_micros.store(0, std::memory_order_relaxed); }
