// The kit's raw spectrum of what the real mixer plays, pulled block by block,
// and getSoundFFT in the real program while a stream plays.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "raw_fft.h"
#include "run_vorami.h"
#include "sound_kit/mixer.h"
#include "sound_kit/sound_kit.h"
#include "sound_kit/streamer.h"

namespace {

// Writes a mono 16-bit WAV at 44100 Hz; the signal gives each sample in
// 16-bit units.
void writeWav(const std::string& path, int frames, const std::function<double(int)>& signal) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples(frames);
  for (int i = 0; i < frames; ++i) samples[i] = static_cast<short>(std::lround(signal(i)));
  ASSERT_EQ(sf_write_short(file, samples.data(), frames), frames);
  sf_close(file);
}

std::function<double(int)> sine(double amplitude, double hertz) {
  return [=](int i) { return amplitude * std::sin(2 * kPi * hertz * i / 44100.0); };
}

// The kit open with no device: only the test pulls blocks from the mixer.
class SpectrumOfTheMix : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vorami_kitOpenWithoutOutput());
    ASSERT_TRUE(FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), true));
  }
  void TearDown() override { FSOUND_Close(); }

  FSOUND_STREAM* play(const std::string& name, int frames, const std::function<double(int)>& signal) {
    writeWav(folder.file(name), frames, signal);
    FSOUND_STREAM* stream = FSOUND_Stream_Open(folder.file(name).c_str(), FSOUND_MPEGACCURATE, 0, 0);
    EXPECT_NE(stream, nullptr);
    EXPECT_GE(FSOUND_Stream_Play(FSOUND_FREE, stream), 0);
    return stream;
  }

  // Pulls one block of 1024 frames, as one output callback would.
  std::vector<int16_t> pull() {
    vorami_kitFillStreams();
    std::vector<int16_t> out(2 * kBlock);
    vorami_kitMixBlock(out.data(), kBlock);
    return out;
  }

  TempFolder folder;
};

TEST_F(SpectrumOfTheMix, OneKilohertzStreamPeaksAtBinTwentyThree) {
  play("tone.wav", 44100, sine(16000, 1000));
  for (int block = 0; block < 4; ++block) {
    pull();
    std::vector<float> s = spectrum();
    ASSERT_EQ(loudestBin(s), 23) << "block " << block;
    ASSERT_GT(s[23], 0.5f);
  }
}

TEST_F(SpectrumOfTheMix, ConstantOffsetShowsInBinZero) {
  // 3200 in 16-bit units, scaled by 1/1024 and summed over the block: 3200.
  play("offset.wav", 4 * kBlock, [](int) { return 3200.0; });
  pull();
  std::vector<float> s = spectrum();
  EXPECT_NEAR(s[0], 3200.0f / 4000.0f, 1e-4);
  for (int k = 1; k < kBins; ++k) ASSERT_NEAR(s[k], 0.0f, 1e-4) << "bin " << k;
}

TEST_F(SpectrumOfTheMix, SilenceGivesAllZeros) {
  pull();
  for (float bin : spectrum()) ASSERT_EQ(bin, 0.0f);
  // Once a stream has played out, the mix and its spectrum are silent again.
  play("short.wav", kBlock, sine(16000, 1000));
  pull();
  ASSERT_GT(spectrum()[23], 0.0f);
  pull();
  for (float bin : spectrum()) ASSERT_EQ(bin, 0.0f);
}

TEST_F(SpectrumOfTheMix, MeasuresTwoStreamsAboveFullScaleUnclipped) {
  // Two in-phase sines at 0.75 of full scale sum to 1.5: the output clips,
  // which would add odd harmonics (bins 48 and 80); the spectrum is taken
  // before that and keeps one pure bin.
  play("first.wav", 8 * kBlock, sine(24576, binFrequency(16)));
  play("second.wav", 8 * kBlock, sine(24576, binFrequency(16)));
  std::vector<int16_t> out = pull();
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32767);
  EXPECT_EQ(*std::min_element(out.begin(), out.end()), -32768);
  std::vector<float> s = spectrum();
  EXPECT_EQ(s[16], 1.0f);
  EXPECT_NEAR(s[48], 0.0f, 1e-3);
  EXPECT_NEAR(s[80], 0.0f, 1e-3);
}

TEST(GetSoundFFTInTheProgram, FollowsAPlayingStream) {
  TempFolder folder;
  writeWav(folder.file("tone.wav"), 3 * 44100, sine(16000, 1000));
  // Every frame checks the table; once half a second has played the script
  // reports the count, the range, key 1 and the loudest key, then quits.
  const char* script = R"(
h = loadMusicStream("tone.wav")
playMusicStream(h)
bad = 0
function draw()
  local t = getSoundFFT()
  local n = 0
  for k, v in pairs(t) do
    n = n + 1
    if type(k) ~= "number" or v < 0 or v > 1 then bad = bad + 1 end
  end
  if n ~= 512 or #t ~= 512 or t[1] ~= 0 then bad = bad + 1 end
  if getMusicStreamTime(h) >= 500 then
    local loudest = 1
    for k = 2, 512 do if t[k] > t[loudest] then loudest = k end end
    print(bad, loudest, t[loudest] > 0.9)
    quit()
  end
end
)";
  DemoRun run = runDemo(folder, script);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "0\t24\ttrue\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
