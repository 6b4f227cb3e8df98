// The device: SDL's audio output, its callback, the hold for tests and the longest callback seen.
#include "sound_kit/device.h"

#include <SDL.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "sound_kit/format.h"
#include "sound_kit/mixer.h"

namespace {

bool device_open = false;
std::atomic<bool> output_held{false};
// The longest mix a callback has made since the last reset, in microseconds.
std::atomic<int64_t> longest_callback_micros{0};
// Set by the main thread for the next block to note when it began.
std::atomic<bool> mark_next_block{false};
std::atomic<uint32_t> marked_block_ticks{0};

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
    std::memset(bytes, 0, size_t(length));
    return;
  }
  if (mark_next_block.load(std::memory_order_acquire)) {
    marked_block_ticks.store(SDL_GetTicks(), std::memory_order_relaxed);
    mark_next_block.store(false, std::memory_order_release);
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

int vorami_kitChangeBeforeNextBlock(void (*change)(void*), void* context) {
  if (!device_open || output_held.load(std::memory_order_acquire)) {
    change(context);
    return 0;
  }
  SDL_LockAudio();
  change(context);
  mark_next_block.store(true, std::memory_order_release);
  SDL_UnlockAudio();
  // A callback comes every block; the bound only guards against an output
  // that stopped calling.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (mark_next_block.load(std::memory_order_acquire)) {
    if (std::chrono::steady_clock::now() > deadline) {
      bool marked = true;
      if (mark_next_block.compare_exchange_strong(marked, false)) return 0;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return int(SDL_GetTicks() - marked_block_ticks.load(std::memory_order_relaxed));
}

int64_t vorami_kitLongestCallbackMicros() { return longest_callback_micros.load(std::memory_order_relaxed); }
void vorami_kitResetLongestCallback() { longest_callback_micros.store(0, std::memory_order_relaxed); }
