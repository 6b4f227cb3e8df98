// The sound kit with no device: blocks pulled from the mixer one by one, so
// every position and sample can be checked against the frames mixed.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "music_fixtures.h"
#include "run_vorami.h"
#include "sound_kit/device.h"
#include "sound_kit/mixer.h"
#include "sound_kit/module_voice.h"
#include "sound_kit/sound_kit.h"
#include "sound_kit/streamer.h"

namespace {

using namespace music_fixtures;

// Pulls `frames` frames in blocks of `block`, decoding streams ahead first.
std::vector<int16_t> pull(int64_t frames, int block = 1024) {
  std::vector<int16_t> out(size_t(frames) * 2);
  for (int64_t done = 0; done < frames; done += block) {
    int count = int(std::min<int64_t>(block, frames - done));
    vorami_kitFillStreams();
    vorami_kitMixBlock(out.data() + done * 2, count);
  }
  return out;
}

std::vector<int16_t> slice(const std::vector<int16_t>& samples, int64_t fromFrame, int64_t frames) {
  return std::vector<int16_t>(samples.begin() + fromFrame * 2, samples.begin() + (fromFrame + frames) * 2);
}

bool writeShorts(const std::string& path, const std::vector<int16_t>& stereo) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  sf_count_t frames = sf_count_t(stereo.size() / 2);
  bool ok = sf_writef_short(file, stereo.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

// A float WAV holding `value` in every sample, above full scale if asked.
bool writeLevel(const std::string& path, float value, int64_t frames) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<float> samples(size_t(frames) * 2, value);
  bool ok = sf_writef_float(file, samples.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

// Stereo samples that visit the whole 16-bit range, both ends included.
std::vector<int16_t> rampSamples(int64_t frames) {
  std::vector<int16_t> samples(size_t(frames) * 2);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(int64_t(i * 7919 % 65536) - 32768);
  samples[0] = 32767;
  samples[1] = -32768;
  return samples;
}

int msOf(int64_t frames) { return int(frames * 1000 / 44100); }

// A thread that pulls blocks without pause, standing in for the output
// callback, until the object goes.
class BusyMixer {
 public:
  BusyMixer()
      : thread_([this] {
          std::vector<int16_t> block(512);
          while (running_) {
            vorami_kitMixBlock(block.data(), 256);
            ++pulls_;
          }
        }) {}
  ~BusyMixer() {
    running_ = false;
    thread_.join();
  }
  int pulls() const { return pulls_; }

 private:
  std::atomic<bool> running_{true};
  std::atomic<int> pulls_{0};
  std::thread thread_;
};

class MusicKit : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vorami_kitOpenWithoutOutput()); }
  void TearDown() override { FSOUND_Close(); }

  FMUSIC_MODULE* loadSong() {
    std::string path = folder.file("test.mod");
    EXPECT_TRUE(writeFile(path, testSongBytes()));
    return FMUSIC_LoadSong(path.c_str());
  }

  FSOUND_STREAM* openStream(const std::string& name) {
    return FSOUND_Stream_Open(folder.file(name).c_str(), FSOUND_MPEGACCURATE, 0, 0);
  }

  FSOUND_STREAM* openRamp(int64_t frames, std::vector<int16_t>& samples) {
    samples = rampSamples(frames);
    EXPECT_TRUE(writeShorts(folder.file("ramp.wav"), samples));
    return openStream("ramp.wav");
  }

  TempFolder folder;
};

struct RowStart {
  int64_t frame;
  int order;
  int row;
};

// Every row of the first pass and of the pass after the wrap, in play order.
std::vector<RowStart> songRowStarts() {
  std::vector<RowStart> starts;
  for (bool afterWrap : {false, true})
    for (int order = afterWrap ? kRestart : 0; order < int(kOrders.size()); ++order)
      for (int row = 0; row < kRowsPerOrder[size_t(order)]; ++row)
        starts.push_back({rowStartFrame(order, row, afterWrap), order, row});
  return starts;
}

TEST_F(MusicKit, ModulePositionsAreThoseOfTheLastMixedFrame) {
  FMUSIC_MODULE* song = loadSong();
  ASSERT_NE(song, nullptr);
  ASSERT_TRUE(FMUSIC_PlaySong(song));
  const std::vector<RowStart> starts = songRowStarts();
  // Every row starts on a multiple of 147 frames, so blocks of 147 frames
  // end exactly on row changes.
  const int block = 147;
  size_t playing = 0;
  for (int64_t mixed = block; mixed < starts.back().frame + 10 * block; mixed += block) {
    pull(block, block);
    while (playing + 1 < starts.size() && starts[playing + 1].frame <= mixed - 1) ++playing;
    const RowStart& expected = starts[playing];
    ASSERT_EQ(FMUSIC_GetOrder(song), expected.order) << "after " << mixed << " frames";
    ASSERT_EQ(FMUSIC_GetRow(song), expected.row) << "after " << mixed << " frames";
    ASSERT_EQ(FMUSIC_GetPattern(song), kOrders[size_t(expected.order)]) << "after " << mixed << " frames";
    ASSERT_EQ(FMUSIC_GetTime(song), msOf(mixed)) << "after " << mixed << " frames";
    // Finished from the block that ran past the last order, for good.
    ASSERT_EQ(FMUSIC_IsFinished(song), mixed - block >= wrapFrame()) << "after " << mixed << " frames";
  }
}

TEST_F(MusicKit, PlaySongStartsAgainFromTheTop) {
  FMUSIC_MODULE* song = loadSong();
  ASSERT_NE(song, nullptr);
  FMUSIC_PlaySong(song);
  const std::vector<int16_t> firstPlay = pull(30000);
  pull(wrapFrame() + 20000 - 30000);
  ASSERT_TRUE(FMUSIC_IsFinished(song));

  // Seen at once, before the mixer has run again.
  FMUSIC_PlaySong(song);
  EXPECT_EQ(FMUSIC_GetTime(song), 0);
  EXPECT_EQ(FMUSIC_GetOrder(song), 0);
  EXPECT_EQ(FMUSIC_GetRow(song), 0);
  EXPECT_EQ(FMUSIC_GetPattern(song), kOrders[0]);
  EXPECT_FALSE(FMUSIC_IsFinished(song));

  // The same audio as the first time: speed, tempo and voices start afresh.
  EXPECT_EQ(pull(30000), firstPlay);
  EXPECT_EQ(FMUSIC_GetTime(song), msOf(30000));

  // Also while playing, before the wrap.
  FMUSIC_PlaySong(song);
  EXPECT_EQ(FMUSIC_GetTime(song), 0);
  EXPECT_EQ(pull(30000), firstPlay);
}

TEST_F(MusicKit, ModuleThatNeverPlayedIsSilentAtTheStart) {
  FMUSIC_MODULE* song = loadSong();
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(pull(5000), std::vector<int16_t>(10000, 0));
  EXPECT_EQ(FMUSIC_GetTime(song), 0);
  EXPECT_EQ(FMUSIC_GetOrder(song), 0);
  EXPECT_EQ(FMUSIC_GetPattern(song), 0);
  EXPECT_EQ(FMUSIC_GetRow(song), 0);
  EXPECT_FALSE(FMUSIC_IsFinished(song));

  // A module freed while playing is gone from the mix at once.
  FMUSIC_PlaySong(song);
  std::vector<int16_t> playing = pull(5000);
  EXPECT_NE(playing, std::vector<int16_t>(10000, 0));
  EXPECT_TRUE(FMUSIC_FreeSong(song));
  EXPECT_EQ(pull(5000), std::vector<int16_t>(10000, 0));
  EXPECT_FALSE(FMUSIC_FreeSong(song));
}

struct StreamFormat {
  const char* name;
  int format;
  int rate;
  int channels;
  bool lossy;
};

// The peak of the middle half as libsndfile decodes the file, in 16-bit units.
int referencePeak(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return -1;
  std::vector<float> samples(size_t(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  float peak = 0;
  for (size_t i = samples.size() / 4; i < samples.size() * 3 / 4; ++i) peak = std::max(peak, std::fabs(samples[i]));
  return int(std::lround(peak * 32768));
}

// A one-second 1 kHz tone at half scale in every format, some at other
// rates: each lasts exactly 1000 ms at the mix rate, sounds at its level
// and keeps its pitch.
TEST_F(MusicKit, StreamsOfEveryFormatPlayTheirExactLength) {
  const StreamFormat formats[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, false},
      {"tone.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2, false},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2, true},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2, true},
      {"tone32k.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 32000, 1, true},
      {"tone22k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1, false},
      {"tone48k.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2, true},
  };
  for (const StreamFormat& format : formats) {
    SCOPED_TRACE(format.name);
    Tone tone;
    tone.format = format.format;
    tone.rate = format.rate;
    tone.channels = format.channels;
    tone.frames = format.rate;
    ASSERT_TRUE(writeTone(folder.file(format.name), tone));
    FSOUND_STREAM* stream = openStream(format.name);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(FSOUND_Stream_GetLengthMs(stream), 1000);

    pull(4096);  // not playing yet
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), 0);
    FSOUND_Stream_Play(FSOUND_FREE, stream);
    std::vector<int16_t> played;
    for (int64_t mixed = 1024; mixed <= 50 * 1024; mixed += 1024) {
      std::vector<int16_t> block = pull(1024);
      played.insert(played.end(), block.begin(), block.end());
      ASSERT_EQ(FSOUND_Stream_GetTime(stream), msOf(std::min<int64_t>(mixed, 44100))) << mixed;
    }
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), FSOUND_Stream_GetLengthMs(stream));

    // Level and pitch in the middle: peaks at half scale, 1000 cycles a second.
    std::vector<int16_t> middle = slice(played, 11025, 22050);
    int peak = 0;
    int crossings = 0;
    for (size_t i = 0; i < middle.size(); i += 2) {
      peak = std::max(peak, std::abs(int(middle[i])));
      if (i >= 2 && (middle[i - 2] < 0) != (middle[i] < 0)) ++crossings;
      ASSERT_EQ(middle[i], middle[i + 1]) << "both sides alike";
    }
    // Lossy coders and other rates change the level a little.
    EXPECT_NEAR(peak, referencePeak(folder.file(format.name)), format.lossy || format.rate != 44100 ? 330 : 1);
    EXPECT_NEAR(crossings, 1000, 2);
    // Silence once the end has played.
    EXPECT_EQ(slice(played, 44100, 50 * 1024 - 44100), std::vector<int16_t>((50 * 1024 - 44100) * 2, 0));
    FSOUND_Stream_Close(stream);
  }
}

// Unity gain from file to output: every 16-bit sample comes out unchanged,
// full scale included.
TEST_F(MusicKit, StreamSamplesReachTheOutputUnchanged) {
  std::vector<int16_t> samples;
  FSOUND_STREAM* stream = openRamp(3000, samples);
  ASSERT_NE(stream, nullptr);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  std::vector<int16_t> out = pull(4000, 333);
  EXPECT_EQ(slice(out, 0, 3000), samples);
  EXPECT_EQ(slice(out, 3000, 1000), std::vector<int16_t>(2000, 0));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), FSOUND_Stream_GetLengthMs(stream));
}

TEST_F(MusicKit, StreamSeeksOnlyInsideItsLengthAndReadsTheNewTimeAtOnce) {
  std::vector<int16_t> samples;
  FSOUND_STREAM* stream = openRamp(88200, samples);
  ASSERT_NE(stream, nullptr);
  ASSERT_EQ(FSOUND_Stream_GetLengthMs(stream), 2000);
  for (int refused : {-1, 2000, 2001, INT32_MIN}) {
    EXPECT_FALSE(FSOUND_Stream_SetTime(stream, refused)) << refused;
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), 0) << refused;
  }

  // Before playing: the position moves, play starts there.
  EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 500));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 500);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  EXPECT_EQ(pull(1024), slice(samples, 22050, 1024));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), msOf(22050 + 1024));

  // While playing: no audio of the old position comes after the move.
  EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 1999));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 1999);
  int64_t frame = (1999 * 44100 + 999) / 1000;
  std::vector<int16_t> tail = pull(2048);
  EXPECT_EQ(slice(tail, 0, 88200 - frame), slice(samples, frame, 88200 - frame));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 2000);

  // At 0 too.
  EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 0));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 0);
}

// A move whose audio is not decoded yet when the mixer comes plays silence
// meanwhile, its time going on with the mix, and the audio that comes late
// plays where the stream then stands: it loses no time against the clock.
TEST_F(MusicKit, StreamWhoseAudioIsLateKeepsTime) {
  std::vector<int16_t> samples;
  FSOUND_STREAM* stream = openRamp(88200, samples);
  ASSERT_NE(stream, nullptr);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  pull(1024);
  vorami_kitHoldStreamer();
  EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 1000));  // beyond the head
  std::vector<int16_t> late(2048 * 2);
  vorami_kitMixBlock(late.data(), 1024);
  vorami_kitMixBlock(late.data() + 2048, 1024);
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), msOf(44100 + 2048));
  vorami_kitReleaseStreamer();
  EXPECT_EQ(late, std::vector<int16_t>(4096, 0));
  EXPECT_EQ(pull(1024), slice(samples, 44100 + 2048, 1024));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), msOf(44100 + 3072));
}

TEST_F(MusicKit, PausedSoundsKeepTheirPlaceAndMixNothing) {
  FMUSIC_MODULE* song = loadSong();
  std::vector<int16_t> samples;
  FSOUND_STREAM* stream = openRamp(88200, samples);
  ASSERT_NE(song, nullptr);
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(FMUSIC_IsPlaying(song));
  EXPECT_FALSE(vorami_kitStreamPlays(stream));
  FMUSIC_PlaySong(song);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  pull(4096);
  EXPECT_TRUE(FMUSIC_IsPlaying(song));
  EXPECT_TRUE(vorami_kitStreamPlays(stream));

  FMUSIC_SetPaused(song, true);
  vorami_kitPauseStream(stream, true);
  EXPECT_EQ(pull(4096), std::vector<int16_t>(8192, 0));
  EXPECT_EQ(FMUSIC_GetTime(song), msOf(4096));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), msOf(4096));
  // Paused is still playing: the sound goes on where it was.
  EXPECT_TRUE(FMUSIC_IsPlaying(song));
  EXPECT_TRUE(vorami_kitStreamPlays(stream));

  // A stream resumed alone plays on from the frame it stopped at.
  vorami_kitPauseStream(stream, false);
  EXPECT_EQ(pull(1024), slice(samples, 4096, 1024));
  vorami_kitPauseStream(stream, true);

  // The module resumed alone goes on exactly as if never paused.
  FMUSIC_PlaySong(song);
  pull(4096);
  FMUSIC_SetPaused(song, false);
  const std::vector<int16_t> firstPart = pull(4096);
  FMUSIC_SetPaused(song, true);
  EXPECT_EQ(pull(2048), std::vector<int16_t>(4096, 0));
  FMUSIC_SetPaused(song, false);
  FMUSIC_PlaySong(song);
  EXPECT_EQ(pull(4096), firstPart);
  EXPECT_FALSE(FMUSIC_SetPaused(nullptr, true));
  EXPECT_FALSE(vorami_kitPauseStream(nullptr, true));
  EXPECT_FALSE(vorami_kitStreamPlays(nullptr));
}

TEST_F(MusicKit, ModulesMoveByTimeAndByOrderWithTheirPositionFollowing) {
  FMUSIC_MODULE* song = loadSong();
  ASSERT_NE(song, nullptr);
  FMUSIC_PlaySong(song);
  pull(2048);
  EXPECT_EQ(FMUSIC_GetNumOrders(song), int(kOrders.size()));

  // To times inside rows, early and late: order and row follow at once and
  // stay as play goes on through the row.
  for (RowStart row : {RowStart{rowStartFrame(0, 3), 0, 3}, RowStart{rowStartFrame(1, 9), 1, 9},
                       RowStart{rowStartFrame(2, 5), 2, 5}, RowStart{rowStartFrame(3, 6), 3, 6}}) {
    for (int64_t into : {int64_t(300), int64_t(1500)}) {
      const int ms = msOf(row.frame + into);
      ASSERT_TRUE(vorami_kitSetModuleTime(song, ms));
      EXPECT_EQ(FMUSIC_GetTime(song), ms);
      EXPECT_EQ(FMUSIC_GetOrder(song), row.order) << ms;
      EXPECT_EQ(FMUSIC_GetRow(song), row.row) << ms;
      EXPECT_EQ(FMUSIC_GetPattern(song), kOrders[size_t(row.order)]) << ms;
      pull(147);
      EXPECT_EQ(FMUSIC_GetRow(song), row.row) << ms;
      EXPECT_EQ(FMUSIC_GetTime(song), ms + msOf(147)) << ms;
    }
  }

  for (int order = 0; order < int(kOrders.size()); ++order) {
    ASSERT_TRUE(FMUSIC_SetOrder(song, order)) << order;
    EXPECT_EQ(FMUSIC_GetOrder(song), order);
    EXPECT_EQ(FMUSIC_GetRow(song), 0);
    // libopenmpt's reckoning, which leaves out the longer first tick.
    EXPECT_NEAR(FMUSIC_GetTime(song), msOf(rowStartFrame(order, 0)), 4) << order;
    pull(1024);
    EXPECT_EQ(FMUSIC_GetOrder(song), order);
  }
  for (int refused : {-1, int(kOrders.size())}) EXPECT_FALSE(FMUSIC_SetOrder(song, refused)) << refused;
  EXPECT_FALSE(vorami_kitSetModuleTime(song, -1));

  // Past the first pass the time reads as asked and play goes on in the song.
  const int beyond = msOf(wrapFrame()) * 3 + 250;
  ASSERT_TRUE(vorami_kitSetModuleTime(song, beyond));
  EXPECT_EQ(FMUSIC_GetTime(song), beyond);
  EXPECT_TRUE(FMUSIC_IsFinished(song));
  std::vector<int16_t> after = pull(4096);
  EXPECT_NE(after, std::vector<int16_t>(after.size(), 0));
}

// Past the first pass a move lands where playing on would be: in the pass
// that goes on from the restart order, with the speed the end of the first
// pass left in force (twice as slow in order 1 as the first time), and in
// every pass after it. The module reads as finished there.
TEST_F(MusicKit, ModuleMovesPastTheEndLandWherePlayingOnWouldBe) {
  FMUSIC_MODULE* song = loadSong();
  ASSERT_NE(song, nullptr);
  FMUSIC_PlaySong(song);
  pull(2048);
  const int lastOrder = int(kOrders.size()) - 1;
  const int64_t pass = rowStartFrame(lastOrder, kRowsPerOrder.back(), true) - wrapFrame();
  for (int later = 0; later < 3; ++later) {
    for (RowStart row : {RowStart{rowStartFrame(1, 0, true), 1, 0}, RowStart{rowStartFrame(1, 9, true), 1, 9},
                         RowStart{rowStartFrame(2, 5, true), 2, 5}, RowStart{rowStartFrame(3, 6, true), 3, 6}}) {
      for (int64_t into : {int64_t(300), int64_t(1500)}) {
        const int ms = msOf(row.frame + later * pass + into);
        ASSERT_TRUE(vorami_kitSetModuleTime(song, ms));
        EXPECT_EQ(FMUSIC_GetTime(song), ms);
        EXPECT_EQ(FMUSIC_GetOrder(song), row.order) << ms;
        EXPECT_EQ(FMUSIC_GetRow(song), row.row) << ms;
        EXPECT_TRUE(FMUSIC_IsFinished(song)) << ms;
        pull(147);
        EXPECT_EQ(FMUSIC_GetOrder(song), row.order) << ms;
        EXPECT_EQ(FMUSIC_GetRow(song), row.row) << ms;
        EXPECT_EQ(FMUSIC_GetTime(song), ms + msOf(147)) << ms;
      }
    }
  }
  // In the last second before the end: not finished until the end plays.
  ASSERT_TRUE(vorami_kitSetModuleTime(song, msOf(rowStartFrame(lastOrder, 7)) + 10));
  EXPECT_EQ(FMUSIC_GetOrder(song), lastOrder);
  EXPECT_EQ(FMUSIC_GetRow(song), 7);
  EXPECT_FALSE(FMUSIC_IsFinished(song));
  pull(6 * 735);
  EXPECT_TRUE(FMUSIC_IsFinished(song));
  EXPECT_EQ(FMUSIC_GetOrder(song), kRestart);
}

TEST_F(MusicKit, StreamAfterItsEndStaysEndedUntilPlayedAgain) {
  std::vector<int16_t> samples;
  FSOUND_STREAM* stream = openRamp(5000, samples);
  ASSERT_NE(stream, nullptr);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  pull(1024);
  // Playing on: a second play changes nothing.
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  EXPECT_EQ(pull(1024), slice(samples, 1024, 1024));
  pull(5000);
  const int length = FSOUND_Stream_GetLengthMs(stream);
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), length);
  EXPECT_EQ(pull(2048), std::vector<int16_t>(4096, 0));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), length);

  FSOUND_Stream_Play(FSOUND_FREE, stream);
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 0);
  EXPECT_EQ(pull(1000), slice(samples, 0, 1000));

  // A move after the end plays on from the new position.
  pull(5000);
  ASSERT_EQ(FSOUND_Stream_GetTime(stream), length);
  EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 50));
  EXPECT_EQ(pull(1000), slice(samples, 2205, 1000));

  // Stop rewinds and silences; a move while stopped waits for the next play.
  EXPECT_TRUE(FSOUND_Stream_Stop(stream));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 0);
  EXPECT_EQ(pull(1000), std::vector<int16_t>(2000, 0));
  EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 50));
  EXPECT_EQ(pull(1000), std::vector<int16_t>(2000, 0));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 50);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  EXPECT_EQ(pull(1000), slice(samples, 2205, 1000));
}

// Sounds add up in float and only the sum is clipped: 1.5 and -1.0 give
// 0.5, where clipping each sound first would give 0.
TEST_F(MusicKit, SoundsMixUnclippedAndOnlyTheSumIsClipped) {
  ASSERT_TRUE(writeLevel(folder.file("high.wav"), 1.5f, 4096));
  ASSERT_TRUE(writeLevel(folder.file("low.wav"), -1.0f, 4096));
  ASSERT_TRUE(writeLevel(folder.file("quarter.wav"), 0.25f, 50000));
  FSOUND_STREAM* high = openStream("high.wav");
  FSOUND_STREAM* low = openStream("low.wav");
  ASSERT_NE(high, nullptr);
  ASSERT_NE(low, nullptr);
  FSOUND_Stream_Play(FSOUND_FREE, high);
  EXPECT_EQ(pull(1024), std::vector<int16_t>(2048, 32767));
  FSOUND_Stream_Play(FSOUND_FREE, low);
  EXPECT_EQ(pull(1024), std::vector<int16_t>(2048, 16384));
  FSOUND_Stream_Stop(high);
  EXPECT_EQ(pull(1024), std::vector<int16_t>(2048, -32768));
  FSOUND_Stream_Stop(low);

  // Samples that are no numbers at all are silence.
  for (float broken : {std::nanf(""), INFINITY, -INFINITY}) {
    ASSERT_TRUE(writeLevel(folder.file("broken.wav"), broken, 1024));
    FSOUND_STREAM* stream = openStream("broken.wav");
    ASSERT_NE(stream, nullptr);
    FSOUND_Stream_Play(FSOUND_FREE, stream);
    EXPECT_EQ(pull(1024), std::vector<int16_t>(2048, 0)) << broken;
    FSOUND_Stream_Close(stream);
  }

  // A module and a stream: the stream's level on top of the module alone.
  FMUSIC_MODULE* song = loadSong();
  ASSERT_NE(song, nullptr);
  FMUSIC_PlaySong(song);
  std::vector<int16_t> alone = pull(40000);
  FSOUND_STREAM* quarter = openStream("quarter.wav");
  ASSERT_NE(quarter, nullptr);
  FMUSIC_PlaySong(song);
  FSOUND_Stream_Play(FSOUND_FREE, quarter);
  std::vector<int16_t> together = pull(40000);
  ASSERT_EQ(together.size(), alone.size());
  // Within one step of rounding.
  for (size_t i = 0; i < alone.size(); ++i) ASSERT_NEAR(together[i], alone[i] + 8192, 1) << i;
}

// Files cut short play what they hold and still end at their length.
TEST_F(MusicKit, TruncatedStreamsPlayToTheirEnd) {
  Tone tone;
  ASSERT_TRUE(writeTone(folder.file("whole.wav"), tone));
  tone.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  ASSERT_TRUE(writeTone(folder.file("whole.mp3"), tone));
  for (const char* name : {"whole.wav", "whole.mp3"}) {
    SCOPED_TRACE(name);
    struct stat info {};
    ASSERT_EQ(stat(folder.file(name).c_str(), &info), 0);
    ASSERT_EQ(truncate(folder.file(name).c_str(), info.st_size / 2), 0);
    FSOUND_STREAM* stream = openStream(name);
    ASSERT_NE(stream, nullptr);
    EXPECT_GT(FSOUND_Stream_GetLengthMs(stream), 0);
    EXPECT_LE(FSOUND_Stream_GetLengthMs(stream), 1000);
    FSOUND_Stream_Play(FSOUND_FREE, stream);
    pull(50000);
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), FSOUND_Stream_GetLengthMs(stream));
  }
}

TEST_F(MusicKit, LoadFailuresGiveTheirCodesAndTheKitGoesOn) {
  for (const auto& [name, bytes] : unreadableFiles()) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(writeFile(folder.file(name), bytes));
    EXPECT_EQ(FMUSIC_LoadSong(folder.file(name).c_str()), nullptr);
    EXPECT_EQ(FSOUND_GetError(), KIT_UNKNOWN_FORMAT);
    EXPECT_EQ(openStream(name), nullptr);
    EXPECT_EQ(FSOUND_GetError(), KIT_UNKNOWN_FORMAT);
  }

  // A stream is no module and a module no stream.
  Tone tone;
  for (const auto& [name, format] :
       std::vector<std::pair<std::string, int>>{{"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                                {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                                {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}}) {
    tone.format = format;
    ASSERT_TRUE(writeTone(folder.file(name), tone));
    EXPECT_EQ(FMUSIC_LoadSong(folder.file(name).c_str()), nullptr) << name;
    EXPECT_EQ(FSOUND_GetError(), KIT_UNKNOWN_FORMAT) << name;
  }
  ASSERT_NE(loadSong(), nullptr);
  EXPECT_EQ(openStream("test.mod"), nullptr);
  EXPECT_EQ(FSOUND_GetError(), KIT_UNKNOWN_FORMAT);

  // Names that open nothing: missing, a folder, none at all.
  for (const std::string& name : {folder.file("missing.mod"), folder.path()}) {
    EXPECT_EQ(FMUSIC_LoadSong(name.c_str()), nullptr) << name;
    EXPECT_EQ(FSOUND_GetError(), KIT_FILE_UNREADABLE) << name;
    EXPECT_EQ(FSOUND_Stream_Open(name.c_str(), FSOUND_MPEGACCURATE, 0, 0), nullptr) << name;
    EXPECT_EQ(FSOUND_GetError(), KIT_FILE_UNREADABLE) << name;
  }
  EXPECT_EQ(FMUSIC_LoadSong(nullptr), nullptr);
  EXPECT_EQ(FSOUND_GetError(), KIT_FILE_UNREADABLE);
  EXPECT_EQ(FSOUND_Stream_Open(nullptr, FSOUND_MPEGACCURATE, 0, 0), nullptr);
  EXPECT_EQ(FSOUND_GetError(), KIT_INVALID_ARGUMENT);

  // Everything still plays.
  FSOUND_STREAM* stream = openStream("tone.mp3");
  ASSERT_NE(stream, nullptr);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  pull(50000);
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), 1000);
}

// The opens of `path` that `load` makes, as inotify tells them.
template <typename Load>
int opensMadeBy(const std::string& path, Load load) {
  const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watcher, 0);
  EXPECT_GE(inotify_add_watch(watcher, path.c_str(), IN_OPEN | IN_CLOSE), 0);
  load();
  // Closes between the opens keep two opens from merging into one event.
  int opens = 0;
  alignas(inotify_event) char events[4096];
  for (ssize_t got; (got = read(watcher, events, sizeof events)) > 0;)
    for (const char* at = events; at < events + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      opens += (event->mask & IN_OPEN) != 0;
      at += sizeof(inotify_event) + event->len;
    }
  close(watcher);
  return opens;
}

// A music file is read only through the open that found it a regular file:
// its name, opened again, could lead elsewhere by then (a FIFO that holds the
// decoder, a device read for ever). A name swapped for a FIFO once the
// stream is open changes nothing either, seeks included.
TEST_F(MusicKit, MusicFilesAreReadOnlyThroughTheOpenThatCheckedThem) {
  ASSERT_TRUE(writeFile(folder.file("test.mod"), testSongBytes()));
  EXPECT_EQ(opensMadeBy(folder.file("test.mod"),
                        [&] { EXPECT_NE(FMUSIC_LoadSong(folder.file("test.mod").c_str()), nullptr); }),
            1);
  Tone tone;
  for (const auto& [name, format] :
       std::vector<std::pair<std::string, int>>{{"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
                                                {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
                                                {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III}}) {
    SCOPED_TRACE(name);
    tone.format = format;
    ASSERT_TRUE(writeTone(folder.file(name), tone));
    FSOUND_STREAM* stream = nullptr;
    EXPECT_EQ(opensMadeBy(folder.file(name), [&] { stream = openStream(name); }), 1);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(mkfifo(folder.file("pipe").c_str(), 0600), 0);
    ASSERT_EQ(rename(folder.file("pipe").c_str(), folder.file(name).c_str()), 0);
    FSOUND_Stream_Play(FSOUND_FREE, stream);
    const std::vector<int16_t> firstPlay = pull(44100);
    ASSERT_TRUE(FSOUND_Stream_SetTime(stream, 500));
    const std::vector<int16_t> fromTheMiddle = pull(22050);
    const std::vector<int16_t> expected = slice(firstPlay, 22050, 22050);
    int farthest = 0;
    for (size_t i = 0; i < expected.size(); ++i)
      farthest = std::max(farthest, std::abs(fromTheMiddle[i] - expected[i]));
    EXPECT_LT(farthest, 300) << "the audio after the seek is not the tone's";
    FSOUND_Stream_Close(stream);
  }
}

// A thread that pulls without pause stands in for the callback while the
// main thread loads, moves, frees and closes sounds under it.
TEST_F(MusicKit, SoundsComeAndGoWhileTheMixerRuns) {
  Tone tone;
  tone.frames = 20000;
  ASSERT_TRUE(writeTone(folder.file("short.wav"), tone));
  tone.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  tone.rate = 32000;
  ASSERT_TRUE(writeTone(folder.file("short.mp3"), tone));
  ASSERT_TRUE(writeFile(folder.file("test.mod"), testSongBytes()));
  BusyMixer mixer;
  for (int round = 0; round < 40; ++round) {
    FMUSIC_MODULE* song = FMUSIC_LoadSong(folder.file("test.mod").c_str());
    FSOUND_STREAM* wav = openStream("short.wav");
    FSOUND_STREAM* mp3 = openStream("short.mp3");
    ASSERT_TRUE(song && wav && mp3);
    FMUSIC_PlaySong(song);
    FSOUND_Stream_Play(FSOUND_FREE, wav);
    FSOUND_Stream_Play(FSOUND_FREE, mp3);
    for (int move = 0; move < 20; ++move) {
      FSOUND_Stream_SetTime(round % 2 ? wav : mp3, move * 20);
      FMUSIC_GetRow(song);
      FSOUND_Stream_GetTime(wav);
      if (move % 7 == 0) FMUSIC_PlaySong(song);
      if (move % 5 == 0) FSOUND_Stream_Stop(mp3);
      FSOUND_Stream_Play(FSOUND_FREE, mp3);
      std::this_thread::yield();
    }
    FMUSIC_FreeSong(song);
    FSOUND_Stream_Close(wav);
    if (round % 2) FSOUND_Stream_Close(mp3);  // the rest go with FSOUND_Close
  }
  EXPECT_GT(mixer.pulls(), 0);
}

// Each move plays on from its new position, however the decoder thread and
// the mixer happen to see it.
TEST_F(MusicKit, EveryMoveWhileMixingPlaysOn) {
  Tone tone;
  tone.frames = 44100 * 4;
  ASSERT_TRUE(writeTone(folder.file("long.wav"), tone));
  FSOUND_STREAM* stream = openStream("long.wav");
  ASSERT_NE(stream, nullptr);
  BusyMixer mixer;
  for (int move = 0; move < 200; ++move) {
    // As playMusicStream(s, target) does it: play (again, should the fast
    // mixer have run to the end meanwhile), then move.
    int target = (move * 1237) % 3000;
    FSOUND_Stream_Play(FSOUND_FREE, stream);
    ASSERT_TRUE(FSOUND_Stream_SetTime(stream, target));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (FSOUND_Stream_GetTime(stream) <= target && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    ASSERT_GT(FSOUND_Stream_GetTime(stream), target) << "move " << move << " got stuck";
  }
}

// Sets an environment variable for as long as the object lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) {
    const char* previous = std::getenv(name);
    had_ = previous != nullptr;
    if (had_) previous_ = previous;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedVariable() {
    if (had_)
      setenv(name_, previous_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string previous_;
};

// SDL's disk output, its callback calling the mixer as the kit's own device
// does, counting the frames it has mixed. The file may open with silence
// written before the first callback, while the output was still paused.
class DiskOutput {
 public:
  explicit DiskOutput(const std::string& path) : driver_("SDL_AUDIODRIVER", "disk"), file_("SDL_DISKAUDIOFILE", path) {
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = mix;
    wanted.userdata = this;
    open_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && SDL_OpenAudio(&wanted, nullptr) == 0;
    if (open_) SDL_PauseAudio(0);
  }
  ~DiskOutput() { close(); }
  bool isOpen() const { return open_; }
  int64_t mixedFrames() const { return mixed_; }
  // Writes out what is mixed so far.
  void close() {
    if (open_) SDL_CloseAudio();
    if (open_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
  }
  // Runs `call` right before a block: the driver sleeps one block between
  // blocks, so the callback waits for the lock meanwhile, its block due.
  // Returns the first frame of that block.
  template <typename Call>
  int64_t betweenBlocks(Call call) {
    SDL_LockAudio();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    int64_t next = mixed_;
    call();
    SDL_UnlockAudio();
    return next;
  }

 private:
  static void mix(void* self, Uint8* bytes, int length) {
    vorami_kitMixBlock(reinterpret_cast<int16_t*>(bytes), length / 4);
    static_cast<DiskOutput*>(self)->mixed_ += length / 4;
  }
  ScopedVariable driver_;
  ScopedVariable file_;
  bool open_ = false;
  int64_t mixed_ = 0;  // under SDL's audio lock
};

bool waitForTheEnd(FSOUND_STREAM* stream) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FSOUND_Stream_GetTime(stream) < FSOUND_Stream_GetLengthMs(stream)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A demo that retriggers a stream on the beat hears it from the block mixed
// right after the call, its time moving from that block on, and the replay
// sounds exactly as the first play did, through a resampler too. A start
// time moves the replay at once as well, within the part of the stream
// decoded at open and beyond it.
TEST_F(MusicKit, ReplayedStreamsSoundFromTheNextBlock) {
  struct Replay {
    const char* name;
    int format;
    int rate;
    int startMs;  // given to the replay
  };
  const Replay replays[] = {
      {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 0},
      {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 0},
      {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 0},
      {"tone32k.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 32000, 0},
      {"later.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 250},
      {"later.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 100},
  };
  for (const Replay& replay : replays) {
    SCOPED_TRACE(replay.name);
    Tone tone;
    tone.format = replay.format;
    tone.rate = replay.rate;
    tone.frames = replay.rate * 2 / 5;
    tone.frequency = 441;
    ASSERT_TRUE(writeTone(folder.file(replay.name), tone));
    FSOUND_STREAM* stream = openStream(replay.name);
    ASSERT_NE(stream, nullptr);
    const int64_t length = int64_t(FSOUND_Stream_GetLengthMs(stream)) * 44100 / 1000;
    const std::string disk = folder.file(std::string(replay.name) + ".raw");
    DiskOutput output(disk);
    ASSERT_TRUE(output.isOpen());

    const int64_t first = output.betweenBlocks([&] { FSOUND_Stream_Play(FSOUND_FREE, stream); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    output.betweenBlocks([&] { FSOUND_Stream_Play(FSOUND_FREE, stream); });  // plays on undisturbed
    ASSERT_TRUE(waitForTheEnd(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const int64_t start = (int64_t(replay.startMs) * 44100 + 999) / 1000;
    const int64_t again = output.betweenBlocks([&] {
      FSOUND_Stream_Play(FSOUND_FREE, stream);
      if (replay.startMs) FSOUND_Stream_SetTime(stream, replay.startMs);
    });
    for (int block = 0; block < 3; ++block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      int time = -1;
      const int64_t mixed = output.betweenBlocks([&] { time = FSOUND_Stream_GetTime(stream); });
      EXPECT_EQ(time, msOf(start + mixed - again)) << "after " << mixed - again << " frames";
    }
    ASSERT_TRUE(waitForTheEnd(stream));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    output.close();
    FSOUND_Stream_Close(stream);

    const std::vector<int16_t> mixed = readRawShorts(disk);
    const int64_t lead = int64_t(mixed.size()) / 2 - output.mixedFrames();
    ASSERT_GE(lead, 0);
    const std::vector<int16_t> out = slice(mixed, lead, output.mixedFrames());
    ASSERT_GE(int64_t(out.size()) / 2, again + length - start);
    const std::vector<int16_t> firstPlay = slice(out, first, length);
    EXPECT_NE(slice(firstPlay, 0, 1024), std::vector<int16_t>(2048, 0)) << "the first play's first block";
    EXPECT_EQ(slice(out, again - 1024, 1024), std::vector<int16_t>(2048, 0)) << "before the replay";
    const std::vector<int16_t> replayed = slice(out, again, length - start);
    const std::vector<int16_t> expected = slice(firstPlay, start, length - start);
    const long same = std::mismatch(replayed.begin(), replayed.end(), expected.begin()).first - replayed.begin();
    EXPECT_EQ(same, long(replayed.size())) << "the replay differs from frame " << same / 2;
  }
}

// A move into MPEG audio plays what play from the start plays there, to the
// sample, also where its frames are small and draw on the data of many
// frames before them.
TEST_F(MusicKit, MovesInMpegAudioAreSampleExact) {
  Tone tone;
  tone.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  tone.frequency = 441;
  ASSERT_TRUE(writeTone(folder.file("tone.mp3"), tone));
  FSOUND_STREAM* stream = openStream("tone.mp3");
  ASSERT_NE(stream, nullptr);
  FSOUND_Stream_Play(FSOUND_FREE, stream);
  const std::vector<int16_t> whole = pull(44100);
  for (int ms : {100, 250, 317, 500, 777, 900}) {
    ASSERT_TRUE(FSOUND_Stream_SetTime(stream, ms));
    const int64_t frame = (int64_t(ms) * 44100 + 999) / 1000;
    EXPECT_EQ(pull(2048), slice(whole, frame, 2048)) << ms;
  }
}

// Where `wanted` first appears in `samples`, in frames from `fromFrame`; -1
// when nowhere.
int64_t findFrames(const std::vector<int16_t>& samples, const std::vector<int16_t>& wanted, int64_t fromFrame = 0) {
  for (int64_t at = fromFrame; (at * 2) + int64_t(wanted.size()) <= int64_t(samples.size()); ++at)
    if (std::equal(wanted.begin(), wanted.end(), samples.begin() + at * 2)) return at;
  return -1;
}

// The first frame at which `played` and `expected` differ, or the length
// of `played` when all of it matches.
int64_t firstDifference(const std::vector<int16_t>& played, const std::vector<int16_t>& expected) {
  size_t length = std::min(played.size(), expected.size());
  return (std::mismatch(played.begin(), played.begin() + long(length), expected.begin()).first - played.begin()) / 2;
}

bool samePosition(const ModulePositionView& a, const ModulePositionView& b) {
  return a.frames == b.frames && a.order == b.order && a.pattern == b.pattern && a.row == b.row &&
         a.finished == b.finished;
}

// Cases where an output device pulls the mix at its own pace, as fast as
// the test asks: the streamer must keep up with it, so they run with no
// other test beside them (tests/CMakeLists.txt).
class MusicKitAtPace : public MusicKit {};

// While an output plays, modules are rendered ahead of its callback; they
// play and read exactly as a module rendered in the pull: the same samples
// and, after every block, the same position, across the song's end too. A
// move is heard from the block right after it, and one that takes the main
// thread a while (a second of the song played into nothing) leaves no gap:
// the old place plays on until the new one takes over.
TEST_F(MusicKitAtPace, ModulesRenderedAheadPlayAndReadAsInThePull) {
  const int startMs = msOf(wrapFrame()) - 600;
  const int64_t startFrame = (int64_t(startMs) * 44100 + 999) / 1000;
  FMUSIC_MODULE* song = loadSong();
  ASSERT_NE(song, nullptr);
  FMUSIC_PlaySong(song);
  ASSERT_TRUE(vorami_kitSetModuleTime(song, startMs));
  std::vector<int16_t> nearTheEnd;
  std::vector<ModulePositionView> afterBlock;
  for (int block = 0; block < 100; ++block) {
    const std::vector<int16_t> next = pull(1024);
    nearTheEnd.insert(nearTheEnd.end(), next.begin(), next.end());
    afterBlock.push_back(vorami_kitModulePosition(song));
  }
  ASSERT_TRUE(afterBlock.back().finished) << "the reckoning reaches past the end";
  const int laterMs = 2500;
  ASSERT_TRUE(vorami_kitSetModuleTime(song, laterMs));
  const std::vector<int16_t> fromLater = pull(8192);
  FSOUND_Close();

  const std::string disk = folder.file("module.raw");
  {
    ScopedVariable driver("SDL_AUDIODRIVER", "disk");
    ScopedVariable file("SDL_DISKAUDIOFILE", disk);
    ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
  }
  song = loadSong();
  ASSERT_NE(song, nullptr);
  // The disk output sleeps one block between blocks: holding SDL's lock
  // past that makes a call land right before a block.
  const auto beforeABlock = [](auto call) {
    SDL_LockAudio();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    call();
    SDL_UnlockAudio();
  };
  // The streamer is kept off the module for the first blocks after the
  // move: they play what the move itself rendered.
  beforeABlock([&] {
    FMUSIC_PlaySong(song);
    vorami_kitSetModuleTime(song, startMs);
    vorami_kitHoldStreamer();
  });
  bool playedFromTheMove = false;
  // The bound only keeps a broken output from hanging the test.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       !playedFromTheMove && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    playedFromTheMove = vorami_kitModulePosition(song).frames > startFrame;
  }
  vorami_kitReleaseStreamer();
  EXPECT_TRUE(playedFromTheMove) << "nothing played while only the move had rendered";
  int checked = 0;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
       std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
    SDL_LockAudio();
    const ModulePositionView seen = vorami_kitModulePosition(song);
    SDL_UnlockAudio();
    const int64_t played = seen.frames - startFrame;
    if (played == 0) continue;
    ASSERT_EQ(played % 1024, 0) << "a position between blocks";
    ASSERT_LE(played / 1024, int64_t(afterBlock.size()));
    const ModulePositionView& reckoned = afterBlock[size_t(played / 1024 - 1)];
    EXPECT_TRUE(samePosition(seen, reckoned))
        << "after " << played << " frames: " << seen.order << ":" << seen.row << (seen.finished ? " finished" : "")
        << " where the pull reads " << reckoned.order << ":" << reckoned.row;
    ++checked;
  }
  EXPECT_TRUE(FMUSIC_IsFinished(song));
  ASSERT_TRUE(vorami_kitSetModuleTime(song, laterMs));
  // The output plays on until the 8192 frames checked below are on disk,
  // with two blocks to spare.
  const int64_t laterFrame = (int64_t(laterMs) * 44100 + 999) / 1000;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       vorami_kitModulePosition(song).frames < laterFrame + 8192 + 2 * 1024 &&
       std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  FSOUND_Close();
  EXPECT_GT(checked, 20);

  const std::vector<int16_t> recorded = readRawShorts(disk);
  const int64_t moved = findFrames(recorded, slice(nearTheEnd, 0, 1024));
  ASSERT_GE(moved, 0) << "the move into the song is not in the output";
  const int64_t movedAgain = findFrames(recorded, slice(fromLater, 0, 1024), moved);
  ASSERT_GT(movedAgain, moved) << "the second move is not in the output";
  EXPECT_EQ((movedAgain - moved) % 1024, 0) << "the second move starts within a block";
  ASSERT_LE(movedAgain - moved, int64_t(nearTheEnd.size()) / 2);
  EXPECT_EQ(firstDifference(slice(recorded, moved, movedAgain - moved), nearTheEnd), movedAgain - moved)
      << "frames into the first move";
  ASSERT_LE((movedAgain + 8192) * 2, int64_t(recorded.size()));
  EXPECT_EQ(firstDifference(slice(recorded, movedAgain, 8192), fromLater), 8192) << "frames into the second move";
}

// The pull mixes exactly what the output plays, sample for sample, with a
// module past its end and a stream beyond its first ring, pulled in pieces
// of any size, here of 100 frames, some of whose ends fall inside the
// volume ramps at notes' starts; and an output that pulls faster than real time, as a
// device catching up does, still gets every stream's audio without a gap.
TEST_F(MusicKitAtPace, ThePullMixesWhatTheOutputPlaysAtAnyPace) {
  // The song starts a second before its end at 4.8 s; two seconds reach
  // past that end and past the stream's first ring.
  constexpr int kSongStartMs = 3800;
  const int64_t songStartFrame = (int64_t(kSongStartMs) * 44100 + 999) / 1000;
  constexpr int64_t kFrames = 44100 * 2;
  Tone tone;
  tone.frames = 44100 * 3;
  tone.frequency = 441;
  tone.amplitude = 0.25;
  ASSERT_TRUE(writeTone(folder.file("tone.wav"), tone));
  ASSERT_TRUE(writeFile(folder.file("test.mod"), testSongBytes()));
  const auto playBoth = [&] {
    FMUSIC_MODULE* song = FMUSIC_LoadSong(folder.file("test.mod").c_str());
    FSOUND_STREAM* stream = openStream("tone.wav");
    EXPECT_TRUE(song && stream);
    FMUSIC_PlaySong(song);
    EXPECT_TRUE(vorami_kitSetModuleTime(song, kSongStartMs));
    FSOUND_Stream_Play(FSOUND_FREE, stream);
    return song;
  };
  playBoth();
  std::vector<int16_t> pulled(size_t(kFrames) * 2);
  for (int64_t done = 0; done < kFrames; done += 100)
    vorami_kitPull(pulled.data() + done * 2, int(std::min<int64_t>(100, kFrames - done)));
  FSOUND_Close();

  // The driver's wait between blocks, in milliseconds: a block's length
  // (real time), and less.
  for (const char* pace : {"23", "11", "5"}) {
    SCOPED_TRACE(std::string("a block every ") + pace + " ms");
    const std::string disk = folder.file(std::string("out") + pace + ".raw");
    {
      ScopedVariable driver("SDL_AUDIODRIVER", "disk");
      ScopedVariable file("SDL_DISKAUDIOFILE", disk);
      ScopedVariable delay("SDL_DISKAUDIODELAY", pace);
      ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
    }
    // Both start before the same block: the callback runs under SDL's lock.
    SDL_LockAudio();
    FMUSIC_MODULE* song = playBoth();
    SDL_UnlockAudio();
    const int64_t played = songStartFrame + kFrames + 4096;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         vorami_kitModulePosition(song).frames < played && std::chrono::steady_clock::now() < until;)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GE(vorami_kitModulePosition(song).frames, played);
    FSOUND_Close();
    const std::vector<int16_t> recorded = readRawShorts(disk);
    const int64_t start = findFrames(recorded, slice(pulled, 0, 1024));
    ASSERT_GE(start, 0) << "the start is not in the output";
    ASSERT_LE((start + kFrames) * 2, int64_t(recorded.size()));
    EXPECT_EQ(firstDifference(slice(recorded, start, kFrames), pulled), kFrames) << "frames alike";
  }
}

// With no output the kit does not open; closing is harmless all the same.
TEST(MusicKitOutput, FailsWithoutAnOutputAndClosesHarmlessly) {
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  std::string previous = saved ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  EXPECT_FALSE(FSOUND_Init(44100, 2, 130));
  EXPECT_EQ(FSOUND_GetError(), KIT_NO_OUTPUT);
  FSOUND_Close();
  FSOUND_Close();
  EXPECT_EQ(FMUSIC_LoadSong("test.mod"), nullptr);
  EXPECT_EQ(FSOUND_GetError(), KIT_NOT_OPEN);
  if (saved)
    setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

// Opens the kit on the dummy output with a 30-second tone written to
// long.wav in the folder.
bool openOutputBesideALongTone(TempFolder& folder) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  Tone tone;
  tone.frames = 44100 * 30;
  return writeTone(folder.file("long.wav"), tone) && FSOUND_Init(44100, 2, 130);
}

// The device's callback drives the same mixer; holding it stops the mix.
TEST(MusicKitOutput, TheCallbackMixesUntilHeld) {
  TempFolder folder;
  ASSERT_TRUE(openOutputBesideALongTone(folder));
  EXPECT_FALSE(FSOUND_Init(44100, 2, 130));
  EXPECT_EQ(FSOUND_GetError(), KIT_ALREADY_OPEN);
  FSOUND_STREAM* stream = FSOUND_Stream_Open(folder.file("long.wav").c_str(), FSOUND_MPEGACCURATE, 0, 0);
  ASSERT_NE(stream, nullptr);
  FSOUND_Stream_Play(FSOUND_FREE, stream);

  auto waitForTime = [&](int above) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FSOUND_Stream_GetTime(stream) <= above && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return FSOUND_Stream_GetTime(stream);
  };
  const int first = waitForTime(0);
  EXPECT_GT(first, 0);
  // Every callback that mixed was timed; one held back mixes nothing. The
  // mix shows a block's time before its callback notes its length: a later
  // block's time shows that the first one's callback has ended.
  EXPECT_GT(waitForTime(first), first);
  EXPECT_GT(vorami_kitLongestCallbackMicros(), 0);
  vorami_kitHoldOutput(true);
  vorami_kitResetLongestCallback();
  int held = FSOUND_Stream_GetTime(stream);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(FSOUND_Stream_GetTime(stream), held);
  EXPECT_EQ(vorami_kitLongestCallbackMicros(), 0);
  vorami_kitHoldOutput(false);
  EXPECT_GT(waitForTime(held), held);
  FSOUND_Close();
}

// Pauses changed together take effect in the same block for every sound,
// however long the change takes; with no output playing the change is made
// at once.
TEST(MusicKitOutput, PausesChangedTogetherTakeEffectInOneBlock) {
  TempFolder folder;
  ASSERT_TRUE(openOutputBesideALongTone(folder));
  struct Pair {
    FSOUND_STREAM* first;
    FSOUND_STREAM* second;
    bool paused;
  };
  Pair pair{FSOUND_Stream_Open(folder.file("long.wav").c_str(), FSOUND_MPEGACCURATE, 0, 0),
            FSOUND_Stream_Open(folder.file("long.wav").c_str(), FSOUND_MPEGACCURATE, 0, 0), true};
  ASSERT_NE(pair.first, nullptr);
  ASSERT_NE(pair.second, nullptr);
  const auto change = [](void* context) {
    Pair* sounds = static_cast<Pair*>(context);
    vorami_kitPauseStream(sounds->first, sounds->paused);
    // Longer than a block: one mixed in between would play on the second.
    if (sounds->paused) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    vorami_kitPauseStream(sounds->second, sounds->paused);
  };
  change(&pair);
  FSOUND_Stream_Play(FSOUND_FREE, pair.first);
  FSOUND_Stream_Play(FSOUND_FREE, pair.second);
  for (int turn = 0; turn < 6; ++turn) {
    pair.paused = !pair.paused;
    EXPECT_GE(vorami_kitChangeTogether(change, &pair), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(pair.paused);
  EXPECT_GT(FSOUND_Stream_GetTime(pair.first), 0);
  EXPECT_EQ(FSOUND_Stream_GetTime(pair.first), FSOUND_Stream_GetTime(pair.second));
  FSOUND_Close();

  int changes = 0;
  EXPECT_EQ(vorami_kitChangeTogether([](void* count) { ++*static_cast<int*>(count); }, &changes), 0);
  EXPECT_EQ(changes, 1);
}

}  // namespace
