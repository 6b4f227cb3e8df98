// The stream voice: its ring filled by the streamer and drained by the mixer, and the moves of its play position.
#include "sound_kit/stream_voice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "sound_kit/errors.h"
#include "sound_kit/format.h"
#include "sound_kit/stream_decoder.h"

namespace {

// `request` and `played` pack an epoch (24 bits), a flag (playing, or the
// end has played) and a frame (39 bits) into one atomic word.
constexpr int kFrameBits = 39;
constexpr uint64_t kFrameMask = (uint64_t(1) << kFrameBits) - 1;
// Streams are at most as long as 32-bit milliseconds can say.
constexpr int64_t kLongestStream = int64_t(INT_MAX) * KIT_MIX_RATE / 1000;
// No real recording comes near this (36 dB above full scale); damaged float
// data does, and its sum would overflow the mix and its spectrum.
constexpr float kLoudestSample = 64.0f;

struct Position {
  uint32_t epoch;
  bool flag;
  int64_t frame;
};

uint64_t pack(uint32_t epoch, bool flag, int64_t frame) {
  return (uint64_t(epoch & 0xFFFFFF) << (kFrameBits + 1)) | (uint64_t(flag) << kFrameBits) |
         (uint64_t(frame) & kFrameMask);
}

Position unpack(uint64_t word) {
  return {uint32_t(word >> (kFrameBits + 1)), ((word >> kFrameBits) & 1) != 0, int64_t(word & kFrameMask)};
}

void ask(StreamVoice* stream, uint32_t epoch, bool playing, int64_t frame) {
  stream->request.store(pack(epoch, playing, frame), std::memory_order_release);
}

// The frame play stands at and whether the end has played, as the main
// thread sees it: a move is seen at once, before the mixer has taken it up.
Position currentPosition(const StreamVoice* stream) {
  Position request = unpack(stream->request.load(std::memory_order_relaxed));
  Position played = unpack(stream->played.load(std::memory_order_acquire));
  if (played.epoch != request.epoch) return {request.epoch, false, request.frame};
  return played;
}

int millisecondsOf(int64_t frames) { return int(frames * 1000 / KIT_MIX_RATE); }

void takeChunk(StreamVoice* stream, uint32_t taken) { stream->taken.store(taken + 1, std::memory_order_release); }

// Epochs count on modulo 2^24; one is older than another when it lies less
// than half the circle behind it. The streamer may already work on a
// move that the mixer has yet to see, so a chunk can also be newer.
bool olderEpoch(uint32_t epoch, uint32_t than) {
  uint32_t behind = (than - epoch) & 0xFFFFFF;
  return behind != 0 && behind < 0x800000;
}

// Decodes the next `frames` frames (at most a chunk's) into `samples`.
// Data that ends early (a truncated or damaged file) is made up with
// silence, so every stream plays exactly its length. A float file may hold
// infinities, NaNs or huge numbers; they would poison the mix.
void decode(StreamDecoder* decoder, float* samples, int frames) {
  int got = vorami_kitDecoderRead(decoder, samples, frames);
  std::fill(samples + got * 2, samples + frames * 2, 0.0f);
  for (float* sample = samples; sample != samples + frames * 2; ++sample)
    *sample = std::isfinite(*sample) ? std::clamp(*sample, -kLoudestSample, kLoudestSample) : 0.0f;
}

// Moves the decoder to `frame`, or to the end of the head if that comes
// later. The head's end is reached by decoding from 0, as at open, so that
// the ring goes on from the head without a seam.
void decodeFrom(StreamVoice* stream, int64_t frame) {
  if (frame >= stream->headFrames) {
    vorami_kitDecoderSeek(stream->decoder, frame);
    stream->fillFrame = frame;
    return;
  }
  vorami_kitDecoderSeek(stream->decoder, 0);
  float skipped[STREAM_CHUNK_FRAMES * 2];
  for (int64_t done = 0; done < stream->headFrames; done += STREAM_CHUNK_FRAMES)
    decode(stream->decoder, skipped, int(std::min<int64_t>(STREAM_CHUNK_FRAMES, stream->headFrames - done)));
  stream->fillFrame = stream->headFrames;
}

// Adds head frames from the play position on; returns how many.
int mixHead(StreamVoice* stream, float* mix, int frames) {
  int count = int(std::min<int64_t>(stream->headFrames - stream->mixFrame, frames));
  const float* source = stream->head + stream->mixFrame * 2;
  for (int i = 0; i < count * 2; ++i) mix[i] += source[i];
  stream->mixFrame += count;
  return count;
}

void dropChunksBefore(StreamVoice* stream, uint32_t epoch) {
  uint32_t taken = stream->taken.load(std::memory_order_relaxed);
  while (taken != stream->written.load(std::memory_order_acquire) &&
         olderEpoch(stream->ring[taken % STREAM_RING_CHUNKS].epoch, epoch))
    takeChunk(stream, taken++);
}

}  // namespace

void vorami_kitMixStream(StreamVoice* stream, float* mix, int frames) {
  // A paused stream takes up no move either: it does so once it plays again.
  if (stream->paused.load(std::memory_order_relaxed)) return;
  Position request = unpack(stream->request.load(std::memory_order_acquire));
  if (request.epoch != stream->mixEpoch) {
    stream->mixEpoch = request.epoch;
    stream->mixFrame = request.frame;
    stream->mixHeard = false;
  }
  dropChunksBefore(stream, stream->mixEpoch);
  int done = 0;
  while (request.flag && stream->mixFrame < stream->length && done < frames) {
    if (stream->mixFrame < stream->headFrames) {
      done += mixHead(stream, mix + done * 2, frames - done);
      continue;
    }
    uint32_t taken = stream->taken.load(std::memory_order_relaxed);
    if (taken == stream->written.load(std::memory_order_acquire)) break;
    const StreamChunk& chunk = stream->ring[taken % STREAM_RING_CHUNKS];
    // Audio for a move this pull has not seen yet waits for the next pull.
    if (chunk.epoch != stream->mixEpoch) break;
    int64_t offset = stream->mixFrame - chunk.start;
    if (offset < 0) break;
    if (offset >= chunk.frames) {
      takeChunk(stream, taken);
      continue;
    }
    int count = int(std::min<int64_t>(chunk.frames - offset, frames - done));
    const float* source = chunk.samples + offset * 2;
    float* target = mix + done * 2;
    for (int i = 0; i < count * 2; ++i) target[i] += source[i];
    done += count;
    stream->mixFrame += count;
    if (offset + count == chunk.frames) takeChunk(stream, taken);
  }
  // A move whose first audio is not decoded yet plays silence, but its time
  // goes on as the mix does: the stream lands where the clock and the other
  // sounds are, and the audio that comes late joins where it belongs. Once
  // it has sounded, a ring that runs dry (an output pulling faster than the
  // decoder) plays silence and the time waits for the audio.
  if (done > 0) stream->mixHeard = true;
  if (request.flag && !stream->mixHeard && done < frames)
    stream->mixFrame = std::min(stream->length, stream->mixFrame + (frames - done));
  bool ended = stream->mixFrame >= stream->length;
  stream->played.store(pack(stream->mixEpoch, ended, stream->mixFrame), std::memory_order_release);
}

bool vorami_kitFillStream(StreamVoice* stream, int chunks) {
  Position request = unpack(stream->request.load(std::memory_order_acquire));
  if (request.epoch != stream->fillEpoch) {
    stream->fillEpoch = request.epoch;
    decodeFrom(stream, request.frame);
  }
  for (int made = 0; stream->fillFrame < stream->length; ++made) {
    uint32_t written = stream->written.load(std::memory_order_relaxed);
    bool full = written - stream->taken.load(std::memory_order_acquire) >= STREAM_RING_CHUNKS;
    if (full) return false;
    if (made == chunks) return true;
    // A move asked for meanwhile is taken up on the next visit.
    if (unpack(stream->request.load(std::memory_order_acquire)).epoch != stream->fillEpoch) return true;
    StreamChunk& chunk = stream->ring[written % STREAM_RING_CHUNKS];
    int want = int(std::min<int64_t>(STREAM_CHUNK_FRAMES, stream->length - stream->fillFrame));
    decode(stream->decoder, chunk.samples, want);
    chunk.epoch = stream->fillEpoch;
    chunk.start = stream->fillFrame;
    chunk.frames = want;
    stream->written.store(written + 1, std::memory_order_release);
    stream->filledEpoch.store(stream->fillEpoch, std::memory_order_release);
    stream->fillFrame += want;
  }
  stream->decodedToEndFor.store(stream->fillEpoch, std::memory_order_release);
  return false;
}

bool vorami_kitStreamRunsLow(const StreamVoice* stream) {
  const uint32_t epoch = unpack(stream->request.load(std::memory_order_acquire)).epoch;
  if (stream->decodedToEndFor.load(std::memory_order_acquire) == epoch) return false;
  const uint32_t queued =
      stream->written.load(std::memory_order_acquire) - stream->taken.load(std::memory_order_relaxed);
  return queued <= STREAM_RING_CHUNKS / 2;
}

void vorami_kitDropStaleChunks(StreamVoice* stream) {
  dropChunksBefore(stream, unpack(stream->request.load(std::memory_order_acquire)).epoch);
}

StreamVoice* vorami_kitOpenStreamVoice(const char* name, int& error) {
  error = KIT_OK;
  std::unique_ptr<StreamDecoder, void (*)(StreamDecoder*)> decoder(vorami_kitOpenDecoder(name, error),
                                                                   vorami_kitCloseDecoder);
  if (!decoder) return nullptr;
  StreamVoice* stream = new (std::nothrow) StreamVoice;
  if (!stream) {
    error = KIT_OUT_OF_MEMORY;
    return nullptr;
  }
  stream->length = std::min(vorami_kitDecoderLength(decoder.get()), kLongestStream);
  stream->lengthMs = millisecondsOf(stream->length);
  // The decoder goes on from the head's end, where the ring starts.
  stream->headFrames = std::min<int64_t>(stream->length, STREAM_HEAD_FRAMES);
  for (int64_t done = 0; done < stream->headFrames; done += STREAM_CHUNK_FRAMES)
    decode(decoder.get(), stream->head + done * 2,
           int(std::min<int64_t>(STREAM_CHUNK_FRAMES, stream->headFrames - done)));
  stream->fillFrame = stream->headFrames;
  stream->decoder = decoder.release();
  return stream;
}

void vorami_kitCloseStreamVoice(StreamVoice* stream) {
  vorami_kitCloseDecoder(stream->decoder);
  delete stream;
}

bool vorami_kitPlayStream(StreamVoice* stream) {
  Position request = unpack(stream->request.load(std::memory_order_relaxed));
  Position now = currentPosition(stream);
  if (now.flag)
    ask(stream, request.epoch + 1, true, 0);  // ended: from the start again
  else if (!request.flag)
    ask(stream, request.epoch, true, request.frame);
  else
    return false;
  return true;
}

bool vorami_kitSeekStream(StreamVoice* stream, int ms) {
  if (ms < 0 || ms >= stream->lengthMs) return false;
  // The first frame whose time reads as `ms`. A stream asked to play plays
  // on from there, also when its end has just played.
  Position request = unpack(stream->request.load(std::memory_order_relaxed));
  int64_t frame = (int64_t(ms) * KIT_MIX_RATE + 999) / 1000;
  ask(stream, request.epoch + 1, request.flag, frame);
  return true;
}

void vorami_kitStopStream(StreamVoice* stream) {
  ask(stream, unpack(stream->request.load(std::memory_order_relaxed)).epoch + 1, false, 0);
}

bool vorami_kitStreamIsPlaying(const StreamVoice* stream) {
  return unpack(stream->request.load(std::memory_order_relaxed)).flag && !currentPosition(stream).flag;
}

bool vorami_kitStreamAudioReady(const StreamVoice* stream) {
  Position request = unpack(stream->request.load(std::memory_order_relaxed));
  if (!request.flag || request.frame < stream->headFrames || request.frame >= stream->length) return true;
  if (stream->filledEpoch.load(std::memory_order_acquire) == request.epoch) return true;
  uint32_t written = stream->written.load(std::memory_order_acquire);
  return written - stream->taken.load(std::memory_order_acquire) >= STREAM_RING_CHUNKS;
}

int vorami_kitStreamTime(const StreamVoice* stream) { return millisecondsOf(currentPosition(stream).frame); }
