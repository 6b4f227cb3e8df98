// The streamer: its thread, the sounds it visits and the wake-up the main thread and the mixer give it.
#include "sound_kit/streamer.h"

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "sound_kit/module_voice.h"
#include "sound_kit/stream_voice.h"

namespace {

// Chunks decoded for one stream before the next gets its turn.
constexpr int kChunksPerVisit = 4;

std::mutex streamer_lock;
std::vector<StreamVoice*> streamer_streams;  // under streamer_lock
std::vector<ModuleVoice*> streamer_modules;  // under streamer_lock
bool streamer_running = false;               // under streamer_lock
std::thread streamer_thread;
// Stored under streamer_lock; read lock-free by the mixer (concurrency.h).
std::atomic<ModuleRenderer> module_renderer{ModuleRenderer::Pull};

// The wake-up: a semaphore, which a waker posts without a lock (the mixer
// does so once a ring has played down to half), and which keeps a wake-up
// that comes while the thread decodes until it next waits. With every ring
// full the thread sleeps until then, however fast or slow the output pulls.
// Never destroyed: an output callback may still run while the process exits.
struct WakeSignal {
  sem_t posted;
  WakeSignal() { sem_init(&posted, 0, 0); }
} wake_signal;

// Sleeps until woken; wake-ups that came meanwhile count as this one.
void sleepUntilWoken() {
  while (sem_wait(&wake_signal.posted) != 0 && errno == EINTR) {}
  while (sem_trywait(&wake_signal.posted) == 0) {}
}

void decodeAhead() {
  // Named so that a look at the process shows whose thread it is.
  pthread_setname_np(pthread_self(), "vorami-streamer");
  std::unique_lock<std::mutex> lock(streamer_lock);
  while (streamer_running) {
    bool moreToDo = false;
    for (StreamVoice* stream : streamer_streams) moreToDo |= vorami_kitFillStream(stream, kChunksPerVisit);
    if (module_renderer.load(std::memory_order_relaxed) == ModuleRenderer::Streamer)
      for (ModuleVoice* module : streamer_modules) moreToDo |= vorami_kitRenderModuleAhead(module, kChunksPerVisit);
    if (moreToDo) {
      // Lets the main thread in between passes.
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
      continue;
    }
    lock.unlock();
    sleepUntilWoken();
    lock.lock();
  }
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
  std::lock_guard<std::mutex> lock(streamer_lock);
  streamer_running = true;
  try {
    streamer_thread = std::thread(decodeAhead);
  } catch (const std::system_error&) {
    streamer_running = false;
  }
  return streamer_running;
}

void vorami_kitStopStreamer() {
  {
    std::lock_guard<std::mutex> lock(streamer_lock);
    streamer_running = false;
  }
  vorami_kitWakeStreamer();
  if (streamer_thread.joinable()) streamer_thread.join();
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

void vorami_kitWakeStreamer() { sem_post(&wake_signal.posted); }

void vorami_kitFillStreams() {
  std::lock_guard<std::mutex> lock(streamer_lock);
  for (StreamVoice* stream : streamer_streams) {
    vorami_kitDropStaleChunks(stream);
    while (vorami_kitFillStream(stream, STREAM_RING_CHUNKS)) vorami_kitDropStaleChunks(stream);
  }
}
