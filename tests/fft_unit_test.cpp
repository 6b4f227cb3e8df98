// The kit's raw spectrum, fed with synthetic mixes the way the mixer feeds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "raw_fft.h"
#include "sound_kit/analyser.h"
#include "sound_kit/sound_kit.h"

namespace {

// Interleaved stereo frames; the signal gives the left and right value of a frame.
std::vector<float> mix(int frames, const std::function<std::pair<float, float>(int)>& signal) {
  std::vector<float> out(2 * frames);
  for (int i = 0; i < frames; ++i) std::tie(out[2 * i], out[2 * i + 1]) = signal(i);
  return out;
}

float sine(double amplitude, double hertz, int frame) {
  return static_cast<float>(amplitude * std::sin(2 * kPi * hertz * frame / 44100.0));
}

// The same sine in both channels.
std::function<std::pair<float, float>(int)> centred(double amplitude, double hertz) {
  return [=](int frame) { return std::pair{sine(amplitude, hertz, frame), sine(amplitude, hertz, frame)}; };
}

class SpectrumUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    vorami_kitResetSpectrum();
    unit = FSOUND_DSP_GetFFTUnit();
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(FSOUND_DSP_SetActive(unit, true));
  }
  void TearDown() override { vorami_kitResetSpectrum(); }

  void feed(const std::vector<float>& stereo) {
    vorami_kitAnalyseMix(stereo.data(), static_cast<int>(stereo.size() / 2));
  }

  FSOUND_DSPUNIT* unit = nullptr;
};

TEST_F(SpectrumUnit, OneKilohertzPeaksAtBinTwentyThree) {
  feed(mix(kBlock, centred(0.5, 1000)));
  std::vector<float> s = spectrum();
  EXPECT_EQ(loudestBin(s), 23);
  EXPECT_GT(s[23], 0.5f);
}

struct LevelCase {
  const char* name;
  std::function<std::pair<float, float>(int)> signal;
  int bin;
  float expected;  // the value of that bin; every other bin stays near 0
};

TEST_F(SpectrumUnit, MeasuresMonoInSixteenBitUnits) {
  // A level of a in both channels, a full 16-bit scale of 32768, scaled by
  // 1/1024 and summed over 1024 samples, gives a * 32768 / 4000 in bin 0;
  // a sine of amplitude a at a bin's own frequency gives half that there.
  const LevelCase cases[] = {
      {"constant offset",
       [](int) {
         return std::pair{0.1f, 0.1f};
       },
       0, 0.8192f},
      {"sine in both channels", centred(0.1, binFrequency(40)), 40, 0.4096f},
      {"sine in the left channel only is averaged",
       [](int i) {
         return std::pair{sine(0.2, binFrequency(40), i), 0.0f};
       },
       40, 0.4096f},
      {"opposite channels cancel",
       [](int i) {
         return std::pair{sine(0.5, 1000, i), -sine(0.5, 1000, i)};
       },
       23, 0.0f},
  };
  for (const LevelCase& c : cases) {
    SCOPED_TRACE(c.name);
    feed(mix(kBlock, c.signal));
    std::vector<float> s = spectrum();
    EXPECT_NEAR(s[c.bin], c.expected, 1e-4);
    for (int k = 0; k < kBins; ++k) {
      if (k == c.bin) continue;
      ASSERT_NEAR(s[k], 0.0f, 1e-4) << "bin " << k;
    }
  }
}

TEST_F(SpectrumUnit, SilenceGivesExactZeros) {
  feed(mix(kBlock, [](int) { return std::pair{0.3f, 0.3f}; }));
  ASSERT_GT(spectrum()[0], 0.0f);
  feed(mix(kBlock, [](int) { return std::pair{0.0f, 0.0f}; }));
  for (float bin : spectrum()) ASSERT_EQ(bin, 0.0f);
}

TEST_F(SpectrumUnit, MeasuresTheMixBeforeClipping) {
  // Twice full scale: clipped, the sine would grow odd harmonics at bins
  // 48 and 80; unclipped it stays one pure, capped bin.
  feed(mix(kBlock, centred(2.0, binFrequency(16))));
  std::vector<float> s = spectrum();
  EXPECT_EQ(s[16], 1.0f);
  EXPECT_NEAR(s[48], 0.0f, 1e-3);
  EXPECT_NEAR(s[80], 0.0f, 1e-3);
  for (float bin : s) ASSERT_LE(bin, 1.0f);
}

TEST_F(SpectrumUnit, AnalysesWholeBlocksWhateverTheCallbackSize) {
  std::vector<float> offset = mix(3 * kBlock, [](int) { return std::pair{0.1f, 0.1f}; });
  const float* frames = offset.data();
  // 1023 frames in uneven pieces: no block is complete yet.
  for (int piece : {1, 100, 333, 589}) {
    vorami_kitAnalyseMix(frames, piece);
    frames += 2 * piece;
  }
  EXPECT_EQ(spectrum()[0], 0.0f);
  // The 1024th frame completes it; a block straddling two calls follows.
  vorami_kitAnalyseMix(frames, 1 + 700);
  EXPECT_NEAR(spectrum()[0], 0.8192f, 1e-4);
  vorami_kitResetSpectrum();
  FSOUND_DSP_SetActive(unit, true);
  vorami_kitAnalyseMix(offset.data(), 700);
  vorami_kitAnalyseMix(offset.data(), 500);
  EXPECT_NEAR(spectrum()[0], 0.8192f, 1e-4);
}

TEST_F(SpectrumUnit, FollowsOnlyWhatIsMixedWhileSwitchedOn) {
  std::vector<float> offset = mix(kBlock, [](int) { return std::pair{0.1f, 0.1f}; });
  ASSERT_TRUE(FSOUND_DSP_SetActive(unit, false));
  feed(offset);
  EXPECT_EQ(spectrum()[0], 0.0f);
  // Frames mixed while off do not count towards the first block once on.
  vorami_kitAnalyseMix(offset.data(), 512);
  FSOUND_DSP_SetActive(unit, true);
  vorami_kitAnalyseMix(offset.data(), kBlock - 1);
  EXPECT_EQ(spectrum()[0], 0.0f);
  vorami_kitAnalyseMix(offset.data(), 1);
  EXPECT_NEAR(spectrum()[0], 0.8192f, 1e-4);
  EXPECT_FALSE(FSOUND_DSP_SetActive(nullptr, true));
}

TEST_F(SpectrumUnit, ReadsTheLatestAnalysisAndKeepsIt) {
  auto level = [](float value) { return mix(kBlock, [value](int) { return std::pair{value, value}; }); };
  // Several analyses between two reads, then reads with none in between.
  for (float value : {0.01f, 0.02f, 0.03f}) feed(level(value));
  EXPECT_NEAR(spectrum()[0], 0.03f * 8.192f, 1e-5);
  EXPECT_NEAR(spectrum()[0], 0.03f * 8.192f, 1e-5);
  feed(level(0.05f));
  EXPECT_NEAR(spectrum()[0], 0.05f * 8.192f, 1e-5);
  feed(level(0.04f));
  feed(level(0.06f));
  EXPECT_NEAR(spectrum()[0], 0.06f * 8.192f, 1e-5);
}

TEST_F(SpectrumUnit, ClosingTheOutputClearsAndSwitchesOff) {
  feed(mix(kBlock, [](int) { return std::pair{0.1f, 0.1f}; }));
  ASSERT_GT(spectrum()[0], 0.0f);
  vorami_kitAnalyseMix(mix(100, [](int) { return std::pair{0.1f, 0.1f}; }).data(), 100);
  vorami_kitResetSpectrum();
  for (float bin : spectrum()) ASSERT_EQ(bin, 0.0f);
  feed(mix(kBlock, [](int) { return std::pair{0.1f, 0.1f}; }));
  EXPECT_EQ(spectrum()[0], 0.0f);
  // Switched on again, the 100 frames from before the close are forgotten.
  EXPECT_EQ(FSOUND_DSP_GetFFTUnit(), unit);
  FSOUND_DSP_SetActive(unit, true);
  vorami_kitAnalyseMix(mix(kBlock - 100, [](int) { return std::pair{0.1f, 0.1f}; }).data(), kBlock - 100);
  EXPECT_EQ(spectrum()[0], 0.0f);
}

TEST_F(SpectrumUnit, ReadsAreNeverTornByTheMixingThread) {
  // An impulse has a flat spectrum, so every analysis is 512 equal values,
  // a different level per block: a read mixing two analyses shows up at once.
  std::atomic<bool> done{false};
  std::thread mixer([&] {
    std::vector<float> block(2 * kBlock, 0.0f);
    for (int n = 0; n < 20000; ++n) {
      block[0] = block[1] = static_cast<float>(1 + n % 97) / 32.0f;
      vorami_kitAnalyseMix(block.data(), kBlock);
    }
    done = true;
  });
  int torn = 0;
  int reads = 0;
  while (!done) {
    float* s = FSOUND_DSP_GetSpectrum();
    auto [low, high] = std::minmax_element(s, s + kBins);
    if (*high - *low > 1e-6f) ++torn;
    ++reads;
  }
  mixer.join();
  EXPECT_EQ(torn, 0) << "of " << reads << " reads";
  EXPECT_NEAR(spectrum()[0], (1 + 19999 % 97) / 4000.0, 1e-6);
}

}  // namespace
