#pragma once
// The kit's tracker modules, played by libopenmpt.
#include <atomic>
#include <cstdint>

#include "music/sound_kit/sound_kit.h"

struct openmpt_module;

// Where a module stood after the last block it mixed, written under a
// sequence count and read whole by the main thread.
struct ModulePosition {
  std::atomic<uint32_t> sequence{0};  // odd while being written
  std::atomic<int64_t> frames{0};
  std::atomic<int32_t> order{0};
  std::atomic<int32_t> pattern{0};
  std::atomic<int32_t> row{0};
  std::atomic<bool> finished{false};
};

// The mixer owns the player and the play state, except while `setAside` is
// on and the mixer has left the pull it was in: then the main thread does
// what would be too heavy for the audio thread (libopenmpt's seek allocates).
struct FMUSIC_MODULE {
  openmpt_module* player = nullptr;
  int32_t firstPattern = 0;  // the pattern at order 0
  std::atomic<bool> setAside{false};
  bool playing = false;
  int64_t mixedFrames = 0;
  bool finished = false;
  ModulePosition position;
};

// Adds `frames` frames of the module to the interleaved stereo `mix`
// (at most the mixer's sub-block) and publishes its position. Audio thread.
void vorami_kitMixModule(FMUSIC_MODULE* module, float* mix, int frames);
// Frees every module still loaded; the output is already closed.
void vorami_kitFreeAllModules();
