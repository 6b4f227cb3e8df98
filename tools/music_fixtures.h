#pragma once
// Music with known positions and content, for tests and benchmarks: a
// 4-channel MOD whose rows, patterns and orders fall at known frames, and
// sine tones written with libsndfile in any format it writes.
#include <sndfile.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "mod_writer.h"

namespace music_fixtures {

// The test song: speed 3, tempo 150, order list {0, 1, 0, 2} with restart
// position 1. Pattern breaks cut pattern 0 to 32 rows, pattern 1 to 16 and
// pattern 2 to 8. Pattern 2 sets speed 6, which stays in force after the
// wrap until pattern 0 sets speed 3 again. Speed and tempo are set on row 0,
// whose first tick still runs at the default tempo 125.
constexpr int kSpeed = 3;
constexpr int kTempo = 150;
constexpr int kFramesPerTick = 44100 * 5 / (kTempo * 2);  // 735
constexpr int kFirstTickFrames = 44100 * 5 / (125 * 2);   // 882
constexpr int kRestart = 1;
const std::vector<int> kOrders = {0, 1, 0, 2};
const std::vector<int> kRowsPerOrder = {32, 16, 32, 8};
// Ticks per row in each order, in the first pass and after the wrap.
const std::vector<int> kSpeedFirstPass = {3, 3, 3, 6};
const std::vector<int> kSpeedAfterWrap = {3, 6, 3, 6};

// The frame at which `row` of order `order` starts: `afterWrap` false for
// the first pass from order 0, true for the pass that follows the wrap.
inline int64_t rowStartFrame(int order, int row, bool afterWrap = false) {
  const std::vector<int>& speeds = afterWrap ? kSpeedAfterWrap : kSpeedFirstPass;
  int64_t frames = afterWrap ? rowStartFrame(int(kOrders.size()) - 1, kRowsPerOrder.back()) : 0;
  for (int i = afterWrap ? kRestart : 0; i <= order; ++i) {
    int rows = i < order ? kRowsPerOrder[size_t(i)] : row;
    frames += int64_t(rows) * speeds[size_t(i)] * kFramesPerTick;
  }
  // The very first tick of the song is longer.
  if (!afterWrap && (order > 0 || row > 0)) frames += kFirstTickFrames - kFramesPerTick;
  return frames;
}

// The frame at which the first pass ends and play wraps to the restart order.
inline int64_t wrapFrame() { return rowStartFrame(int(kOrders.size()) - 1, kRowsPerOrder.back()); }

inline mod_writer::Module testSong() {
  using namespace mod_writer;
  Module song;
  song.title = "vorami test song";
  song.samples.push_back({"square", squareWave(64, 32, 64)});
  song.samples[0].loopLength = 64;
  song.samples.push_back({"sine", sineWave(256, 64, 100)});
  song.samples[1].loopLength = 256;

  Pattern& first = song.addPattern();
  first.at(0, 0) = play("C-2", 1);
  first.at(0, 1) = setSpeed(kSpeed);
  first.at(0, 2) = setTempo(kTempo);
  for (int row = 0; row < 32; row += 4) first.at(row, 3) = play(row % 8 ? "G-2" : "C-3", 2);
  first.at(31, 2) = patternBreak(0);

  Pattern& second = song.addPattern();
  second.at(0, 0) = play("E-2", 1);
  for (int row = 0; row < 16; row += 2) second.at(row, 3) = play("E-3", 2);
  second.at(15, 2) = patternBreak(0);

  Pattern& third = song.addPattern();
  third.at(0, 0) = play("G-1", 1);
  third.at(0, 1) = setSpeed(6);
  third.at(4, 3) = play("D-3", 2);
  third.at(7, 2) = patternBreak(0);

  song.orders = kOrders;
  song.restart = kRestart;
  return song;
}

inline std::vector<uint8_t> testSongBytes() { return mod_writer::writeMod(testSong()); }

// A sine tone of `frequency` Hz at `amplitude` (1.0 is full scale) on every
// channel. `format` is a libsndfile format such as SF_FORMAT_WAV |
// SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, SF_FORMAT_OGG |
// SF_FORMAT_VORBIS or SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III.
struct Tone {
  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  int rate = 44100;
  int channels = 2;
  int64_t frames = 44100;
  double frequency = 1000.0;
  double amplitude = 0.5;
};

inline bool writeTone(const std::string& path, const Tone& tone) {
  SF_INFO info{};
  info.samplerate = tone.rate;
  info.channels = tone.channels;
  info.format = tone.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  std::vector<float> block(size_t(4096) * size_t(tone.channels));
  bool ok = true;
  for (int64_t done = 0; done < tone.frames && ok;) {
    int64_t count = std::min<int64_t>(4096, tone.frames - done);
    for (int64_t i = 0; i < count; ++i) {
      float value = float(tone.amplitude * std::sin(6.283185307179586 * tone.frequency * double(done + i) / tone.rate));
      for (int c = 0; c < tone.channels; ++c) block[size_t(i * tone.channels + c)] = value;
    }
    ok = sf_writef_float(file, block.data(), count) == count;
    done += count;
  }
  return sf_close(file) == 0 && ok;
}

// Music-like content for timing runs: a chord that changes every half
// second over soft noise, in stereo. For MPEG audio `compression` (0 best,
// 1 smallest) sets a constant bit rate.
inline bool writeMusic(const std::string& path, int format, int rate, double seconds, double compression = 0.5) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG) {
    int mode = SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
    sf_command(file, SFC_SET_COMPRESSION_LEVEL, &compression, sizeof compression);
  }
  const double roots[] = {110.0, 146.83, 130.81, 98.0};
  const int64_t frames = int64_t(seconds * rate);
  std::vector<float> block(4096 * 2);
  uint32_t noise = 1;
  bool ok = true;
  for (int64_t done = 0; done < frames && ok;) {
    int64_t count = std::min<int64_t>(4096, frames - done);
    for (int64_t i = 0; i < count; ++i) {
      double t = double(done + i) / rate;
      double root = roots[int64_t(t * 2) % 4];
      double value = 0;
      for (double ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) value += 0.08 * std::sin(6.283185307179586 * root * ratio * t);
      noise = noise * 1664525u + 1013904223u;
      double hiss = 0.03 * (double(noise >> 8) / 8388608.0 - 1.0);
      block[size_t(i * 2)] = float(value + hiss);
      block[size_t(i * 2 + 1)] = float(value - hiss);
    }
    ok = sf_writef_float(file, block.data(), count) == count;
    done += count;
  }
  return sf_close(file) == 0 && ok;
}

// A valid 1 x 1 red PNG image.
inline std::vector<uint8_t> tinyPng() {
  auto crc32 = [](const std::vector<uint8_t>& bytes, size_t from) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = from; i < bytes.size(); ++i) {
      crc ^= bytes[i];
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
  };
  auto putWord = [](std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
  };
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&](const char* type, const std::vector<uint8_t>& data) {
    putWord(png, uint32_t(data.size()));
    size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    putWord(png, crc32(png, typeAt));
  };
  chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  // One scanline (filter 0, then red) in a stored deflate block.
  const std::vector<uint8_t> scanline = {0, 0xFF, 0, 0};
  uint32_t a = 1, b = 0;
  for (uint8_t byte : scanline) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  std::vector<uint8_t> compressed = {0x78, 0x01, 0x01, 4, 0, 0xFB, 0xFF};
  compressed.insert(compressed.end(), scanline.begin(), scanline.end());
  putWord(compressed, (b << 16) | a);
  chunk("IDAT", compressed);
  chunk("IEND", {});
  return png;
}

// Bytes from a fixed linear congruential sequence.
inline std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) {
    seed = seed * 1664525u + 1013904223u;
    byte = uint8_t(seed >> 24);
  }
  return bytes;
}

// Files that no music loader may accept, by name: each must fail as a
// module and as a stream with "Unknown file format".
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> unreadableFiles() {
  std::vector<uint8_t> song = testSongBytes();
  std::string text = "-- not music at all\nfunction setup() end\n";
  for (int i = 0; i < 40; ++i) text += "print('line " + std::to_string(i) + "')\n";
  // An MPEG audio frame header followed by noise, which a decoder would
  // resync through and play.
  std::vector<uint8_t> fakeMpeg = {0xFF, 0xFB, 0x90, 0x64};
  std::vector<uint8_t> noise = randomBytes(20000, 7);
  fakeMpeg.insert(fakeMpeg.end(), noise.begin(), noise.end());
  return {
      {"empty.bin", {}},
      {"text.txt", std::vector<uint8_t>(text.begin(), text.end())},
      {"random.bin", randomBytes(20000, 1)},
      {"image.png", tinyPng()},
      {"header_only.mod", std::vector<uint8_t>(song.begin(), song.begin() + 600)},
      {"header_only.wav", {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0}},
      {"fake.mp3", fakeMpeg},
  };
}

// A folder of this program's own under /tmp for media it makes, removed
// with everything in it when the program ends.
inline const std::string& scratchFolder() {
  struct Folder {
    Folder() {
      char pattern[] = "/tmp/vorami-media-XXXXXX";
      if (mkdtemp(pattern)) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  };
  static Folder folder;
  return folder.path;
}

// The whole file, or no bytes when it cannot be read.
inline std::vector<uint8_t> readFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    uint8_t block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
  }
  return bytes;
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace music_fixtures
