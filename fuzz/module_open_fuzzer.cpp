// Loads each input as a tracker module and, when it loads, plays a couple of
// seconds of it through the mixer with no output device.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "scratch_file.h"
#include "sound_kit/format.h"
#include "sound_kit/mixer.h"
#include "sound_kit/sound_kit.h"

namespace {

constexpr int kPlayFrames = 2 * KIT_MIX_RATE;
int16_t block[KIT_MIX_MAX_FRAMES * 2];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!vorami_kitOpenWithoutOutput()) {
    std::fputs("cannot open the sound kit\n", stderr);
    std::abort();
  }
  std::atexit(FSOUND_Close);  // stops the decoder thread before it is destroyed
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FMUSIC_MODULE* module = FMUSIC_LoadSong(fuzz::writeScratchFile(data, size));
  if (!module) return 0;
  FMUSIC_PlaySong(module);
  for (int mixed = 0; mixed < kPlayFrames; mixed += KIT_MIX_MAX_FRAMES) {
    vorami_kitMixBlock(block, KIT_MIX_MAX_FRAMES);
    // The position a script would read each frame.
    FMUSIC_GetOrder(module);
    FMUSIC_GetPattern(module);
    FMUSIC_GetRow(module);
    FMUSIC_IsFinished(module);
    if (FMUSIC_GetTime(module) != int((mixed + KIT_MIX_MAX_FRAMES) * int64_t(1000) / KIT_MIX_RATE)) {
      std::fputs("module time does not follow the frames mixed\n", stderr);
      std::abort();
    }
  }
  FMUSIC_FreeSong(module);
  return 0;
}
