/*
 * Loads tracker modules into libopenmpt players, adds their sound to the mix and reports where
 * each one stands. The main thread loads, starts and frees modules, while the audio thread renders
 * them and publishes a position after each block. Position queries read that published copy and
 * leave the player alone. Starting a module first takes it away from the mixer through `setAside`,
 * and freeing one first removes it from the mixer's list.
 */
#include "music/sound_kit/module.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "music/sound_kit/kit_state.h"
#include "music/sound_kit/mixer.h"

namespace {

// Every module loaded and not yet freed, in load order (main thread).
std::vector<FMUSIC_MODULE*> loaded_modules;
// libopenmpt renders here before the mixer adds it up (audio thread).
float render_buffer[KIT_MIX_MAX_FRAMES * 2];

// A plain copy of one published position, so its fields all belong to the same block.
struct PositionView {
  int64_t frames = 0;
  int32_t order = 0;
  int32_t pattern = 0;
  int32_t row = 0;
  bool finished = false;
};

FMUSIC_MODULE* failWith(int code) {
  vorami_kitSetError(code);
  return nullptr;
}

// Reads the whole file; false when it cannot be opened or read.
bool readWholeFile(const char* name, std::vector<char>& bytes) {
  std::FILE* file = std::fopen(name, "rb");
  if (!file) return false;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  // fread returns 0 both at the end of the file and on an error, so this tells them apart, and
  // must do so before the close. An empty file counts as read.
  bool readAll = !std::ferror(file);
  std::fclose(file);
  return readAll;
}

// Sequentially consistent accesses throughout: a reader that sees any value
// of an unfinished write also sees the sequence count move.
void publishPosition(FMUSIC_MODULE* module, int32_t order, int32_t pattern, int32_t row) {
  // Needs a single writer at a time: the mixer, or the main thread while `setAside` keeps the
  // mixer out. The count goes, say, from 4 to 5 during the write and to 6 after it.
  ModulePosition& position = module->position;
  uint32_t sequence = position.sequence.load();
  position.sequence.store(sequence + 1);
  position.frames.store(module->mixedFrames);
  position.order.store(order);
  position.pattern.store(pattern);
  position.row.store(row);
  position.finished.store(module->finished);
  position.sequence.store(sequence + 2);
}

PositionView readPosition(FMUSIC_MODULE* module) {
  const ModulePosition& position = module->position;
  PositionView view;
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
    // An unchanged count means no write began during the copy; otherwise the loop copies again.
    if (position.sequence.load() == before) return view;
  }
}

// Renders into the mix. With "continue" at the song's end, the read that
// returns no frames marks the end and the next one goes on from the restart
// position; a module that gives nothing twice in a row stays silent.
void renderInto(FMUSIC_MODULE* module, float* mix, int frames) {
  int done = 0;
  int emptyReads = 0;
  while (done < frames && emptyReads < 2) {
    size_t got = openmpt_module_read_interleaved_float_stereo(module->player, KIT_MIX_RATE, size_t(frames - done),
                                                              render_buffer);
    if (got == 0) {
      // Stays set while the song goes on, until the next FMUSIC_PlaySong. If 1024 frames are
      // wanted and the song ends after 600, one read gives 600, the next 0, and the third asks for
      // the remaining 424 from the restart position.
      module->finished = true;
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

void vorami_kitMixModule(FMUSIC_MODULE* module, float* mix, int frames) {
  // The flag first: while it is on, the main thread may write the rest.
  if (module->setAside.load() || !module->playing) return;
  renderInto(module, mix, frames);
  // Counts the whole block even if the module gave fewer frames, so its time runs on through
  // silence.
  module->mixedFrames += frames;
  publishPosition(module, openmpt_module_get_current_order(module->player),
                  openmpt_module_get_current_pattern(module->player), openmpt_module_get_current_row(module->player));
}

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name) {
  if (!vorami_kitIsOpen()) return failWith(FMOD_ERR_UNINITIALIZED);
  if (!name) return failWith(FMOD_ERR_FILE_NOTFOUND);
  try {
    std::vector<char> bytes;
    if (!readWholeFile(name, bytes)) return failWith(FMOD_ERR_FILE_NOTFOUND);
    const openmpt_module_initial_ctl settings[] = {{"play.at_end", "continue"}, {nullptr, nullptr}};
    int error = OPENMPT_ERROR_OK;
    openmpt_module* player = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent,
                                                                nullptr, openmpt_error_func_ignore, nullptr, &error,
                                                                nullptr, settings);
    if (!player) return failWith(error == OPENMPT_ERROR_OUT_OF_MEMORY ? FMOD_ERR_MEMORY : FMOD_ERR_FILE_FORMAT);
    // Destroys the player if a later step throws, since deleting the module would not.
    std::unique_ptr<openmpt_module, void (*)(openmpt_module*)> owned(player, openmpt_module_destroy);
    std::unique_ptr<FMUSIC_MODULE> module(new FMUSIC_MODULE);
    module->firstPattern = std::max(0, openmpt_module_get_order_pattern(player, 0));
    // Makes room first, so that push_back cannot throw once the mixer has the pointer; the module
    // would then be freed while still listed there.
    loaded_modules.reserve(loaded_modules.size() + 1);
    module->player = player;
    vorami_kitAddModule(module.get());
    loaded_modules.push_back(module.get());
    owned.release();
    return module.release();
  } catch (const std::bad_alloc&) {
    return failWith(FMOD_ERR_MEMORY);
  }
}

bool FMUSIC_PlaySong(FMUSIC_MODULE* module) {
  if (!module) {
    vorami_kitSetError(FMOD_ERR_INVALID_PARAM);
    return false;
  }
  // The order matters: flag on, wait out a pull already begun, then touch the player and play
  // state.
  module->setAside = true;
  vorami_kitWaitForPull();
  openmpt_module_set_position_order_row(module->player, 0, 0);
  module->playing = true;
  module->mixedFrames = 0;
  module->finished = false;
  // Queries read the start at once, without waiting for a block to be mixed.
  publishPosition(module, 0, module->firstPattern, 0);
  // Comes last, because the mixer may use the module again from here on.
  module->setAside = false;
  return true;
}

bool FMUSIC_IsFinished(FMUSIC_MODULE* module) { return module && readPosition(module).finished; }

int FMUSIC_GetTime(FMUSIC_MODULE* module) {
  if (!module) return 0;
  // 66150 frames give 1500 ms. The product is 64-bit, and the result stops at INT_MAX.
  return int(std::min<int64_t>(readPosition(module).frames * 1000 / KIT_MIX_RATE, INT_MAX));
}

int FMUSIC_GetOrder(FMUSIC_MODULE* module) { return module ? readPosition(module).order : 0; }
int FMUSIC_GetPattern(FMUSIC_MODULE* module) { return module ? readPosition(module).pattern : 0; }
int FMUSIC_GetRow(FMUSIC_MODULE* module) { return module ? readPosition(module).row : 0; }

bool FMUSIC_FreeSong(FMUSIC_MODULE* module) {
  // Compares pointers only, so one that is not listed is refused without being dereferenced.
  auto listed = std::find(loaded_modules.begin(), loaded_modules.end(), module);
  if (!module || listed == loaded_modules.end()) {
    vorami_kitSetError(FMOD_ERR_INVALID_PARAM);
    return false;
  }
  loaded_modules.erase(listed);
  vorami_kitRemoveModule(module);
  openmpt_module_destroy(module->player);
  delete module;
  return true;
}

// Does not take the modules off the mixer's list; FSOUND_Close clears that beforehand.
void vorami_kitFreeAllModules() {
  for (FMUSIC_MODULE* module : loaded_modules) {
    openmpt_module_destroy(module->player);
    delete module;
  }
  loaded_modules.clear();
}
