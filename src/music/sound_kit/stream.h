#pragma once
// The kit's audio streams. The decoder thread decodes ahead into a ring of
// chunks per stream; the mixer plays from the ring, so no decoding or file
// access happens in the output callback.
//
// The main thread asks for a play position with `request`: an epoch that
// counts every move (open, stop, seek, replay), whether to play, and the
// frame the epoch starts at. The decoder tags each chunk with the epoch it
// decoded for, and the mixer drops chunks of older epochs, so a move never
// plays stale audio and needs no lock. The mixer answers in `played` with
// the epoch it plays, whether the end has played, and the next frame.
#include <atomic>
#include <cstdint>

#include "music/sound_kit/sound_kit.h"

struct StreamDecoder;

enum { STREAM_CHUNK_FRAMES = 1024, STREAM_RING_CHUNKS = 32 };

struct StreamChunk {
  uint32_t epoch;
  int32_t frames;
  int64_t start;  // the stream frame of samples[0]
  float samples[STREAM_CHUNK_FRAMES * 2];
};

struct FSOUND_STREAM {
  StreamDecoder* decoder = nullptr;  // the decoder thread's once listed
  int64_t length = 0;                // frames at the mix rate
  int32_t lengthMs = 0;
  std::atomic<uint64_t> request{0};  // written by the main thread only
  std::atomic<uint64_t> played{0};   // written by the mixer only
  // The ring: the decoder thread counts chunks written, the mixer chunks taken.
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> taken{0};
  StreamChunk ring[STREAM_RING_CHUNKS];
  // Owned by the decoder thread: the epoch and frame it decodes next.
  uint32_t fillEpoch = 0;
  int64_t fillFrame = 0;
  // Owned by the mixer.
  uint32_t mixEpoch = 0;
  int64_t mixFrame = 0;
};

// Adds the stream's next `frames` frames to the interleaved stereo `mix` if
// it plays, and publishes where it stands. Audio thread.
void vorami_kitMixStream(FSOUND_STREAM* stream, float* mix, int frames);
// Decodes up to `chunks` chunks ahead; true when there is more to decode
// and room for it. Decoder thread (or a test with the decoder lock held).
bool vorami_kitFillStream(FSOUND_STREAM* stream, int chunks);
// Drops the chunks at the head of the ring that no play position will use.
// Takes chunks as the mixer does: only where no pull can run meanwhile.
void vorami_kitDropStaleChunks(FSOUND_STREAM* stream);
// Frees every stream still open; the output and decoder thread are stopped.
void vorami_kitCloseAllStreams();
