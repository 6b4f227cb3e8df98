// The mixer: lists of sounds swapped without locks, the float mix and the clip to 16 bits.
#include "sound_kit/mixer.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "sound_kit/analyser.h"
#include "sound_kit/format.h"
#include "sound_kit/module_voice.h"
#include "sound_kit/stream_voice.h"
#include "sound_kit/streamer.h"

namespace {

// What one pull visits. A list is never changed once the mixer can see it:
// the main thread publishes a new one and frees the old one only after the
// mixer has left every pull that could have read it.
struct MixList {
  std::vector<ModuleVoice*> modules;
  std::vector<StreamVoice*> streams;
};

std::atomic<MixList*> mix_list{nullptr};
// Odd while a pull runs; the main thread waits on it, the mixer never waits.
// Every access to it and to `mix_list` is seq_cst (concurrency.h).
std::atomic<uint64_t> mix_passes{0};

float mix_buffer[KIT_MIX_MAX_FRAMES * 2];

void publish(MixList* next) {
  MixList* old = mix_list.exchange(next);
  vorami_kitWaitForPull();
  delete old;
}

// Publishes a copy of the current list with `sound` added to or taken out
// of one of its two lists.
template <typename Sound>
void change(std::vector<Sound*> MixList::*sounds, Sound* sound, bool add) {
  MixList* current = mix_list.load();
  MixList next = current ? *current : MixList{};
  std::vector<Sound*>& list = next.*sounds;
  if (add)
    list.push_back(sound);
  else
    list.erase(std::remove(list.begin(), list.end(), sound), list.end());
  publish(new MixList(std::move(next)));
}

// clamp(round(sample * 32768), -32768, 32767), rounding half to even; NaN
// gives -32768. Adding and taking away 1.5 * 2^23 rounds a float of this
// range to a whole number without a call into the C library.
int16_t clipToShort(float sample) {
  float clamped = std::min(32767.0f, std::max(-32768.0f, sample * 32768.0f));
  constexpr float kRounder = 12582912.0f;
  return int16_t((clamped + kRounder) - kRounder);
}

void mixSubBlock(const MixList* list, int16_t* out, int frames) {
  std::fill(mix_buffer, mix_buffer + frames * 2, 0.0f);
  if (list) {
    // Read once per piece: it changes only while no pull runs.
    const ModuleRenderer renderer = vorami_kitModuleRenderer();
    // A ring played down to half wakes the streamer to fill it up again, at
    // whatever pace the output pulls.
    bool runsLow = false;
    for (ModuleVoice* module : list->modules) {
      vorami_kitMixModule(module, mix_buffer, frames, renderer);
      runsLow |= renderer == ModuleRenderer::Streamer && vorami_kitModuleRunsLow(module);
    }
    for (StreamVoice* stream : list->streams) {
      vorami_kitMixStream(stream, mix_buffer, frames);
      runsLow |= vorami_kitStreamRunsLow(stream);
    }
    if (runsLow) vorami_kitWakeStreamer();
  }
  vorami_kitAnalyseMix(mix_buffer, frames);
  for (int i = 0; i < frames * 2; ++i) out[i] = clipToShort(mix_buffer[i]);
}

}  // namespace

void vorami_kitMixBlock(int16_t* out, int frames) {
  mix_passes.fetch_add(1);
  const MixList* list = mix_list.load();
  for (int done = 0; done < frames; done += KIT_MIX_MAX_FRAMES)
    mixSubBlock(list, out + done * 2, std::min<int>(KIT_MIX_MAX_FRAMES, frames - done));
  mix_passes.fetch_add(1);
}

void vorami_kitAddModule(ModuleVoice* module) { change(&MixList::modules, module, true); }
void vorami_kitRemoveModule(ModuleVoice* module) { change(&MixList::modules, module, false); }
void vorami_kitAddStream(StreamVoice* stream) { change(&MixList::streams, stream, true); }
void vorami_kitRemoveStream(StreamVoice* stream) { change(&MixList::streams, stream, false); }

void vorami_kitClearMixer() { delete mix_list.exchange(nullptr); }

void vorami_kitWaitForPull() {
  uint64_t passes = mix_passes.load();
  if (passes % 2)
    while (mix_passes.load() == passes) std::this_thread::yield();
}
