// The kit's start and end, its last error, and the output: SDL's audio at
// 44100 Hz, stereo, 16-bit, in blocks of 1024 frames, fed by the mixer.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "music/sound_kit/kit_state.h"
#include "music/sound_kit/mixer.h"
#include "music/sound_kit/module.h"
#include "music/sound_kit/sound_kit.h"
#include "music/sound_kit/fft_unit.h"
#include "music/sound_kit/stream.h"
#include "music/sound_kit/streamer.h"

namespace {

enum { kOutputBlockFrames = 1024 };

int kit_error = FMOD_ERR_NONE;
bool kit_open = false;
bool kit_has_output = false;
std::atomic<bool> output_held{false};
// The longest mix a callback has made since the last reset, in microseconds.
std::atomic<int64_t> longest_callback_micros{0};

void noteCallbackLength(int64_t micros) {
  int64_t longest = longest_callback_micros.load(std::memory_order_relaxed);
  while (micros > longest &&
         !longest_callback_micros.compare_exchange_weak(longest, micros, std::memory_order_relaxed)) {
  }
}

void playBlock(void*, Uint8* bytes, int length) {
  if (output_held.load(std::memory_order_acquire)) {
    SDL_memset(bytes, 0, size_t(length));
    return;
  }
  auto start = std::chrono::steady_clock::now();
  vorami_kitMixBlock(reinterpret_cast<int16_t*>(bytes), length / 4);
  auto took = std::chrono::steady_clock::now() - start;
  noteCallbackLength(std::chrono::duration_cast<std::chrono::microseconds>(took).count());
}

bool openOutput() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = KIT_MIX_RATE;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 2;
  wanted.samples = kOutputBlockFrames;
  wanted.callback = playBlock;
  // With no `obtained` format given, SDL converts to whatever the device takes.
  if (SDL_OpenAudio(&wanted, nullptr) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  return true;
}

bool openKit(bool withOutput) {
  if (kit_open) {
    kit_error = FMOD_ERR_BUSY;
    return false;
  }
  if (withOutput && !openOutput()) {
    kit_error = FMOD_ERR_INIT;
    return false;
  }
  if (!vorami_kitStartStreamer()) {
    if (withOutput) {
      SDL_CloseAudio();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    kit_error = FMOD_ERR_INIT;
    return false;
  }
  kit_open = true;
  kit_has_output = withOutput;
  output_held = false;
  if (withOutput) SDL_PauseAudio(0);
  return true;
}

}  // namespace

void vorami_kitSetError(int code) { kit_error = code; }
bool vorami_kitIsOpen() { return kit_open; }

bool FSOUND_Init(int, int, unsigned int) { return openKit(true); }

bool vorami_kitOpenWithoutOutput() { return openKit(false); }

int FSOUND_GetError() { return kit_error; }

int64_t vorami_kitLongestCallbackMicros() { return longest_callback_micros.load(std::memory_order_relaxed); }
void vorami_kitResetLongestCallback() { longest_callback_micros.store(0, std::memory_order_relaxed); }

void vorami_kitHoldOutput(bool hold) {
  output_held.store(hold, std::memory_order_release);
  // The callback runs under SDL's audio lock: once we hold it, a callback
  // that began before the flag changed has finished.
  if (kit_has_output) {
    SDL_LockAudio();
    SDL_UnlockAudio();
  }
}

void FSOUND_Close() {
  if (!kit_open) return;
  if (kit_has_output) {
    SDL_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  vorami_kitStopStreamer();
  vorami_kitClearMixer();
  vorami_kitClearStreamer();
  vorami_kitFreeAllModules();
  vorami_kitCloseAllStreams();
  vorami_kitResetSpectrum();
  kit_open = false;
  kit_has_output = false;
}
