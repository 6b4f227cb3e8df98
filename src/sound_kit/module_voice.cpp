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

void publishCurrentPosition(ModuleVoice* voice) {
  publishPosition(voice, openmpt_module_get_current_order(voice->player),
                  openmpt_module_get_current_pattern(voice->player), openmpt_module_get_current_row(voice->player),
                  voice->finished);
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

// Where the player stands now, `frames` frames in.
ModuleMove movedTo(ModuleVoice* voice, int64_t frames) {
  voice->renderedFrames = frames;
  voice->finished = false;
  voice->hasLeadFrame = false;
  return {frames, openmpt_module_get_current_order(voice->player), openmpt_module_get_current_pattern(voice->player),
          openmpt_module_get_current_row(voice->player)};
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
  voice->renderedFrames = 0;
  voice->finished = false;
  voice->hasLeadFrame = false;
  return {0, 0, voice->firstPattern, 0};
}

ModuleMove vorami_kitMoveModuleToFrame(ModuleVoice* voice, int64_t frames) {
  frames = std::max<int64_t>(frames, 0);
  double seconds = double(frames) / KIT_MIX_RATE;
  // libopenmpt seeks within the first pass only; a time beyond it falls as
  // far into the song again as it lies past the end.
  double duration = openmpt_module_get_duration_seconds(voice->player);
  if (duration > 0 && seconds >= duration) seconds = std::fmod(seconds, duration);
  // Its seek lands on the start of the row at or after the time asked for:
  // start a little before, and play the rest into nothing.
  double back = 1.0;
  double landed = openmpt_module_set_position_seconds(voice->player, std::max(seconds - back, 0.0));
  while (landed > seconds && back < seconds) {
    back *= 2;
    landed = openmpt_module_set_position_seconds(voice->player, std::max(seconds - back, 0.0));
  }
  std::vector<float> skipped(size_t(KIT_MIX_MAX_FRAMES) * 2);
  for (int64_t left = std::llround((seconds - landed) * KIT_MIX_RATE); left > 0;) {
    size_t got = openmpt_module_read_interleaved_float_stereo(
        voice->player, KIT_MIX_RATE, size_t(std::min<int64_t>(left, KIT_MIX_MAX_FRAMES)), skipped.data());
    if (got == 0) break;
    left -= int64_t(got);
  }
  return movedTo(voice, frames);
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
  publishPosition(voice, move.order, move.pattern, move.row, false);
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

void vorami_kitLeadModulePositions(bool lead) { positions_lead = lead; }

void vorami_kitMixModule(ModuleVoice* voice, float* mix, int frames, bool mayRender) {
  // The flag first: while it is on, the main thread may write the rest.
  if (voice->setAside.load() || !voice->playing || voice->paused.load()) return;
  int done = playFromRing(voice, mix, frames);
  if (done == frames || !mayRender) return;
  // libopenmpt moves to a row when it renders the row's first frame, so a
  // row that starts right after the mix shows only once that frame is in.
  int led = 0;
  if (voice->hasLeadFrame) {
    std::copy(std::begin(voice->leadFrame), std::end(voice->leadFrame), render_buffer);
    led = 1;
  }
  render(voice, render_buffer + size_t(led) * 2, frames - done - led);
  addInto(mix + size_t(done) * 2, render_buffer, frames - done);
  voice->hasLeadFrame = positions_lead.load();
  if (voice->hasLeadFrame) render(voice, voice->leadFrame, 1);
  voice->mixedFrames = voice->renderedFrames - (voice->hasLeadFrame ? 1 : 0);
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

int64_t vorami_kitModuleFramesBeforeRefill(const ModuleVoice* voice, int keepChunks) {
  if (!voice->playing) return INT64_MAX;
  const int queued = int(voice->written.load(std::memory_order_relaxed) - voice->taken.load(std::memory_order_acquire));
  return int64_t(std::max(0, queued - keepChunks)) * MODULE_CHUNK_FRAMES;
}
