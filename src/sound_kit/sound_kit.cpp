// The sound kit's face: the open state, the last error and its text, and the lists of modules and streams.
#include "sound_kit/sound_kit.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <new>
#include <thread>
#include <vector>

#include "sound_kit/analyser.h"
#include "sound_kit/device.h"
#include "sound_kit/format.h"
#include "sound_kit/mixer.h"
#include "sound_kit/module_voice.h"
#include "sound_kit/stream_voice.h"
#include "sound_kit/streamer.h"

namespace {

// The texts of the whole numbering the kit's codes come from; the kit
// itself produces those of errors.h, but a caller may hand any code in.
const char* const error_texts[] = {
    "No errors",                                                              // KIT_OK
    "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",  // KIT_ALREADY_OPEN
    "This command failed because FSOUND_Init was not called",                 // KIT_NOT_OPEN
    "Error initializing output device.",                                      // KIT_NO_OUTPUT
    "The output device is already in use and cannot be reused.",
    "Playing the sound failed.",
    "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
    "Error setting cooperative level for hardware.",
    "Error creating hardware sound buffer.",
    "File not found",       // KIT_FILE_UNREADABLE
    "Unknown file format",  // KIT_UNKNOWN_FORMAT
    "Error loading file",
    "Not enough memory ",  // KIT_OUT_OF_MEMORY
    "The version number of this file format is not supported",
    "An invalid parameter was passed to this function",  // KIT_INVALID_ARGUMENT
    "Tried to use an EAX command on a non EAX enabled channel or output.",
    "Failed to allocate a new channel",
    "Recording not supported on this device",
    "Required Mediaplayer codec is not installed",
};

int kit_error = KIT_OK;
bool kit_open = false;
// The output, if the kit opened one, and whether a caller holds it.
enum class KitOutput { None, Playing, Held };
KitOutput kit_output = KitOutput::None;
// Every module loaded and every stream opened and not yet freed, in order.
std::vector<ModuleVoice*> loaded_modules;
std::vector<StreamVoice*> open_streams;

// The one place that decides who renders modules: the streamer while an
// output plays, so that the callback never calls libopenmpt, and the
// mixer's own pull otherwise, so that a pull ends exactly where it asked
// to. Called only where no pull runs: before the output starts, with it
// held, or once it is closed.
void chooseModuleRenderer() {
  vorami_kitSetModuleRenderer(kit_output == KitOutput::Playing ? ModuleRenderer::Streamer : ModuleRenderer::Pull);
}

bool openKit(bool withOutput) {
  if (kit_open) {
    kit_error = KIT_ALREADY_OPEN;
    return false;
  }
  if (withOutput && !vorami_kitOpenDevice()) {
    kit_error = KIT_NO_OUTPUT;
    return false;
  }
  if (!vorami_kitStartStreamer()) {
    vorami_kitCloseDevice();
    kit_error = KIT_NO_OUTPUT;
    return false;
  }
  kit_open = true;
  kit_output = withOutput ? KitOutput::Playing : KitOutput::None;
  vorami_kitLeadModulePositions(false);
  chooseModuleRenderer();
  if (withOutput) vorami_kitStartDevice();
  return true;
}

template <typename Sound>
Sound* failWith(int code) {
  kit_error = code;
  return nullptr;
}

// Lists a sound just made with the streamer, the mixer and `sounds`; when
// memory runs out, undoes what was done and returns false.
template <typename Sound>
bool listSound(std::vector<Sound*>& sounds, Sound* sound, void (*toStreamer)(Sound*), void (*offStreamer)(Sound*),
               void (*toMixer)(Sound*)) {
  try {
    sounds.reserve(sounds.size() + 1);
    toStreamer(sound);
    try {
      toMixer(sound);
    } catch (const std::bad_alloc&) {
      offStreamer(sound);
      throw;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  sounds.push_back(sound);
  return true;
}

bool invalid(const void* sound) {
  if (sound) return false;
  kit_error = KIT_INVALID_ARGUMENT;
  return true;
}

void setAside(ModuleVoice* module) {
  module->setAside = true;
  vorami_kitWaitForPull();
}

// Makes `move` (which moves the player and returns where to) with neither
// the streamer nor the mixer using the module, and plays from there. When
// modules are rendered ahead the mixer only plays the ring, so the old place
// plays on while the player moves and the head is rendered; the module is
// set aside only to change over.
template <typename Move>
void moveModule(ModuleVoice* module, Move move) {
  vorami_kitHoldStreamer();
  const bool ahead = vorami_kitModuleRenderer() == ModuleRenderer::Streamer;
  if (!ahead) setAside(module);
  const ModuleMove moved = move();
  if (ahead) {
    vorami_kitRenderModuleHead(module);
    setAside(module);
  }
  vorami_kitPlayModuleFrom(module, moved, ahead);
  module->setAside = false;
  vorami_kitReleaseStreamer();
}

// Gives the streamer a moment to decode where a stream has moved to, so that
// the next pull already plays it; never longer than about one block.
void awaitStreamAudio(const StreamVoice* stream) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
  while (!vorami_kitStreamAudioReady(stream) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace

bool FSOUND_Init(int, int, unsigned int) { return openKit(true); }

bool vorami_kitOpenWithoutOutput() { return openKit(false); }

// The callback stops before the pull may render and starts again only once
// the streamer renders.
void vorami_kitHoldOutput(bool hold) {
  if (kit_output == KitOutput::None) return;
  if (hold) vorami_kitHoldDevice(true);
  kit_output = hold ? KitOutput::Held : KitOutput::Playing;
  chooseModuleRenderer();
  if (!hold) vorami_kitHoldDevice(false);
}

// With an output the streamer renders ahead from where the player stands,
// which the lead frame would put one frame off.
void vorami_kitLeadPositions(bool lead) { vorami_kitLeadModulePositions(lead && kit_output == KitOutput::None); }

void vorami_kitPull(int16_t* out, int frames) {
  // A piece never takes more than half of a stream's ring, so a ring just
  // filled never runs dry within it.
  constexpr int kPieceFrames = STREAM_RING_CHUNKS * STREAM_CHUNK_FRAMES / 2;
  for (int done = 0; done < frames; done += kPieceFrames) {
    vorami_kitFillStreams();
    vorami_kitMixBlock(out + size_t(done) * 2, std::min(kPieceFrames, frames - done));
  }
  vorami_kitAnalyseLatest();
}

int FSOUND_GetError() { return kit_error; }

const char* vorami_kitErrorText(int code) {
  uint32_t index = static_cast<uint32_t>(code);
  return index < sizeof error_texts / sizeof error_texts[0] ? error_texts[index] : "Unknown error";
}

void FSOUND_Close() {
  if (!kit_open) return;
  vorami_kitCloseDevice();
  vorami_kitStopStreamer();
  vorami_kitClearMixer();
  vorami_kitClearStreamer();
  for (ModuleVoice* module : loaded_modules) vorami_kitFreeModuleVoice(module);
  loaded_modules.clear();
  for (StreamVoice* stream : open_streams) vorami_kitCloseStreamVoice(stream);
  open_streams.clear();
  vorami_kitResetSpectrum();
  kit_open = false;
  kit_output = KitOutput::None;
  chooseModuleRenderer();
}

FSOUND_DSPUNIT* FSOUND_DSP_GetFFTUnit() { return vorami_kitAnalyser(); }

bool FSOUND_DSP_SetActive(FSOUND_DSPUNIT* unit, bool active) {
  if (!unit) return false;
  vorami_kitSetAnalyserActive(unit, active);
  return true;
}

float* FSOUND_DSP_GetSpectrum() { return vorami_kitReadSpectrum(); }

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name) {
  if (!kit_open) return failWith<ModuleVoice>(KIT_NOT_OPEN);
  if (!name) return failWith<ModuleVoice>(KIT_FILE_UNREADABLE);
  int error = KIT_OK;
  ModuleVoice* module = vorami_kitLoadModuleVoice(name, error);
  if (!module) return failWith<ModuleVoice>(error);
  if (!listSound(loaded_modules, module, vorami_kitAddModuleToStreamer, vorami_kitRemoveModuleFromStreamer,
                 vorami_kitAddModule)) {
    vorami_kitFreeModuleVoice(module);
    return failWith<ModuleVoice>(KIT_OUT_OF_MEMORY);
  }
  return module;
}

bool FMUSIC_PlaySong(FMUSIC_MODULE* module) {
  if (invalid(module)) return false;
  moveModule(module, [module] { return vorami_kitRewindModule(module); });
  return true;
}

bool FMUSIC_IsFinished(FMUSIC_MODULE* module) { return module && vorami_kitModulePosition(module).finished; }

int FMUSIC_GetTime(FMUSIC_MODULE* module) {
  if (!module) return 0;
  return int(std::min<int64_t>(vorami_kitModulePosition(module).frames * 1000 / KIT_MIX_RATE, INT_MAX));
}

int FMUSIC_GetOrder(FMUSIC_MODULE* module) { return module ? vorami_kitModulePosition(module).order : 0; }
int FMUSIC_GetPattern(FMUSIC_MODULE* module) { return module ? vorami_kitModulePosition(module).pattern : 0; }
int FMUSIC_GetRow(FMUSIC_MODULE* module) { return module ? vorami_kitModulePosition(module).row : 0; }

bool FMUSIC_FreeSong(FMUSIC_MODULE* module) {
  auto listed = std::find(loaded_modules.begin(), loaded_modules.end(), module);
  if (!module || listed == loaded_modules.end()) {
    kit_error = KIT_INVALID_ARGUMENT;
    return false;
  }
  loaded_modules.erase(listed);
  vorami_kitRemoveModule(module);
  vorami_kitRemoveModuleFromStreamer(module);
  vorami_kitFreeModuleVoice(module);
  return true;
}

bool FMUSIC_IsPlaying(FMUSIC_MODULE* module) { return module && module->playing; }

bool FMUSIC_SetPaused(FMUSIC_MODULE* module, bool paused) {
  if (invalid(module)) return false;
  module->paused.store(paused, std::memory_order_relaxed);
  return true;
}

int FMUSIC_GetNumOrders(FMUSIC_MODULE* module) { return module ? vorami_kitModuleOrderCount(module) : 0; }

bool FMUSIC_SetOrder(FMUSIC_MODULE* module, int order) {
  if (invalid(module)) return false;
  if (order < 0 || order >= vorami_kitModuleOrderCount(module)) {
    kit_error = KIT_INVALID_ARGUMENT;
    return false;
  }
  moveModule(module, [module, order] { return vorami_kitMoveModuleToOrder(module, order); });
  return true;
}

bool vorami_kitSetModuleTime(FMUSIC_MODULE* module, int ms) {
  if (invalid(module)) return false;
  if (ms < 0) {
    kit_error = KIT_INVALID_ARGUMENT;
    return false;
  }
  // The first frame whose time reads as `ms`.
  const int64_t frame = (int64_t(ms) * KIT_MIX_RATE + 999) / 1000;
  moveModule(module, [module, frame] { return vorami_kitMoveModuleToFrame(module, frame); });
  return true;
}

FSOUND_STREAM* FSOUND_Stream_Open(const char* name, unsigned int, int, int) {
  if (!kit_open) return failWith<StreamVoice>(KIT_NOT_OPEN);
  if (!name) return failWith<StreamVoice>(KIT_INVALID_ARGUMENT);
  int error = KIT_OK;
  StreamVoice* stream = vorami_kitOpenStreamVoice(name, error);
  if (!stream) return failWith<StreamVoice>(error);
  if (!listSound(open_streams, stream, vorami_kitAddToStreamer, vorami_kitRemoveFromStreamer, vorami_kitAddStream)) {
    vorami_kitCloseStreamVoice(stream);
    return failWith<StreamVoice>(KIT_OUT_OF_MEMORY);
  }
  return stream;
}

int FSOUND_Stream_Play(int, FSOUND_STREAM* stream) {
  if (invalid(stream)) return -1;
  if (vorami_kitPlayStream(stream)) {
    vorami_kitWakeStreamer();
    awaitStreamAudio(stream);
  }
  return 0;
}

bool FSOUND_Stream_SetTime(FSOUND_STREAM* stream, int ms) {
  if (invalid(stream)) return false;
  if (!vorami_kitSeekStream(stream, ms)) {
    kit_error = KIT_INVALID_ARGUMENT;
    return false;
  }
  vorami_kitWakeStreamer();
  awaitStreamAudio(stream);
  return true;
}

int FSOUND_Stream_GetTime(FSOUND_STREAM* stream) { return stream ? vorami_kitStreamTime(stream) : 0; }

int FSOUND_Stream_GetLengthMs(FSOUND_STREAM* stream) { return stream ? stream->lengthMs : 0; }

bool FSOUND_Stream_Stop(FSOUND_STREAM* stream) {
  if (invalid(stream)) return false;
  vorami_kitStopStream(stream);
  vorami_kitWakeStreamer();
  return true;
}

bool FSOUND_Stream_Close(FSOUND_STREAM* stream) {
  auto listed = std::find(open_streams.begin(), open_streams.end(), stream);
  if (!stream || listed == open_streams.end()) {
    kit_error = KIT_INVALID_ARGUMENT;
    return false;
  }
  open_streams.erase(listed);
  vorami_kitRemoveStream(stream);
  vorami_kitRemoveFromStreamer(stream);
  vorami_kitCloseStreamVoice(stream);
  return true;
}

bool vorami_kitStreamPlays(FSOUND_STREAM* stream) { return stream && vorami_kitStreamIsPlaying(stream); }

bool vorami_kitPauseStream(FSOUND_STREAM* stream, bool paused) {
  if (invalid(stream)) return false;
  stream->paused.store(paused, std::memory_order_relaxed);
  return true;
}

int vorami_kitChangeTogether(void (*change)(void*), void* context) {
  return vorami_kitChangeBeforeNextBlock(change, context);
}
