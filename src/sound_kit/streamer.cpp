// The streamer: its thread, the streams it visits and the wake-up after a move.
#include "sound_kit/streamer.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "sound_kit/format.h"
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
constexpr std::chrono::milliseconds kShortestWait(5);

std::mutex streamer_lock;
std::condition_variable streamer_signal;
std::vector<StreamVoice*> streamer_streams;  // under streamer_lock
bool streamer_running = false;               // under streamer_lock
std::atomic<bool> streamer_woken{false};
std::thread streamer_thread;

void decodeAhead() {
  // Named so that a look at the process shows whose thread it is.
  pthread_setname_np(pthread_self(), "vorami-streamer");
  std::unique_lock<std::mutex> lock(streamer_lock);
  while (streamer_running) {
    bool moreToDo = false;
    for (StreamVoice* stream : streamer_streams) moreToDo |= vorami_kitFillStream(stream, kChunksPerVisit);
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
    const auto woken = [] { return streamer_woken.load() || !streamer_running; };
    if (frames == INT64_MAX)
      streamer_signal.wait(lock, woken);
    else
      streamer_signal.wait_for(lock,
                               std::max<std::chrono::microseconds>(
                                   kShortestWait, std::chrono::microseconds(frames * 1000000 / KIT_MIX_RATE)),
                               woken);
    streamer_woken = false;
  }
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
  streamer_signal.notify_all();
  if (streamer_thread.joinable()) streamer_thread.join();
}

void vorami_kitAddToStreamer(StreamVoice* stream) {
  {
    std::lock_guard<std::mutex> lock(streamer_lock);
    streamer_streams.push_back(stream);
  }
  vorami_kitWakeStreamer();
}

void vorami_kitRemoveFromStreamer(StreamVoice* stream) {
  std::lock_guard<std::mutex> lock(streamer_lock);
  streamer_streams.erase(std::remove(streamer_streams.begin(), streamer_streams.end(), stream), streamer_streams.end());
}

void vorami_kitClearStreamer() {
  std::lock_guard<std::mutex> lock(streamer_lock);
  streamer_streams.clear();
}

void vorami_kitWakeStreamer() {
  streamer_woken = true;
  streamer_signal.notify_one();
}

void vorami_kitFillStreams() {
  std::lock_guard<std::mutex> lock(streamer_lock);
  for (StreamVoice* stream : streamer_streams) {
    vorami_kitDropStaleChunks(stream);
    while (vorami_kitFillStream(stream, STREAM_RING_CHUNKS)) vorami_kitDropStaleChunks(stream);
  }
}
