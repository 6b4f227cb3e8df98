// The stream voice: a ring of decoded chunks between the streamer and the mixer, and its play position.
#pragma once
// The streamer decodes ahead into a ring of chunks per stream; the mixer
// plays from the ring, so no decoding or file access happens in the output
// callback.
//
// The main thread asks for a play position with `request`: an epoch that
// counts every move (open, stop, seek, replay), whether to play, and the
// frame the epoch starts at. The streamer tags each chunk with the epoch it
// decoded for, and the mixer drops chunks of older epochs, so a move never
// plays stale audio and needs no lock. The mixer answers in `played` with
// the epoch it plays, whether the end has played, and the next frame.
#include <atomic>
#include <cstdint>

struct StreamDecoder;

// The head of the stream, its first STREAM_HEAD_FRAMES frames, is decoded
// once at open and kept: a play from any frame in it sounds in the very next
// pull, without waiting for the streamer, which decodes only what follows
// the head into the ring.
enum { STREAM_CHUNK_FRAMES = 1024, STREAM_RING_CHUNKS = 32, STREAM_HEAD_FRAMES = 8 * STREAM_CHUNK_FRAMES };

struct StreamChunk {
  uint32_t epoch;
  int32_t frames;
  int64_t start;  // the stream frame of samples[0]
  float samples[STREAM_CHUNK_FRAMES * 2];
};

struct StreamVoice {
  StreamDecoder* decoder = nullptr;  // the streamer's once listed
  int64_t length = 0;                // frames at the mix rate
  int32_t lengthMs = 0;
  std::atomic<uint64_t> request{0};  // written by the main thread only
  std::atomic<uint64_t> played{0};   // written by the mixer only
  std::atomic<bool> paused{false};   // keeps its place and adds nothing to the mix
  // The ring: the streamer counts chunks written, the mixer chunks taken.
  std::atomic<uint32_t> written{0};
  std::atomic<uint32_t> taken{0};
  StreamChunk ring[STREAM_RING_CHUNKS];
  // Read only once opened.
  int64_t headFrames = 0;
  float head[STREAM_HEAD_FRAMES * 2];
  // The epoch of the chunk the streamer wrote last, and the epoch it has
  // decoded to the end for (none at first: epochs have 24 bits).
  std::atomic<uint32_t> filledEpoch{0};
  std::atomic<uint32_t> decodedToEndFor{UINT32_MAX};
  // Owned by the streamer: the epoch and frame it decodes next.
  uint32_t fillEpoch = 0;
  int64_t fillFrame = 0;
  // Owned by the mixer; `mixHeard` once the play position has sounded.
  uint32_t mixEpoch = 0;
  int64_t mixFrame = 0;
  bool mixHeard = false;
};

// Opens the file's decoder and a voice, stopped at frame 0, that owns it.
// Null on failure, with `error` set to the kit's code. Main thread.
StreamVoice* vorami_kitOpenStreamVoice(const char* name, int& error);
// Frees the voice and its decoder once neither the mixer nor the streamer
// visits it.
void vorami_kitCloseStreamVoice(StreamVoice* voice);

// Moves asked for by the main thread; the streamer takes each up on its next
// visit. Play goes on undisturbed when playing and starts again from 0 once
// the end has played; true when it asked for a move.
bool vorami_kitPlayStream(StreamVoice* voice);
// Moves to the first frame whose time reads as `ms`; false, changing
// nothing, unless 0 <= ms < the length.
bool vorami_kitSeekStream(StreamVoice* voice, int ms);
// Stops and rewinds: the next play starts from 0.
void vorami_kitStopStream(StreamVoice* voice);
// True once asked to play until stopped or its end has played. Main thread.
bool vorami_kitStreamIsPlaying(const StreamVoice* voice);
// True once the next pull finds audio for the play position, or when
// waiting could not bring it: not playing, in the head, at the end, or the
// ring full of chunks only the mixer can drop. Main thread.
bool vorami_kitStreamAudioReady(const StreamVoice* voice);
// The milliseconds played, a move counted at once. Main thread.
int vorami_kitStreamTime(const StreamVoice* voice);

// Adds the stream's next `frames` frames to the interleaved stereo `mix` if
// it plays, and publishes where it stands. Audio thread.
void vorami_kitMixStream(StreamVoice* voice, float* mix, int frames);
// Decodes up to `chunks` chunks ahead; true when there is more to decode
// and room for it. Streamer thread (or a test with the streamer's lock held).
bool vorami_kitFillStream(StreamVoice* voice, int chunks);
// Whether the ring has played down to half or less with more left to decode
// for the play position: the streamer should fill it up. Lock-free, for the
// mixer right after it mixed the stream.
bool vorami_kitStreamRunsLow(const StreamVoice* voice);
// Drops the chunks at the head of the ring that no play position will use.
// Takes chunks as the mixer does: only where no pull can run meanwhile.
void vorami_kitDropStaleChunks(StreamVoice* voice);
