#pragma once
// A small writer of ProTracker MOD files: samples, patterns of 64 rows, an
// order list with its restart position, notes and effects. Header-only, so
// generators, tests and benchmarks can compose modules in memory.
//
//   mod_writer::Module song;                       // 4 channels, "M.K."
//   song.samples.push_back({"square", mod_writer::squareWave(64, 32, 100)});
//   song.samples[0].loopLength = 64;              // loop the whole sample
//   mod_writer::Pattern& intro = song.addPattern();
//   intro.at(0, 0) = mod_writer::play("C-2", 1);  // sample numbers start at 1
//   intro.at(0, 1) = mod_writer::setSpeed(3);
//   intro.at(0, 2) = mod_writer::setTempo(150);
//   intro.at(15, 3) = mod_writer::patternBreak(0);
//   song.orders = {0, 0};
//   song.restart = 1;
//   mod_writer::writeModFile(song, "song.mod");
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace mod_writer {

constexpr int kRows = 64;
constexpr int kMaxSamples = 31;
constexpr int kMaxOrders = 128;
constexpr size_t kMaxSampleBytes = 131070;  // lengths are stored in 16-bit words

// ProTracker effect numbers.
enum Effect {
  kArpeggio = 0x0,
  kPortaUp = 0x1,
  kPortaDown = 0x2,
  kTonePorta = 0x3,
  kVibrato = 0x4,
  kVolumeSlide = 0xA,
  kPositionJump = 0xB,
  kSetVolume = 0xC,
  kPatternBreak = 0xD,
  kExtended = 0xE,
  kSpeedTempo = 0xF,
};

// One cell of a pattern: period 0 and sample 0 mean "no new note".
struct Cell {
  int period = 0;
  int sample = 0;
  int effect = 0;
  int param = 0;
};

// 8-bit signed sample data; loop points and lengths in bytes (made even when
// written). A loop length of 0 plays the sample once.
struct Sample {
  std::string name;
  std::vector<int8_t> data;
  int volume = 64;    // 0..64
  int finetune = 0;   // -8..7
  size_t loopStart = 0;
  size_t loopLength = 0;
};

struct Pattern {
  explicit Pattern(int channelCount = 4) : channels(channelCount), cells(size_t(kRows) * channelCount) {}
  Cell& at(int row, int channel) { return cells.at(size_t(row) * channels + channel); }
  const Cell& at(int row, int channel) const { return cells.at(size_t(row) * channels + channel); }

  int channels;
  std::vector<Cell> cells;
};

struct Module {
  std::string title;
  int channels = 4;  // 4 writes "M.K.", 6 and 8 "6CHN" and "8CHN", others "nnCH"
  std::vector<Sample> samples;
  std::vector<Pattern> patterns;
  std::vector<int> orders;  // pattern numbers, at most 128
  int restart = 0;          // order that play continues from after the last one

  Pattern& addPattern() {
    patterns.emplace_back(channels);
    return patterns.back();
  }
};

// The period of a note name such as "C-2", "F#1" or "B-3" (octaves 1 to 3,
// finetune 0), as ProTracker's period table gives it.
inline int notePeriod(const std::string& name) {
  static const int periods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                  428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                  214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  static const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (name.size() == 3 && name[2] >= '1' && name[2] <= '3') {
    for (int semitone = 0; semitone < 12; ++semitone)
      if (name.compare(0, 2, names[semitone]) == 0) return periods[(name[2] - '1') * 12 + semitone];
  }
  throw std::invalid_argument("mod_writer: unknown note " + name);
}

inline Cell play(int period, int sample, int effect = 0, int param = 0) { return {period, sample, effect, param}; }
inline Cell play(const std::string& note, int sample, int effect = 0, int param = 0) {
  return {notePeriod(note), sample, effect, param};
}
inline Cell effect(int number, int param) { return {0, 0, number, param}; }
// Ticks per row, 1..31.
inline Cell setSpeed(int ticks) { return effect(kSpeedTempo, ticks); }
// Beats per minute, 32..255: a tick lasts 2.5 / bpm seconds.
inline Cell setTempo(int bpm) { return effect(kSpeedTempo, bpm); }
// Ends the pattern after this row; play goes on at `row` of the next order.
inline Cell patternBreak(int row) { return effect(kPatternBreak, (row / 10) * 16 + row % 10); }
inline Cell positionJump(int order) { return effect(kPositionJump, order); }
inline Cell setVolume(int volume) { return effect(kSetVolume, volume); }

// One cycle every `periodBytes` bytes, between -amplitude and +amplitude.
inline std::vector<int8_t> squareWave(size_t length, size_t periodBytes, int amplitude) {
  std::vector<int8_t> data(length);
  for (size_t i = 0; i < length; ++i) data[i] = int8_t(i % periodBytes < periodBytes / 2 ? amplitude : -amplitude);
  return data;
}

inline std::vector<int8_t> sineWave(size_t length, size_t periodBytes, int amplitude) {
  std::vector<int8_t> data(length);
  for (size_t i = 0; i < length; ++i)
    data[i] = int8_t(std::lround(amplitude * std::sin(6.283185307179586 * double(i % periodBytes) / periodBytes)));
  return data;
}

// Decaying noise for drums; the same seed gives the same bytes.
inline std::vector<int8_t> noiseBurst(size_t length, int amplitude, uint32_t seed = 1) {
  std::vector<int8_t> data(length);
  for (size_t i = 0; i < length; ++i) {
    seed = seed * 1664525u + 1013904223u;
    double decay = 1.0 - double(i) / double(length);
    data[i] = int8_t(std::lround(amplitude * decay * (double(seed >> 24) / 127.5 - 1.0)));
  }
  return data;
}

namespace detail {

inline void putText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? uint8_t(text[i]) : 0);
}

inline void putWord(std::vector<uint8_t>& out, size_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

inline void check(bool ok, const char* what) {
  if (!ok) throw std::invalid_argument(std::string("mod_writer: ") + what);
}

inline std::string channelTag(int channels) {
  if (channels == 4) return "M.K.";
  if (channels == 6 || channels == 8) return std::to_string(channels) + "CHN";
  return (channels < 10 ? "0" : "") + std::to_string(channels) + "CH";
}

}  // namespace detail

// The module as the bytes of a MOD file. Throws std::invalid_argument when
// the module does not fit the format.
inline std::vector<uint8_t> writeMod(const Module& song) {
  using namespace detail;
  check(song.channels >= 1 && song.channels <= 32, "1 to 32 channels");
  check(song.samples.size() <= size_t(kMaxSamples), "at most 31 samples");
  check(!song.orders.empty() && song.orders.size() <= size_t(kMaxOrders), "1 to 128 orders");
  check(song.restart >= 0 && song.restart < int(song.orders.size()), "restart inside the order list");
  int patternCount = 0;
  for (int order : song.orders) {
    check(order >= 0 && order < int(song.patterns.size()), "orders name existing patterns");
    patternCount = order + 1 > patternCount ? order + 1 : patternCount;
  }

  std::vector<uint8_t> out;
  putText(out, song.title, 20);
  for (int i = 0; i < kMaxSamples; ++i) {
    Sample none;
    const Sample& sample = i < int(song.samples.size()) ? song.samples[i] : none;
    check(sample.data.size() <= kMaxSampleBytes, "samples of at most 131070 bytes");
    check(sample.volume >= 0 && sample.volume <= 64, "sample volume 0..64");
    check(sample.finetune >= -8 && sample.finetune <= 7, "finetune -8..7");
    check(sample.loopStart + sample.loopLength <= sample.data.size(), "loops inside their sample");
    putText(out, sample.name, 22);
    putWord(out, (sample.data.size() + 1) / 2);
    out.push_back(uint8_t(sample.finetune & 0x0F));
    out.push_back(uint8_t(sample.volume));
    putWord(out, sample.loopLength ? sample.loopStart / 2 : 0);
    putWord(out, sample.loopLength ? sample.loopLength / 2 : 1);
  }
  out.push_back(uint8_t(song.orders.size()));
  out.push_back(uint8_t(song.restart));
  for (int i = 0; i < kMaxOrders; ++i) out.push_back(uint8_t(i < int(song.orders.size()) ? song.orders[i] : 0));
  putText(out, channelTag(song.channels), 4);

  for (int p = 0; p < patternCount; ++p) {
    const Pattern& pattern = song.patterns[p];
    check(pattern.channels == song.channels, "patterns with the module's channel count");
    for (const Cell& cell : pattern.cells) {
      check(cell.period >= 0 && cell.period < 4096 && cell.sample >= 0 && cell.sample <= kMaxSamples &&
                cell.effect >= 0 && cell.effect < 16 && cell.param >= 0 && cell.param < 256,
            "cells in range");
      out.push_back(uint8_t((cell.sample & 0xF0) | (cell.period >> 8)));
      out.push_back(uint8_t(cell.period));
      out.push_back(uint8_t(((cell.sample & 0x0F) << 4) | cell.effect));
      out.push_back(uint8_t(cell.param));
    }
  }
  for (const Sample& sample : song.samples) {
    for (int8_t value : sample.data) out.push_back(uint8_t(value));
    if (sample.data.size() % 2) out.push_back(0);
  }
  return out;
}

// Writes the module to `path`; false when the file cannot be written.
inline bool writeModFile(const Module& song, const std::string& path) {
  std::vector<uint8_t> bytes = writeMod(song);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace mod_writer
