// The module voice: loading through libopenmpt, mixing and the position it publishes.
#include "sound_kit/module_voice.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "sound_kit/errors.h"
#include "sound_kit/format.h"
#include "sound_kit/regular_file.h"

namespace {

// What the reckoner plays into nothing in the mixer's pull.
float render_buffer[KIT_MIX_MAX_FRAMES * 2];

std::atomic<bool> positions_lead{false};

// Reads the whole file; false when it cannot be opened or read.
bool readWholeFile(const char* name, std::vector<char>& bytes) {
  std::FILE* file = vorami_kitOpenRegularFile(name);
  if (!file) return false;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  bool readAll = !std::ferror(file);
  std::fclose(file);
  return readAll;
}

// Sequentially consistent accesses throughout: a reader that sees any value
// of an unfinished write also sees the sequence count move.
void publishPosition(ModuleVoice* voice, int32_t order, int32_t pattern, int32_t row, bool finished) {
  ModulePosition& position = voice->position;
  uint32_t sequence = position.sequence.load();
  position.sequence.store(sequence + 1);
  position.frames.store(voice->mixedFrames);
  position.order.store(order);
  position.pattern.store(pattern);
  position.row.store(row);
  position.finished.store(finished);
  position.sequence.store(sequence + 2);
}

// Renders the next `frames` frames into `out`. With "continue" at the
// song's end, the read that returns no frames marks the end and the next one
// goes on from the restart position; a module that gives nothing twice in a
// row is silent for the rest.
void render(ModuleVoice* voice, float* out, int frames) {
  int done = 0;
  int emptyReads = 0;
  while (done < frames && emptyReads < 2) {
    size_t got = openmpt_module_read_interleaved_float_stereo(voice->player, KIT_MIX_RATE, size_t(frames - done),
                                                              out + size_t(done) * 2);
    if (got == 0) {
      voice->finished = true;
      ++emptyReads;
      continue;
    }
    emptyReads = 0;
    done += int(got);
  }
  std::fill(out + size_t(done) * 2, out + size_t(frames) * 2, 0.0f);
  voice->renderedFrames += frames;
}

void addInto(float* mix, const float* samples, int frames) {
  for (int i = 0; i < frames * 2; ++i) mix[i] += samples[i];
}

// Plays what the ring holds, up to `frames` frames; returns the frames played.
int playFromRing(ModuleVoice* voice, float* mix, int frames) {
  int done = 0;
  uint32_t taken = voice->taken.load(std::memory_order_relaxed);
  const uint32_t written = voice->written.load(std::memory_order_acquire);
  while (done < frames && taken != written) {
    const ModuleChunk& chunk = voice->ring[taken % MODULE_RING_CHUNKS];
    int count = std::min(frames - done, MODULE_CHUNK_FRAMES - voice->takenFrames);
    addInto(mix + size_t(done) * 2, chunk.samples + size_t(voice->takenFrames) * 2, count);
    done += count;
    voice->takenFrames += count;
    voice->mixedFrames = chunk.start + voice->takenFrames;
    // Read before the chunk is handed back to the renderer.
    publishPosition(voice, chunk.order, chunk.pattern, chunk.row, chunk.finished);
    if (voice->takenFrames == MODULE_CHUNK_FRAMES) {
      voice->takenFrames = 0;
      voice->taken.store(++taken, std::memory_order_release);
    }
  }
  return done;
}

// Renders the chunk that follows what the player has rendered.
void renderChunk(ModuleVoice* voice, ModuleChunk& chunk) {
  chunk.start = voice->renderedFrames;
  render(voice, chunk.samples, MODULE_CHUNK_FRAMES);
  chunk.order = openmpt_module_get_current_order(voice->player);
  chunk.pattern = openmpt_module_get_current_pattern(voice->player);
  chunk.row = openmpt_module_get_current_row(voice->player);
  chunk.finished = voice->finished;
}

// How far before the end of the first pass a move near or beyond it starts
// to play into nothing, in seconds.
constexpr double kPlayedIntoTheEnd = 1.0;

// Seeks a player to the start of the row at or before `seconds` (at most
// the first pass's length) and returns that row's time. libopenmpt lands on
// the start of the row at or after the time asked for: ask a little before.
double seekAtOrBefore(openmpt_module* player, double seconds) {
  double back = 1.0;
  double landed = openmpt_module_set_position_seconds(player, std::max(seconds - back, 0.0));
  while (landed > seconds && back < seconds) {
    back *= 2;
    landed = openmpt_module_set_position_seconds(player, std::max(seconds - back, 0.0));
  }
  return landed;
}

// Plays a player's next `frames` frames into nothing, through the end of a
// pass as often as it comes; returns whether an end was passed. Once the
// length `passFrames` of a pass after the first is known (measured the first
// time one is played through), whole such passes are skipped.
bool playInto(openmpt_module* player, int64_t frames, int64_t& passFrames) {
  std::vector<float> skipped(size_t(KIT_MIX_MAX_FRAMES) * 2);
  bool finished = false;
  int emptyReads = 0;
  int64_t played = 0;
  int64_t passStart = -1;
  while (frames > 0 && emptyReads < 2) {
    size_t got = openmpt_module_read_interleaved_float_stereo(
        player, KIT_MIX_RATE, size_t(std::min<int64_t>(frames, KIT_MIX_MAX_FRAMES)), skipped.data());
    if (got > 0) {
      emptyReads = 0;
      frames -= int64_t(got);
      played += int64_t(got);
      continue;
    }
    // The end of a pass: the next read goes on from the restart order.
    ++emptyReads;
    finished = true;
    if (passStart >= 0 && passFrames == 0) passFrames = played - passStart;
    passStart = played;
    if (passFrames > 0) frames %= passFrames;
  }
  return finished;
}

// Where the players stand now, `frames` frames in, an end of the song
// behind them or not.
ModuleMove movedTo(ModuleVoice* voice, int64_t frames, bool finished) {
  voice->renderedFrames = voice->reckonedFrames = frames;
  voice->finished = voice->reckonerFinished = finished;
  return {frames, openmpt_module_get_current_order(voice->player), openmpt_module_get_current_pattern(voice->player),
          openmpt_module_get_current_row(voice->player), finished};
}

// Plays the reckoner on to the frame the mixer has reached (one further
// while positions lead: libopenmpt moves to a row when it renders the row's
// first frame, so a row that starts right after the mix shows only once that
// frame is in) and publishes where it stands there.
void publishReckonedPosition(ModuleVoice* voice) {
  const int64_t target = voice->mixedFrames + (positions_lead.load(std::memory_order_relaxed) ? 1 : 0);
  int emptyReads = 0;
  for (int64_t behind = target - voice->reckonedFrames; behind > 0 && emptyReads < 2;) {
    size_t got = openmpt_module_read_interleaved_float_stereo(
        voice->reckoner, KIT_MIX_RATE, size_t(std::min<int64_t>(behind, KIT_MIX_MAX_FRAMES)), render_buffer);
    if (got == 0) {
      voice->reckonerFinished = true;
      ++emptyReads;
      continue;
    }
    emptyReads = 0;
    behind -= int64_t(got);
  }
  voice->reckonedFrames = std::max(voice->reckonedFrames, target);
  publishPosition(voice, openmpt_module_get_current_order(voice->reckoner),
                  openmpt_module_get_current_pattern(voice->reckoner), openmpt_module_get_current_row(voice->reckoner),
                  voice->reckonerFinished);
}

}  // namespace

ModuleVoice* vorami_kitLoadModuleVoice(const char* name, int& error) {
  try {
    std::vector<char> bytes;
    if (!readWholeFile(name, bytes)) {
      error = KIT_FILE_UNREADABLE;
      return nullptr;
    }
    using Player = std::unique_ptr<openmpt_module, void (*)(openmpt_module*)>;
    const auto create = [&bytes, &error] {
      const openmpt_module_initial_ctl settings[] = {{"play.at_end", "continue"}, {nullptr, nullptr}};
      int failure = OPENMPT_ERROR_OK;
      Player player(openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                                       openmpt_error_func_ignore, nullptr, &failure, nullptr, settings),
                    openmpt_module_destroy);
      if (!player) error = failure == OPENMPT_ERROR_OUT_OF_MEMORY ? KIT_OUT_OF_MEMORY : KIT_UNKNOWN_FORMAT;
      return player;
    };
    Player player = create();
    if (!player) return nullptr;
    Player reckoner = create();
    if (!reckoner) return nullptr;
    ModuleVoice* voice = new ModuleVoice;
    voice->firstPattern = std::max(0, openmpt_module_get_order_pattern(player.get(), 0));
    voice->player = player.release();
    voice->reckoner = reckoner.release();
    return voice;
  } catch (const std::bad_alloc&) {
    error = KIT_OUT_OF_MEMORY;
    return nullptr;
  }
}

void vorami_kitFreeModuleVoice(ModuleVoice* voice) {
  openmpt_module_destroy(voice->player);
  openmpt_module_destroy(voice->reckoner);
  delete voice;
}

ModuleMove vorami_kitRewindModule(ModuleVoice* voice) {
  for (openmpt_module* player : {voice->player, voice->reckoner}) openmpt_module_set_position_order_row(player, 0, 0);
  movedTo(voice, 0, false);
  return {0, 0, voice->firstPattern, 0, false};
}

ModuleMove vorami_kitMoveModuleToFrame(ModuleVoice* voice, int64_t frames) {
  frames = std::max<int64_t>(frames, 0);
  const double seconds = double(frames) / KIT_MIX_RATE;
  // libopenmpt seeks within the first pass only. Near its end or beyond,
  // the player plays on from the pass's last stretch, through the end and
  // into the passes that go on from the restart order, as playing would:
  // they may differ from the first (a speed the end left in force).
  const double duration = openmpt_module_get_duration_seconds(voice->player);
  const bool nearTheEnd = duration > 0 && seconds > duration - kPlayedIntoTheEnd;
  const double seekTo = nearTheEnd ? std::max(duration - kPlayedIntoTheEnd, 0.0) : seconds;
  // Both players make the very same reads, so they stand in the same state.
  const int64_t knownPass = voice->passFrames;
  bool finished = false;
  for (openmpt_module* player : {voice->player, voice->reckoner}) {
    int64_t passFrames = knownPass;
    finished = playInto(player, frames - std::llround(seekAtOrBefore(player, seekTo) * KIT_MIX_RATE), passFrames);
    voice->passFrames = passFrames;
  }
  return movedTo(voice, frames, finished);
}

ModuleMove vorami_kitMoveModuleToOrder(ModuleVoice* voice, int32_t order) {
  double seconds = openmpt_module_set_position_order_row(voice->player, order, 0);
  openmpt_module_set_position_order_row(voice->reckoner, order, 0);
  return movedTo(voice, std::llround(std::max(seconds, 0.0) * KIT_MIX_RATE), false);
}

void vorami_kitRenderModuleHead(ModuleVoice* voice) {
  for (ModuleChunk& chunk : voice->head) renderChunk(voice, chunk);
}

void vorami_kitPlayModuleFrom(ModuleVoice* voice, const ModuleMove& move, bool withHead) {
  if (withHead) std::copy(std::begin(voice->head), std::end(voice->head), voice->ring);
  voice->written.store(withHead ? MODULE_HEAD_CHUNKS : 0);
  voice->taken.store(0);
  voice->takenFrames = 0;
  voice->mixedFrames = move.frames;
  voice->playing = true;
  publishPosition(voice, move.order, move.pattern, move.row, move.finished);
}

int32_t vorami_kitModuleOrderCount(const ModuleVoice* voice) { return openmpt_module_get_num_orders(voice->player); }

ModulePositionView vorami_kitModulePosition(const ModuleVoice* voice) {
  const ModulePosition& position = voice->position;
  ModulePositionView view;
  for (;;) {
    uint32_t before = position.sequence.load();
    if (before % 2) {
      std::this_thread::yield();
      continue;
    }
    view.frames = position.frames.load();
    view.order = position.order.load();
    view.pattern = position.pattern.load();
    view.row = position.row.load();
    view.finished = position.finished.load();
    if (position.sequence.load() == before) return view;
  }
}

void vorami_kitLeadModulePositions(bool lead) { positions_lead.store(lead, std::memory_order_relaxed); }

void vorami_kitMixModule(ModuleVoice* voice, float* mix, int frames, ModuleRenderer renderer) {
  // The flag first, seq_cst (concurrency.h): while it is on, the main thread
  // may write the rest.
  if (voice->setAside.load() || !voice->playing || voice->paused.load(std::memory_order_relaxed)) return;
  int done = playFromRing(voice, mix, frames);
  if (renderer != ModuleRenderer::Pull) return;
  // In the pull the player renders whole chunks into the ring, as the
  // streamer does for the output, since libopenmpt's samples depend a
  // little on where its reads begin and end (inside a note's volume ramp);
  // the reckoner, playing exactly the frames mixed, says where the pull ends.
  while (done < frames) {
    const uint32_t written = voice->written.load(std::memory_order_relaxed);
    renderChunk(voice, voice->ring[written % MODULE_RING_CHUNKS]);
    voice->written.store(written + 1, std::memory_order_release);
    done += playFromRing(voice, mix + size_t(done) * 2, frames - done);
  }
  publishReckonedPosition(voice);
}

bool vorami_kitRenderModuleAhead(ModuleVoice* voice, int chunks) {
  if (!voice->playing) return false;
  for (int rendered = 0;; ++rendered) {
    const uint32_t written = voice->written.load(std::memory_order_relaxed);
    const bool full = written - voice->taken.load(std::memory_order_acquire) >= MODULE_RING_CHUNKS;
    if (full || rendered == chunks) return !full;
    renderChunk(voice, voice->ring[written % MODULE_RING_CHUNKS]);
    voice->written.store(written + 1, std::memory_order_release);
  }
}

bool vorami_kitModuleRunsLow(const ModuleVoice* voice) {
  if (voice->setAside.load() || !voice->playing) return false;
  const uint32_t queued = voice->written.load(std::memory_order_acquire) - voice->taken.load(std::memory_order_relaxed);
  return queued <= MODULE_RING_CHUNKS / 2;
}
