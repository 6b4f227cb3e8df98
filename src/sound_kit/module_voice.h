// The module voice: a tracker module played by libopenmpt, mixed on the audio thread.
#pragma once
#include <atomic>
#include <cstdint>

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
struct ModuleVoice {
  openmpt_module* player = nullptr;
  int32_t firstPattern = 0;  // the pattern at order 0
  std::atomic<bool> setAside{false};
  std::atomic<bool> paused{false};  // keeps its place and adds nothing to the mix
  bool playing = false;
  int64_t mixedFrames = 0;
  bool finished = false;
  ModulePosition position;
};

// A copy of a module's position, taken whole.
struct ModulePositionView {
  int64_t frames = 0;
  int32_t order = 0;
  int32_t pattern = 0;
  int32_t row = 0;
  bool finished = false;
};

// Loads a whole module file, set to go on from the restart position at its
// end. Null on failure, with `error` set to the kit's code:
// KIT_FILE_UNREADABLE, KIT_UNKNOWN_FORMAT or KIT_OUT_OF_MEMORY. Main thread.
ModuleVoice* vorami_kitLoadModuleVoice(const char* name, int& error);
// Frees a voice the mixer no longer visits.
void vorami_kitFreeModuleVoice(ModuleVoice* voice);
// Plays from order 0, row 0, time 0. Main thread, only while the voice is set
// aside and the mixer has left every pull that could have seen it otherwise.
void vorami_kitRewindModule(ModuleVoice* voice);
// Moves play to the time `frames` frames in (past the first pass, that much
// further into the loop), or to row 0 of `order`, returning the frames in
// from the start at which that order is first reached. Main thread, set aside
// as for the rewind.
void vorami_kitMoveModuleToFrame(ModuleVoice* voice, int64_t frames);
int64_t vorami_kitMoveModuleToOrder(ModuleVoice* voice, int32_t order);
// The number of entries in the order list.
int32_t vorami_kitModuleOrderCount(const ModuleVoice* voice);
// The position as the mixer last published it. Main thread.
ModulePositionView vorami_kitModulePosition(const ModuleVoice* voice);

// Adds `frames` frames of the module to the interleaved stereo `mix`
// (at most KIT_MIX_MAX_FRAMES) and publishes its position. Audio thread.
void vorami_kitMixModule(ModuleVoice* voice, float* mix, int frames);
