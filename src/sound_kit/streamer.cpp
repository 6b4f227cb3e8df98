// The streamer: the sounds it visits, one visit of them all, and the wake-up the main thread and the mixer give it.
#include "sound_kit/streamer.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "sound_kit/module_voice.h"
#include "sound_kit/stream_voice.h"
#include "sound_kit/visitor.h"

namespace {

// Chunks decoded for one stream before the next gets its turn.
constexpr int kChunksPerVisit = 4;

std::mutex streamer_lock;
std::vector<StreamVoice*> streamer_streams;  // under streamer_lock
std::vector<ModuleVoice*> streamer_modules;  // under streamer_lock
bool streamer_running = false;               // under streamer_lock
// Stored under streamer_lock; read lock-free by the mixer (concurrency.h).
std::atomic<ModuleRenderer> module_renderer{ModuleRenderer::Pull};

// One visit of every sound, under the lock, which the main thread may take
// between two visits.
Visit visitSounds() {
  std::lock_guard<std::mutex> lock(streamer_lock);
  if (!streamer_running) return Visit::Stopped;
  bool moreToDo = false;
  for (StreamVoice* stream : streamer_streams) moreToDo |= vorami_kitFillStream(stream, kChunksPerVisit);
  if (module_renderer.load(std::memory_order_relaxed) == ModuleRenderer::Streamer)
    for (ModuleVoice* module : streamer_modules) moreToDo |= vorami_kitRenderModuleAhead(module, kChunksPerVisit);
  return moreToDo ? Visit::MoreToDo : Visit::AllFull;
}

// A sound listed is visited from the next pass on; one unlisted is no
// longer visited once the call returns.
template <typename Sound>
void list(std::vector<Sound*>& sounds, Sound* sound) {
  {
    std::lock_guard<std::mutex> lock(streamer_lock);
    sounds.push_back(sound);
  }
  vorami_kitWakeStreamer();
}

template <typename Sound>
void unlist(std::vector<Sound*>& sounds, Sound* sound) {
  std::lock_guard<std::mutex> lock(streamer_lock);
  sounds.erase(std::remove(sounds.begin(), sounds.end(), sound), sounds.end());
}

}  // namespace

bool vorami_kitStartStreamer() {
  {
    std::lock_guard<std::mutex> lock(streamer_lock);
    streamer_running = true;
  }
  if (vorami_kitStartVisitor(visitSounds)) return true;
  std::lock_guard<std::mutex> lock(streamer_lock);
  streamer_running = false;
  return false;
}

void vorami_kitStopStreamer() {
  {
    std::lock_guard<std::mutex> lock(streamer_lock);
    streamer_running = false;
  }
  vorami_kitStopVisitor();
}

void vorami_kitAddToStreamer(StreamVoice* stream) { list(streamer_streams, stream); }
void vorami_kitRemoveFromStreamer(StreamVoice* stream) { unlist(streamer_streams, stream); }
void vorami_kitAddModuleToStreamer(ModuleVoice* module) { list(streamer_modules, module); }
void vorami_kitRemoveModuleFromStreamer(ModuleVoice* module) { unlist(streamer_modules, module); }

void vorami_kitClearStreamer() {
  std::lock_guard<std::mutex> lock(streamer_lock);
  streamer_streams.clear();
  streamer_modules.clear();
}

void vorami_kitSetModuleRenderer(ModuleRenderer renderer) {
  {
    std::lock_guard<std::mutex> lock(streamer_lock);
    module_renderer.store(renderer, std::memory_order_release);
  }
  vorami_kitWakeStreamer();
}

ModuleRenderer vorami_kitModuleRenderer() { return module_renderer.load(std::memory_order_acquire); }

void vorami_kitHoldStreamer() { streamer_lock.lock(); }
void vorami_kitReleaseStreamer() {
  streamer_lock.unlock();
  vorami_kitWakeStreamer();
}

void vorami_kitWakeStreamer() { vorami_kitWakeVisitor(); }

void vorami_kitFillStreams() {
  std::lock_guard<std::mutex> lock(streamer_lock);
  for (StreamVoice* stream : streamer_streams) {
    vorami_kitDropStaleChunks(stream);
    while (vorami_kitFillStream(stream, STREAM_RING_CHUNKS)) vorami_kitDropStaleChunks(stream);
  }
}
