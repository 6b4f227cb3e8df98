// The sound kit's pull mode: the caller's clock decides how much is mixed,
// to the sample, and the spectrum follows the last frames mixed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "music_fixtures.h"
#include "raw_fft.h"
#include "reference_player.h"
#include "row_instant_songs.h"
#include "run_vorami.h"
#include "sound_kit/sound_kit.h"

namespace {

using namespace music_fixtures;

// A stream silent for `silentFrames`, then a tone at the frequency of bin 23.
class PullMode : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vorami_kitOpenWithoutOutput());
    ASSERT_TRUE(FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), true));
  }
  void TearDown() override { FSOUND_Close(); }

  FSOUND_STREAM* playLateTone(int silentFrames) {
    Tone tone;
    tone.frames = 44100;
    tone.frequency = binFrequency(23);
    std::string path = folder.file("late.wav");
    EXPECT_TRUE(writeTone(path, tone));
    // Silence first: the tone's samples moved back by `silentFrames`.
    std::vector<uint8_t> bytes = readFile(path);
    bytes.insert(bytes.begin() + 44, size_t(silentFrames) * 4, uint8_t(0));
    uint32_t data = uint32_t(bytes.size() - 44);
    for (int i = 0; i < 4; ++i)
      bytes[40 + size_t(i)] = uint8_t(data >> (8 * i)), bytes[4 + size_t(i)] = uint8_t((data + 36) >> (8 * i));
    EXPECT_TRUE(writeFile(path, bytes));
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_MPEGACCURATE, 0, 0);
    EXPECT_NE(stream, nullptr);
    FSOUND_Stream_Play(FSOUND_FREE, stream);
    return stream;
  }

  std::vector<int16_t> pull(int frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    vorami_kitPull(out.data(), frames);
    return out;
  }

  TempFolder folder;
};

// After 3 × 735 frames the last 1024 hold the tone's first 105 frames; the
// 1024-frame blocks counted from the start would hold none of it yet.
TEST_F(PullMode, SpectrumIsOfTheLastFramesMixed) {
  FSOUND_STREAM* stream = playLateTone(2100);
  for (int i = 0; i < 3; ++i) pull(735);
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 2205 * 1000 / 44100);
  std::vector<float> raw = spectrum();
  EXPECT_EQ(loudestBin(raw), 23);
  EXPECT_GT(raw[23], 0.0f);
}

// Pulls of odd sizes give the very samples of one pull of their sum, and
// positions stand at the last frame mixed.
TEST_F(PullMode, PullsStopAtAnySample) {
  FSOUND_STREAM* stream = playLateTone(100);
  std::vector<int16_t> pieces;
  for (int frames : {1, 734, 1103, 40000, 2}) {
    std::vector<int16_t> piece = pull(frames);
    pieces.insert(pieces.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 41840 * 1000 / 44100);
  FSOUND_Stream_Stop(stream);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  std::vector<int16_t> whole = pull(41840);
  EXPECT_EQ(pieces, whole);
}

// With positions leading, a module sounds exactly as without, and after
// each pull its position is that of the frame the next pull starts with,
// also once it starts again from the top. (What a restart sounds like
// depends on the frames rendered before it, which the lead makes one more:
// libopenmpt lets the voices of the old place die away.)
TEST_F(PullMode, LeadingPositionsAreThoseOfTheNextFrame) {
  const std::vector<uint8_t> bytes = mod_writer::writeMod(rowsEveryThreeFramesAt150());
  ASSERT_TRUE(writeFile(folder.file("song.mod"), bytes));
  // Most pieces end where a row starts: 3528, 5880, then every 2205 frames.
  const std::vector<int> pieces = {1, 3527, 2352, 2205, 1, 2204, 735, 1470, 20000};
  std::vector<int16_t> plain, led;
  for (bool lead : {false, true}) {
    vorami_kitLeadPositions(lead);
    FMUSIC_MODULE* song = FMUSIC_LoadSong(folder.file("song.mod").c_str());
    ASSERT_NE(song, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
      FMUSIC_PlaySong(song);
      ReferencePlayer reference(bytes);
      std::vector<int16_t>& heard = lead ? led : plain;
      int64_t mixed = 0;
      for (int frames : pieces) {
        std::vector<int16_t> piece = pull(frames);
        if (pass == 0) heard.insert(heard.end(), piece.begin(), piece.end());
        mixed += frames;
        const ReferencePlayer::Position expected = reference.at(lead ? mixed : mixed - 1);
        ASSERT_EQ(FMUSIC_GetRow(song), expected.row) << "after " << mixed << (lead ? ", leading" : "");
        ASSERT_EQ(FMUSIC_GetOrder(song), expected.order) << "after " << mixed << (lead ? ", leading" : "");
        ASSERT_EQ(FMUSIC_GetTime(song), mixed * 1000 / 44100);
      }
    }
    FMUSIC_FreeSong(song);
  }
  EXPECT_EQ(led, plain);
}

}  // namespace
