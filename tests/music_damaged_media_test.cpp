// Media that is broken when it is opened, or that breaks while it plays:
// files cut short or overwritten with noise, modules with garbage in their
// patterns, stream files deleted, shrunk or replaced under the decoder.
// Every sound opens or fails with its code, and plays on to its end or to
// silence: no crash, no NaN in the mix, no hang of the decoder thread or
// the mixer.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "music_fixtures.h"
#include "run_vorami.h"
#include "sound_kit/mixer.h"
#include "sound_kit/sound_kit.h"
#include "sound_kit/streamer.h"

namespace {

using namespace music_fixtures;
using Clock = std::chrono::steady_clock;

// Far longer than any step takes, sanitizers included.
constexpr auto kStepDeadline = std::chrono::seconds(60);

// Ends the program when a step runs past its deadline, so a hang shows as
// the step that hung rather than as the suite's time-out.
class Watchdog {
 public:
  explicit Watchdog(std::string step)
      : step_(std::move(step)), thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_signal_.wait_for(lock, kStepDeadline, [this] { return done_; })) {
            std::fprintf(stderr, "hung: %s\n", step_.c_str());
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_signal_.notify_all();
    thread_.join();
  }

 private:
  std::string step_;
  std::mutex mutex_;
  std::condition_variable done_signal_;
  bool done_ = false;
  std::thread thread_;
};

// How the test feeds the mixer: decoding every stream ahead before each
// pull, or leaving that to the decoder thread while pulling far faster than
// the output would.
enum class Feed { kTestDecodes, kDecoderThread };

struct Heard {
  bool finite = true;      // no NaN or infinity reached the mix
  int64_t loudFrames = 0;  // frames with a sample other than 0
};

// Pulls one block as the output callback would.
Heard pullBlock(Feed feed) {
  if (feed == Feed::kTestDecodes) vorami_kitFillStreams();
  int16_t out[1024 * 2];
  vorami_kitMixBlock(out, 1024);
  Heard heard;
  // The spectrum of the unclipped mix turns NaN when any sample was.
  const float* bins = FSOUND_DSP_GetSpectrum();
  heard.finite = std::all_of(bins, bins + 512, [](float bin) { return std::isfinite(bin); });
  for (int frame = 0; frame < 1024; ++frame) heard.loudFrames += out[2 * frame] != 0 || out[2 * frame + 1] != 0;
  if (feed == Feed::kDecoderThread) std::this_thread::sleep_for(std::chrono::microseconds(100));
  return heard;
}

// Pulls until the stream's time reaches `until`, as isMusicStreamFinished
// sees it when `until` is the length. The time never goes back or past the
// length. When the test decodes, each pull moves a whole block on; with the
// decoder thread the ring may run dry, so only a deadline bounds the pulls.
::testing::AssertionResult playsUntil(FSOUND_STREAM* stream, int until, Feed feed, int64_t* loudFrames = nullptr) {
  const int length = FSOUND_Stream_GetLengthMs(stream);
  const int64_t pullsAllowed = (int64_t(until - FSOUND_Stream_GetTime(stream)) * 441 / 10 + 1023) / 1024 + 2;
  const auto deadline = Clock::now() + kStepDeadline / 2;
  int last = FSOUND_Stream_GetTime(stream);
  for (int64_t pulls = 0; last < until; ++pulls) {
    if ((feed == Feed::kTestDecodes && pulls == pullsAllowed) || Clock::now() > deadline)
      return ::testing::AssertionFailure() << "stuck at " << last << " of " << length << " ms";
    Heard heard = pullBlock(feed);
    if (!heard.finite) return ::testing::AssertionFailure() << "NaN or infinity in the mix at " << last << " ms";
    if (loudFrames) *loudFrames += heard.loudFrames;
    int time = FSOUND_Stream_GetTime(stream);
    if (time < last || time > length)
      return ::testing::AssertionFailure() << "time went from " << last << " to " << time << " of " << length;
    last = time;
  }
  return ::testing::AssertionSuccess();
}

// Plays to the end, after which the stream is silent and its time stays.
::testing::AssertionResult playsToItsEnd(FSOUND_STREAM* stream, Feed feed, int64_t* loudFrames = nullptr) {
  const int length = FSOUND_Stream_GetLengthMs(stream);
  ::testing::AssertionResult played = playsUntil(stream, length, feed, loudFrames);
  if (!played) return played;
  for (int block = 0; block < 3; ++block)
    if (pullBlock(feed).loudFrames != 0) return ::testing::AssertionFailure() << "sound after the end";
  if (FSOUND_Stream_GetTime(stream) != length) return ::testing::AssertionFailure() << "time moved after the end";
  return ::testing::AssertionSuccess();
}

struct StreamFormat {
  const char* name;  // ends the file name
  int format;
  int rate;
  int channels;
};

// Every format the kit decodes, and the resampler's path from other rates.
const StreamFormat kStreamFormats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
    {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
    {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
    {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
    {"22k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1},
    {"48k.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2},
    {"48k.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 48000, 2},
    {"22k.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1},
};

uint32_t bigEndian(const std::vector<uint8_t>& bytes, size_t at, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + size_t(i)];
  return value;
}

uint32_t littleEndian32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// Where the audio data starts: after the header chunks, metadata blocks,
// header pages or the first (information) frame of MPEG audio.
size_t audioStart(int format, const std::vector<uint8_t>& bytes) {
  const size_t size = bytes.size();
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
      for (size_t at = 12; at + 8 <= size; at += 8 + ((littleEndian32(bytes, at + 4) + 1) & ~1u))
        if (std::memcmp(&bytes[at], "data", 4) == 0) return at + 8;
      break;
    case SF_FORMAT_AIFF:
      for (size_t at = 12; at + 8 <= size; at += 8 + ((bigEndian(bytes, at + 4, 4) + 1) & ~1u))
        if (std::memcmp(&bytes[at], "SSND", 4) == 0) return at + 16;
      break;
    case SF_FORMAT_FLAC:
      for (size_t at = 4; at + 4 <= size;) {
        bool last = bytes[at] & 0x80;
        at += 4 + bigEndian(bytes, at + 1, 3);
        if (last) return at;
      }
      break;
    case SF_FORMAT_OGG:
      // The first page with a granule position holds audio.
      for (size_t at = 0; at + 27 <= size;) {
        if (bigEndian(bytes, at + 6, 4) != 0 || bigEndian(bytes, at + 10, 4) != 0) return at;
        size_t segments = bytes[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments && at + 27 + i < size; ++i) body += bytes[at + 27 + i];
        at += 27 + segments + body;
      }
      break;
    case SF_FORMAT_MPEG: {
      size_t at = 0;
      if (size >= 10 && std::memcmp(bytes.data(), "ID3", 3) == 0)
        at = 10 + (size_t(bytes[6]) << 21 | size_t(bytes[7]) << 14 | size_t(bytes[8]) << 7 | bytes[9]);
      if (at + 4 > size) break;
      // Layer III: MPEG-1 at 44100 Hz and MPEG-2 at 22050 Hz, as written here.
      static const int mpeg1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
      static const int mpeg2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
      bool first = ((bytes[at + 1] >> 3) & 3) == 3;
      int bitrateIndex = bytes[at + 2] >> 4;
      int kbits = (first ? mpeg1 : mpeg2)[bitrateIndex < 15 ? bitrateIndex : 0];
      return at + size_t((first ? 144 : 72) * kbits * 1000 / (first ? 44100 : 22050) + ((bytes[at + 2] >> 1) & 1));
    }
  }
  return size;
}

struct Damage {
  const char* name;
  void (*apply)(std::vector<uint8_t>& bytes, size_t audioAt);
};

const Damage kStreamDamages[] = {
    {"cut after the header", [](std::vector<uint8_t>& bytes, size_t at) { bytes.resize(at); }},
    {"cut inside a frame",
     [](std::vector<uint8_t>& bytes, size_t at) { bytes.resize(at + (bytes.size() - at) / 2 + 77); }},
    {"noise over the middle",
     [](std::vector<uint8_t>& bytes, size_t at) {
       size_t third = (bytes.size() - at) / 3;
       std::vector<uint8_t> noise = randomBytes(third, 5);
       std::copy(noise.begin(), noise.end(), bytes.begin() + long(at + third));
     }},
    {"zeroed stretches",
     [](std::vector<uint8_t>& bytes, size_t at) {
       for (size_t from = at + 700; from < bytes.size(); from += 1500)
         std::fill(bytes.begin() + long(from), bytes.begin() + long(std::min(bytes.size(), from + 400)), 0);
     }},
    {"noise after the header",
     [](std::vector<uint8_t>& bytes, size_t at) {
       std::vector<uint8_t> noise = randomBytes(bytes.size() - at, 9);
       std::copy(noise.begin(), noise.end(), bytes.begin() + long(at));
     }},
};

class DamagedMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vorami_kitOpenWithoutOutput());
    ASSERT_TRUE(FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), true));
  }
  void TearDown() override {
    Watchdog watchdog("closing the kit");
    FSOUND_Close();
  }

  std::string writeStreamTone(const std::string& name, const StreamFormat& format, double seconds) {
    Tone tone;
    tone.format = format.format;
    tone.rate = format.rate;
    tone.channels = format.channels;
    tone.frames = int64_t(seconds * format.rate);
    std::string path = folder.file(name);
    EXPECT_TRUE(writeTone(path, tone)) << name;
    return path;
  }

  TempFolder folder;
};

TEST_F(DamagedMedia, DamagedStreamsOpenOrFailAndPlayToTheirEnd) {
  for (const StreamFormat& format : kStreamFormats) {
    const std::string whole = writeStreamTone(std::string("whole.") + format.name, format, 2.0);
    const std::vector<uint8_t> bytes = readFile(whole);
    const size_t audioAt = audioStart(format.format, bytes);
    ASSERT_LT(audioAt + 2000, bytes.size()) << format.name;
    for (const Damage& damage : kStreamDamages) {
      SCOPED_TRACE(std::string(format.name) + ", " + damage.name);
      Watchdog watchdog(std::string(format.name) + ", " + damage.name);
      std::vector<uint8_t> damaged = bytes;
      damage.apply(damaged, audioAt);
      const std::string path = folder.file(std::string("damaged.") + format.name);
      ASSERT_TRUE(writeFile(path, damaged));
      for (Feed feed : {Feed::kTestDecodes, Feed::kDecoderThread}) {
        FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_MPEGACCURATE, 0, 0);
        if (!stream) {
          EXPECT_EQ(FSOUND_GetError(), KIT_UNKNOWN_FORMAT);
          continue;
        }
        // Noise may decode as audio, but never as much more than the file held.
        EXPECT_LE(FSOUND_Stream_GetLengthMs(stream), 4000);
        if (FSOUND_Stream_GetLengthMs(stream) > 4000) {
          FSOUND_Stream_Close(stream);
          continue;
        }
        FSOUND_Stream_Play(FSOUND_FREE, stream);
        EXPECT_TRUE(playsToItsEnd(stream, feed));
        // Moves still work on what is left.
        if (feed == Feed::kTestDecodes && FSOUND_Stream_GetLengthMs(stream) > 100) {
          EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 50));
          EXPECT_TRUE(playsToItsEnd(stream, feed));
        }
        EXPECT_TRUE(FSOUND_Stream_Close(stream));
      }
    }
  }
}

// The test song's layout: patterns follow the 1084-byte header, samples
// follow the three patterns.
constexpr size_t kPatternsAt = 1084;
constexpr size_t kPatternBytes = 1024;
constexpr size_t kSamplesAt = kPatternsAt + 3 * kPatternBytes;

// Fills every cell of every pattern with what `cell` makes of its index.
void rewriteCells(std::vector<uint8_t>& bytes, uint32_t (*cell)(size_t index)) {
  for (size_t index = 0; kPatternsAt + index * 4 + 4 <= kSamplesAt; ++index) {
    uint32_t value = cell(index);
    for (int i = 0; i < 4; ++i) bytes[kPatternsAt + index * 4 + size_t(i)] = uint8_t(value >> (24 - 8 * i));
  }
}

// A cell as the file holds it: sample, 12-bit period, effect and parameter.
uint32_t cellBytes(int sample, int period, int effect, int param) {
  return uint32_t(sample & 0xF0) << 24 | uint32_t(period & 0xFFF) << 16 | uint32_t(sample & 0x0F) << 12 |
         uint32_t(effect) << 8 | uint32_t(param);
}

void noiseOverPatterns(std::vector<uint8_t>& bytes, uint32_t seed) {
  std::vector<uint8_t> noise = randomBytes(kSamplesAt - kPatternsAt, seed);
  std::copy(noise.begin(), noise.end(), bytes.begin() + long(kPatternsAt));
}

const std::pair<const char*, void (*)(std::vector<uint8_t>&)> kModuleDamages[] = {
    {"noise over the patterns", [](std::vector<uint8_t>& bytes) { noiseOverPatterns(bytes, 1); }},
    {"other noise over the patterns", [](std::vector<uint8_t>& bytes) { noiseOverPatterns(bytes, 2); }},
    {"more noise over the patterns", [](std::vector<uint8_t>& bytes) { noiseOverPatterns(bytes, 3); }},
    {"every effect with its largest parameter, notes out of range",
     [](std::vector<uint8_t>& bytes) {
       rewriteCells(bytes, [](size_t i) { return cellBytes(i % 3 ? 31 : 1, i % 2 ? 4095 : 1, int(i % 16), 0xFF); });
     }},
    {"pattern loops and delays on every row",
     [](std::vector<uint8_t>& bytes) {
       rewriteCells(bytes, [](size_t i) { return cellBytes(1, 428, 0xE, i % 2 ? 0x6F : 0xEF); });
     }},
    {"speed 0 on every row", [](std::vector<uint8_t>& bytes) { rewriteCells(bytes, [](size_t) { return 0x0F00u; }); }},
    {"jumps back to the first order everywhere",
     [](std::vector<uint8_t>& bytes) { rewriteCells(bytes, [](size_t) { return 0x0B00u; }); }},
    {"samples longer than the file",
     [](std::vector<uint8_t>& bytes) {
       for (size_t sample = 0; sample < 2; ++sample) {
         size_t at = 20 + sample * 30 + 22;
         bytes[at] = bytes[at + 1] = 0xFF;      // length in words
         bytes[at + 4] = 0x7F;                  // loop start
         bytes[at + 6] = bytes[at + 7] = 0xFF;  // loop length
       }
     }},
    {"orders naming patterns the file lacks",
     [](std::vector<uint8_t>& bytes) { std::fill(bytes.begin() + 952, bytes.begin() + 956, 63); }},
    {"cut inside a pattern", [](std::vector<uint8_t>& bytes) { bytes.resize(kPatternsAt + 1500); }},
    {"cut inside the samples", [](std::vector<uint8_t>& bytes) { bytes.resize(kSamplesAt + 100); }},
};

TEST_F(DamagedMedia, DamagedModulesLoadOrFailAndPlayWithPositionsInRange) {
  const std::vector<uint8_t> song = testSongBytes();
  ASSERT_EQ(song.size(), kSamplesAt + 64 + 256);
  // Enough to run through every order of the song several times.
  const int kBlocks = 600;
  for (const auto& [name, apply] : kModuleDamages) {
    SCOPED_TRACE(name);
    Watchdog watchdog(name);
    std::vector<uint8_t> bytes = song;
    apply(bytes);
    ASSERT_TRUE(writeFile(folder.file("damaged.mod"), bytes));
    FMUSIC_MODULE* module = FMUSIC_LoadSong(folder.file("damaged.mod").c_str());
    if (!module) {
      EXPECT_EQ(FSOUND_GetError(), KIT_UNKNOWN_FORMAT);
      continue;
    }
    ASSERT_TRUE(FMUSIC_PlaySong(module));
    for (int block = 1; block <= kBlocks && !FMUSIC_IsFinished(module); ++block) {
      ASSERT_TRUE(pullBlock(Feed::kTestDecodes).finite) << "block " << block;
      ASSERT_EQ(FMUSIC_GetTime(module), int(int64_t(block) * 1024 * 1000 / 44100)) << "block " << block;
      ASSERT_GE(FMUSIC_GetOrder(module), 0);
      ASSERT_LT(FMUSIC_GetOrder(module), 128);
      ASSERT_GE(FMUSIC_GetPattern(module), 0);
      ASSERT_LT(FMUSIC_GetPattern(module), 128);
      ASSERT_GE(FMUSIC_GetRow(module), 0);
      ASSERT_LT(FMUSIC_GetRow(module), 64);
    }
    // Finished or not, it plays from the top again and goes away.
    ASSERT_TRUE(FMUSIC_PlaySong(module));
    EXPECT_EQ(FMUSIC_GetTime(module), 0);
    EXPECT_TRUE(pullBlock(Feed::kTestDecodes).finite);
    EXPECT_TRUE(FMUSIC_FreeSong(module));
  }
}

enum class Mishap { kDeleted, kShrunkToAThird, kShrunkToNothing, kReplaced };

const std::pair<Mishap, const char*> kMishaps[] = {
    {Mishap::kDeleted, "deleted"},
    {Mishap::kShrunkToAThird, "shrunk to a third"},
    {Mishap::kShrunkToNothing, "shrunk to nothing"},
    {Mishap::kReplaced, "replaced by another file"},
};

// The stream's file changes under the decoder thread while a test thread
// pulls far faster than the output would. A file deleted or replaced plays
// on as it was opened; one that shrinks plays silence where its data has
// gone. Either way the stream reaches its length, still moves, and closes.
TEST_F(DamagedMedia, StreamFilesThatChangeWhilePlayingPlayOnAndClose) {
  for (const StreamFormat& format : kStreamFormats) {
    for (const auto& [mishap, mishapName] : kMishaps) {
      const std::string step = std::string(format.name) + ", " + mishapName;
      SCOPED_TRACE(step);
      Watchdog watchdog(step);
      const std::string path = writeStreamTone(std::string("live.") + format.name, format, 1.5);
      FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_MPEGACCURATE, 0, 0);
      ASSERT_NE(stream, nullptr);
      const int length = FSOUND_Stream_GetLengthMs(stream);
      ASSERT_EQ(length, 1500);
      FSOUND_Stream_Play(FSOUND_FREE, stream);
      ASSERT_TRUE(playsUntil(stream, 300, Feed::kDecoderThread));

      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      switch (mishap) {
        case Mishap::kDeleted: ASSERT_EQ(unlink(path.c_str()), 0); break;
        case Mishap::kShrunkToAThird: ASSERT_EQ(truncate(path.c_str(), info.st_size / 3), 0); break;
        case Mishap::kShrunkToNothing: ASSERT_EQ(truncate(path.c_str(), 0), 0); break;
        case Mishap::kReplaced: {
          Tone other;
          other.frequency = 440;
          other.frames = 4000;
          ASSERT_TRUE(writeTone(folder.file("other.wav"), other));
          ASSERT_EQ(rename(folder.file("other.wav").c_str(), path.c_str()), 0);
          break;
        }
      }
      int64_t loudFrames = 0;
      ASSERT_TRUE(playsToItsEnd(stream, Feed::kDecoderThread, &loudFrames));
      // What the open file still holds plays to the end: the last 1.2 s.
      if (mishap == Mishap::kDeleted || mishap == Mishap::kReplaced) {
        EXPECT_GT(loudFrames, 44100);
      }

      // Moves after the change: a seek plays on from the new time, a stop
      // rewinds, a play starts again from the top.
      EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 1000));
      EXPECT_EQ(FSOUND_Stream_GetTime(stream), 1000);
      EXPECT_TRUE(playsToItsEnd(stream, Feed::kDecoderThread));
      EXPECT_TRUE(FSOUND_Stream_Stop(stream));
      EXPECT_EQ(FSOUND_Stream_GetTime(stream), 0);
      EXPECT_GE(FSOUND_Stream_Play(FSOUND_FREE, stream), 0);
      EXPECT_TRUE(playsUntil(stream, 200, Feed::kDecoderThread));
      EXPECT_TRUE(FSOUND_Stream_Close(stream));
    }
  }
}

}  // namespace
