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

// A module rendered in the mixer's pull renders here before the mixer adds
// it up.
float render_buffer[KIT_MIX_MAX_FRAMES * 2];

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

void publishCurrentPosition(ModuleVoice* voice) {
  publishPosition(voice, openmpt_module_get_current_order(voice->player),
                  openmpt_module_get_current_pattern(voice->player), openmpt_module_get_current_row(voice->player),
                  voice->finished);
}

// Renders the next `frames` frames into `out`. With "continue" at the
// song's end, the read that returns no frames marks the end and the next one
// goes on from the restart position; a module that gives nothing twice in a
// row is silent for the rest. libopenmpt's samples depend a little on where
// its reads begin and end (at the end of the song, inside a note's volume
// ramp), so no read crosses the end of a chunk counted from the last move:
// a render in the pull reads as the chunks rendered ahead for the output do.
void render(ModuleVoice* voice, float* out, int frames) {
  int done = 0;
  int emptyReads = 0;
  while (done < frames && emptyReads < 2) {
    const int64_t intoChunk = (voice->renderedFrames + done - voice->movedAt) % MODULE_CHUNK_FRAMES;
    const int count = std::min<int>(frames - done, int(MODULE_CHUNK_FRAMES - intoChunk));
    size_t got = openmpt_module_read_interleaved_float_stereo(voice->player, KIT_MIX_RATE, size_t(count),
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

// Seeks the player to the start of the row at or before `seconds` (at most
// the first pass's length) and returns that row's time. libopenmpt lands on
// the start of the row at or after the time asked for: ask a little before.
double seekAtOrBefore(ModuleVoice* voice, double seconds) {
  double back = 1.0;
  double landed = openmpt_module_set_position_seconds(voice->player, std::max(seconds - back, 0.0));
  while (landed > seconds && back < seconds) {
    back *= 2;
    landed = openmpt_module_set_position_seconds(voice->player, std::max(seconds - back, 0.0));
  }
  return landed;
}

// Plays the next `frames` frames into nothing, through the end of a pass as
// often as it comes; returns whether an end was passed. Once the length of
// a pass after the first is known (measured the first time one is played
// through), whole such passes are skipped rather than played.
bool playInto(ModuleVoice* voice, int64_t frames) {
  std::vector<float> skipped(size_t(KIT_MIX_MAX_FRAMES) * 2);
  bool finished = false;
  int emptyReads = 0;
  int64_t played = 0;
  int64_t passStart = -1;
  while (frames > 0 && emptyReads < 2) {
    size_t got = openmpt_module_read_interleaved_float_stereo(
        voice->player, KIT_MIX_RATE, size_t(std::min<int64_t>(frames, KIT_MIX_MAX_FRAMES)), skipped.data());
    if (got > 0) {
      emptyReads = 0;
      frames -= int64_t(got);
      played += int64_t(got);
      continue;
    }
    // The end of a pass: the next read goes on from the restart order.
    ++emptyReads;
    finished = true;
    if (passStart >= 0 && voice->passFrames == 0) voice->passFrames = played - passStart;
    passStart = played;
    if (voice->passFrames > 0) frames %= voice->passFrames;
  }
  return finished;
}

// Where the player stands now, `frames` frames in.
ModuleMove movedTo(ModuleVoice* voice, int64_t frames) {
  voice->renderedFrames = voice->movedAt = frames;
  voice->finished = false;
  return {frames, openmpt_module_get_current_order(voice->player), openmpt_module_get_current_pattern(voice->player),
          openmpt_module_get_current_row(voice->player), false};
}

}  // namespace

ModuleVoice* vorami_kitLoadModuleVoice(const char* name, int& error) {
  try {
    std::vector<char> bytes;
    if (!readWholeFile(name, bytes)) {
      error = KIT_FILE_UNREADABLE;
      return nullptr;
    }
    const openmpt_module_initial_ctl settings[] = {{"play.at_end", "continue"}, {nullptr, nullptr}};
    int failure = OPENMPT_ERROR_OK;
    openmpt_module* player =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, &failure, nullptr, settings);
    if (!player) {
      error = failure == OPENMPT_ERROR_OUT_OF_MEMORY ? KIT_OUT_OF_MEMORY : KIT_UNKNOWN_FORMAT;
      return nullptr;
    }
    std::unique_ptr<openmpt_module, void (*)(openmpt_module*)> owned(player, openmpt_module_destroy);
    ModuleVoice* voice = new ModuleVoice;
    voice->firstPattern = std::max(0, openmpt_module_get_order_pattern(player, 0));
    voice->player = owned.release();
    return voice;
  } catch (const std::bad_alloc&) {
    error = KIT_OUT_OF_MEMORY;
    return nullptr;
  }
}

void vorami_kitFreeModuleVoice(ModuleVoice* voice) {
  openmpt_module_destroy(voice->player);
  delete voice;
}

ModuleMove vorami_kitRewindModule(ModuleVoice* voice) {
  openmpt_module_set_position_order_row(voice->player, 0, 0);
  voice->renderedFrames = voice->movedAt = 0;
  voice->finished = false;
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
  double landed = seekAtOrBefore(voice, nearTheEnd ? std::max(duration - kPlayedIntoTheEnd, 0.0) : seconds);
  const bool finished = playInto(voice, frames - std::llround(landed * KIT_MIX_RATE));
  ModuleMove move = movedTo(voice, frames);
  voice->finished = move.finished = finished;
  return move;
}

ModuleMove vorami_kitMoveModuleToOrder(ModuleVoice* voice, int32_t order) {
  double seconds = openmpt_module_set_position_order_row(voice->player, order, 0);
  return movedTo(voice, std::llround(std::max(seconds, 0.0) * KIT_MIX_RATE));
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

void vorami_kitMixModule(ModuleVoice* voice, float* mix, int frames, bool mayRender) {
  // The flag first: while it is on, the main thread may write the rest.
  if (voice->setAside.load() || !voice->playing || voice->paused.load()) return;
  int done = playFromRing(voice, mix, frames);
  if (done == frames || !mayRender) return;
  render(voice, render_buffer, frames - done);
  addInto(mix + size_t(done) * 2, render_buffer, frames - done);
  voice->mixedFrames = voice->renderedFrames;
  publishCurrentPosition(voice);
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
