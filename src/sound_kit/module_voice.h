// The module voice: a libopenmpt player, its ring of blocks rendered ahead, and the position it publishes.
#pragma once
#include <atomic>
#include <cstdint>

#include "sound_kit/concurrency.h"
#include "sound_kit/format.h"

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

// A module renders a chunk the length of one output block at a time into a
// ring that the mixer plays from: ahead, by the streamer thread, while an
// output plays, or in the mixer's own pull (with no output, or the output
// held: the pull then ends exactly where it asked to, its position told by
// the reckoner below), with the very same samples either way. libopenmpt allocates
// when a song reaches its end; rendered ahead, that never happens in the
// output callback.
enum { MODULE_CHUNK_FRAMES = KIT_OUTPUT_BLOCK_FRAMES, MODULE_RING_CHUNKS = 32, MODULE_HEAD_CHUNKS = 4 };

// Rendered audio and where the module stood after it.
struct ModuleChunk {
  int64_t start;  // the frames in at samples[0]
  int32_t order;
  int32_t pattern;
  int32_t row;
  bool finished;
  float samples[MODULE_CHUNK_FRAMES * 2];
};

// Where a move has put the player.
struct ModuleMove {
  int64_t frames;
  int32_t order;
  int32_t pattern;
  int32_t row;
  bool finished;  // an end of the song lies behind
};

// Who owns which field, and the order of each shared access, is told in
// concurrency.h. The mixer owns the play state and the ring's taking end; whoever renders
// (the mixer in its pull, or the streamer under its lock) owns the player
// and the head. While `setAside` is on and the mixer has left the pull it
// was in, the main thread, holding the streamer too, owns everything: it
// does what would be too heavy for the audio thread (libopenmpt's seek
// allocates).
struct ModuleVoice {
  openmpt_module* player = nullptr;
  // A second player of the same song that makes every move the first makes
  // and, in the mixer's pull, plays exactly the frames mixed into nothing:
  // its position is the one where a pull ends, inside a chunk too. The mixer
  // owns it and its count of frames played, like the play state.
  openmpt_module* reckoner = nullptr;
  int64_t reckonedFrames = 0;
  bool reckonerFinished = false;
  int32_t firstPattern = 0;  // the pattern at order 0
  std::atomic<bool> setAside{false};
  std::atomic<bool> paused{false};  // keeps its place and adds nothing to the mix
  bool playing = false;
  int64_t mixedFrames = 0;
  // The player's: the frames rendered in, and whether the end was reached.
  int64_t renderedFrames = 0;
  bool finished = false;
  // The frames of one pass after the first, from the restart order to the
  // end; 0 until a move has played one through.
  int64_t passFrames = 0;
  // The ring: the renderer counts chunks written, the mixer chunks taken and
  // the frames it has played of the chunk it takes next.
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> taken{0};
  int32_t takenFrames = 0;
  ModuleChunk ring[MODULE_RING_CHUNKS];
  // The first chunks from a move, rendered while the mixer still plays the
  // ring from before it.
  ModuleChunk head[MODULE_HEAD_CHUNKS];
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
// Frees a voice neither the mixer nor the streamer visits.
void vorami_kitFreeModuleVoice(ModuleVoice* voice);
// A move takes three steps. First the player moves: to order 0, row 0,
// time 0; to the time `frames` frames in (past the first pass, where
// playing on from the restart order would be then, finished); or to row 0
// of `order`, the time then reading as
// the time that order is first reached at. Then, for a module rendered
// ahead, the head is rendered from there. Last, the voice plays from the
// move: its ring emptied or holding the head, the move's position
// published. All on the main thread holding the streamer; the last step with
// the voice set aside and the mixer out of every pull that could have seen
// it otherwise, and the first two too unless the module is rendered ahead
// (then the mixer plays only the ring meanwhile).
ModuleMove vorami_kitRewindModule(ModuleVoice* voice);
ModuleMove vorami_kitMoveModuleToFrame(ModuleVoice* voice, int64_t frames);
ModuleMove vorami_kitMoveModuleToOrder(ModuleVoice* voice, int32_t order);
void vorami_kitRenderModuleHead(ModuleVoice* voice);
void vorami_kitPlayModuleFrom(ModuleVoice* voice, const ModuleMove& move, bool withHead);
// The number of entries in the order list.
int32_t vorami_kitModuleOrderCount(const ModuleVoice* voice);
// The position as the mixer last published it. Main thread.
ModulePositionView vorami_kitModulePosition(const ModuleVoice* voice);

// With `lead` on, a module rendered in the pull renders one frame beyond
// what it mixes, so the order, pattern, row and end flag it publishes are
// those of the next frame to be mixed rather than of the last one mixed; the
// frames it publishes stay those mixed. Between pulls.
void vorami_kitLeadModulePositions(bool lead);
// Adds `frames` frames of the module to the interleaved stereo `mix`
// (at most KIT_MIX_MAX_FRAMES) and publishes its position: first what the
// ring holds, then, when `renderer` is the pull, chunks rendered here.
// Audio thread, or the caller that pulls.
void vorami_kitMixModule(ModuleVoice* voice, float* mix, int frames, ModuleRenderer renderer);
// Renders up to `chunks` chunks ahead into the ring; true when there is
// room for more. Streamer thread.
bool vorami_kitRenderModuleAhead(ModuleVoice* voice, int chunks);
// Whether a playing module's ring has played down to half or less: the
// streamer should fill it up. Lock-free, for the mixer right after it
// mixed the module.
bool vorami_kitModuleRunsLow(const ModuleVoice* voice);
