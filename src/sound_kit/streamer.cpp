// The streamer: its thread, the streams it visits and the wake-up after a move.
#include "sound_kit/streamer.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "sound_kit/format.h"
#include "sound_kit/module_voice.h"
#include "sound_kit/stream_voice.h"

namespace {

// Chunks decoded for one stream before the next gets its turn.
constexpr int kChunksPerVisit = 4;
// A ring is filled up again once the mixer has played it down to half, so
// the thread wakes a few times a second rather than for every chunk; a move
// or a new stream wakes it at once, and with nothing playing it sleeps until
// then. A ring that only holds audio for an earlier move is looked at again
// after the shortest wait, until the mixer has dropped that audio.
constexpr int kRefillBelowChunks = STREAM_RING_CHUNKS / 2;
constexpr int kRefillModuleBelowChunks = MODULE_RING_CHUNKS / 2;
constexpr std::chrono::milliseconds kShortestWait(5);

std::mutex streamer_lock;
std::vector<StreamVoice*> streamer_streams;  // under streamer_lock
std::vector<ModuleVoice*> streamer_modules;  // under streamer_lock
bool modules_ahead = false;                  // under streamer_lock
bool streamer_running = false;               // under streamer_lock
std::thread streamer_thread;

// The wake-up has a lock of its own, held only to set, test or clear the
// flag: a waker never waits for a pass to finish, and a wake-up that comes
// while the thread decodes or works out its sleep is still there when it
// goes to sleep.
std::mutex wake_lock;
std::condition_variable wake_signal;
bool streamer_woken = false;  // under wake_lock

// Sleeps until woken, or until the mixer has played the given frames;
// INT64_MAX frames wait for the wake-up alone.
void sleepUntilWoken(int64_t frames) {
  std::unique_lock<std::mutex> lock(wake_lock);
  const auto woken = [] { return streamer_woken; };
  if (frames == INT64_MAX)
    wake_signal.wait(lock, woken);
  else
    wake_signal.wait_for(
        lock,
        std::max<std::chrono::microseconds>(kShortestWait, std::chrono::microseconds(frames * 1000000 / KIT_MIX_RATE)),
        woken);
  streamer_woken = false;
}

void decodeAhead() {
  // Named so that a look at the process shows whose thread it is.
  pthread_setname_np(pthread_self(), "vorami-streamer");
  std::unique_lock<std::mutex> lock(streamer_lock);
  while (streamer_running) {
    bool moreToDo = false;
    for (StreamVoice* stream : streamer_streams) moreToDo |= vorami_kitFillStream(stream, kChunksPerVisit);
    if (modules_ahead)
      for (ModuleVoice* module : streamer_modules) moreToDo |= vorami_kitRenderModuleAhead(module, kChunksPerVisit);
    if (moreToDo) {
      // Lets the main thread in between passes.
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
      continue;
    }
    int64_t frames = INT64_MAX;
    for (const StreamVoice* stream : streamer_streams)
      frames = std::min(frames, vorami_kitFramesBeforeRefill(stream, kRefillBelowChunks));
    if (modules_ahead)
      for (const ModuleVoice* module : streamer_modules)
        frames = std::min(frames, vorami_kitModuleFramesBeforeRefill(module, kRefillModuleBelowChunks));
    lock.unlock();
    sleepUntilWoken(frames);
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
  modules_ahead = false;
}

void vorami_kitRenderModulesAhead(bool ahead) {
  {
    std::lock_guard<std::mutex> lock(streamer_lock);
    modules_ahead = ahead;
  }
  vorami_kitWakeStreamer();
}

void vorami_kitHoldStreamer() { streamer_lock.lock(); }
void vorami_kitReleaseStreamer() {
  streamer_lock.unlock();
  vorami_kitWakeStreamer();
}

void vorami_kitWakeStreamer() {
  {
    std::lock_guard<std::mutex> lock(wake_lock);
    streamer_woken = true;
  }
  wake_signal.notify_one();
}

void vorami_kitFillStreams() {
  std::lock_guard<std::mutex> lock(streamer_lock);
  for (StreamVoice* stream : streamer_streams) {
    vorami_kitDropStaleChunks(stream);
    while (vorami_kitFillStream(stream, STREAM_RING_CHUNKS)) vorami_kitDropStaleChunks(stream);
  }
}
