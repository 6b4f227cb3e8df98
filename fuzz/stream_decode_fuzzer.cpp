// Opens each input as an audio stream and, when it opens, plays it to the
// end (or a bound), seeks to a few points and plays on from each, with no
// output device: streams are decoded ahead before every pull.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "scratch_file.h"
#include "sound_kit/format.h"
#include "sound_kit/mixer.h"
#include "sound_kit/sound_kit.h"
#include "sound_kit/streamer.h"

namespace {

constexpr int kLongestPlayFrames = 8 * KIT_MIX_RATE;
constexpr int kBlocksAfterSeek = 3;
int16_t block[KIT_MIX_MAX_FRAMES * 2];

void fail(const char* what) {
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::abort();
}

void pullBlock(FSOUND_STREAM* stream, int length) {
  vorami_kitFillStreams();
  vorami_kitMixBlock(block, KIT_MIX_MAX_FRAMES);
  int time = FSOUND_Stream_GetTime(stream);
  if (time < 0 || time > length) fail("stream time outside its length");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!vorami_kitOpenWithoutOutput()) fail("cannot open the sound kit");
  std::atexit(FSOUND_Close);  // stops the decoder thread before it is destroyed
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FSOUND_STREAM* stream = FSOUND_Stream_Open(fuzz::writeScratchFile(data, size), FSOUND_MPEGACCURATE, 0, 0);
  if (!stream) return 0;
  const int length = FSOUND_Stream_GetLengthMs(stream);
  if (length < 0) fail("negative stream length");
  FSOUND_Stream_Play(0, stream);
  for (int pulled = 0; pulled < kLongestPlayFrames && FSOUND_Stream_GetTime(stream) < length;
       pulled += KIT_MIX_MAX_FRAMES)
    pullBlock(stream, length);
  for (int ms : {length / 2, length - 1, 0, length}) {
    FSOUND_Stream_SetTime(stream, ms);
    for (int i = 0; i < kBlocksAfterSeek; ++i) pullBlock(stream, length);
  }
  FSOUND_Stream_Stop(stream);
  pullBlock(stream, length);
  FSOUND_Stream_Close(stream);
  return 0;
}
