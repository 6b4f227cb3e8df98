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

// libopenmpt renders here before the mixer adds it up (audio thread).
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
void publishPosition(ModuleVoice* voice, int32_t order, int32_t pattern, int32_t row) {
  ModulePosition& position = voice->position;
  uint32_t sequence = position.sequence.load();
  position.sequence.store(sequence + 1);
  position.frames.store(voice->mixedFrames);
  position.order.store(order);
  position.pattern.store(pattern);
  position.row.store(row);
  position.finished.store(voice->finished);
  position.sequence.store(sequence + 2);
}

// Renders into the mix. With "continue" at the song's end, the read that
// returns no frames marks the end and the next one goes on from the restart
// position; a module that gives nothing twice in a row stays silent.
void renderInto(ModuleVoice* voice, float* mix, int frames) {
  int done = 0;
  int emptyReads = 0;
  while (done < frames && emptyReads < 2) {
    size_t got =
        openmpt_module_read_interleaved_float_stereo(voice->player, KIT_MIX_RATE, size_t(frames - done), render_buffer);
    if (got == 0) {
      voice->finished = true;
      ++emptyReads;
      continue;
    }
    emptyReads = 0;
    float* target = mix + done * 2;
    for (size_t i = 0; i < got * 2; ++i) target[i] += render_buffer[i];
    done += int(got);
  }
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

void vorami_kitRewindModule(ModuleVoice* voice) {
  openmpt_module_set_position_order_row(voice->player, 0, 0);
  voice->playing = true;
  voice->mixedFrames = 0;
  voice->finished = false;
  publishPosition(voice, 0, voice->firstPattern, 0);
}

namespace {

void publishCurrentPosition(ModuleVoice* voice) {
  publishPosition(voice, openmpt_module_get_current_order(voice->player),
                  openmpt_module_get_current_pattern(voice->player), openmpt_module_get_current_row(voice->player));
}

}  // namespace

void vorami_kitMoveModuleToFrame(ModuleVoice* voice, int64_t frames) {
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
  voice->mixedFrames = frames;
  voice->finished = false;
  publishCurrentPosition(voice);
}

int64_t vorami_kitMoveModuleToOrder(ModuleVoice* voice, int32_t order) {
  double seconds = openmpt_module_set_position_order_row(voice->player, order, 0);
  voice->mixedFrames = std::llround(std::max(seconds, 0.0) * KIT_MIX_RATE);
  voice->finished = false;
  publishCurrentPosition(voice);
  return voice->mixedFrames;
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

void vorami_kitMixModule(ModuleVoice* voice, float* mix, int frames) {
  // The flag first: while it is on, the main thread may write the rest.
  if (voice->setAside.load() || !voice->playing || voice->paused.load()) return;
  renderInto(voice, mix, frames);
  voice->mixedFrames += frames;
  publishCurrentPosition(voice);
}
