// The test that tells MPEG audio from other data by its frame headers.
#include "sound_kit/mpeg_probe.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// How far after the tags the first frame may start (the decoder's own
// resync reach), and how many frames in a row prove the stream.
constexpr size_t kSearchBytes = 1024;
constexpr int kFramesInARow = 3;
constexpr size_t kLongestFrame = 2881;  // Layer II, 160 kbit/s at 8 kHz, padded

struct FrameHeader {
  int version;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int layer;    // 1..3
  int sampleRate;
  size_t length;
};

bool parseHeader(const uint8_t* bytes, FrameHeader& header) {
  static const int bitrates[2][3][15] = {{{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
                                          {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
                                          {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
                                         {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
                                          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
                                          {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int sampleRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};
  if (bytes[0] != 0xFF || (bytes[1] & 0xE0) != 0xE0) return false;
  int version = (bytes[1] >> 3) & 3;
  int layerBits = (bytes[1] >> 1) & 3;
  int bitrateIndex = bytes[2] >> 4;
  int rateIndex = (bytes[2] >> 2) & 3;
  // Reserved version, layer, rate and emphasis; free-format and bad bitrates.
  if (version == 1 || layerBits == 0 || rateIndex == 3 || (bytes[3] & 3) == 2) return false;
  if (bitrateIndex == 0 || bitrateIndex == 15) return false;
  header.version = version;
  header.layer = 4 - layerBits;
  header.sampleRate = sampleRates[version][rateIndex];
  int bitrate = bitrates[version == 3 ? 0 : 1][header.layer - 1][bitrateIndex] * 1000;
  int padding = (bytes[2] >> 1) & 1;
  // NOLINTBEGIN(bugprone-misplaced-widening-cast): 144 times the highest bitrate stays within int
  if (header.layer == 1)
    header.length = size_t((12 * bitrate / header.sampleRate + padding) * 4);
  else if (header.layer == 3 && version != 3)
    header.length = size_t(72 * bitrate / header.sampleRate + padding);
  else
    header.length = size_t(144 * bitrate / header.sampleRate + padding);
  // NOLINTEND(bugprone-misplaced-widening-cast)
  return true;
}

bool closingTag(const uint8_t* bytes, size_t left) {
  return (left >= 3 && std::memcmp(bytes, "TAG", 3) == 0) || (left >= 8 && std::memcmp(bytes, "APETAGEX", 8) == 0) ||
         (left >= 6 && std::memcmp(bytes, "LYRICS", 6) == 0);
}

// Frames in a row from `at`; `size` covers the rest of the file when
// `wholeRest` is true.
bool framesFollow(const std::vector<uint8_t>& window, size_t at, bool wholeRest) {
  FrameHeader first{};
  for (int frame = 0; frame < kFramesInARow; ++frame) {
    if (frame > 0 && (at == window.size() || closingTag(&window[at], window.size() - at))) return wholeRest;
    if (at + 4 > window.size()) return false;
    FrameHeader header{};
    if (!parseHeader(&window[at], header)) return false;
    if (frame == 0) first = header;
    if (header.version != first.version || header.layer != first.layer || header.sampleRate != first.sampleRate)
      return false;
    at += header.length;
    if (at > window.size()) return false;
  }
  return true;
}

// Skips ID3v2 tags: "ID3", version, flags, and a 28-bit size in 7-bit bytes.
long afterTags(std::FILE* file) {
  long start = 0;
  uint8_t tag[10];
  while (std::fseek(file, start, SEEK_SET) == 0 && std::fread(tag, 1, 10, file) == 10 &&
         std::memcmp(tag, "ID3", 3) == 0 && tag[3] != 0xFF && tag[4] != 0xFF &&
         ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) == 0) {
    long size = (long(tag[6]) << 21) | (long(tag[7]) << 14) | (long(tag[8]) << 7) | long(tag[9]);
    start += 10 + size + ((tag[5] & 0x10) ? 10 : 0);
  }
  return start;
}

}  // namespace

MpegProbe vorami_kitProbeMpeg(std::FILE* file) {
  long start = afterTags(file);
  if (std::fseek(file, start, SEEK_SET) != 0) return MPEG_NONE;
  std::vector<uint8_t> window(kSearchBytes + kFramesInARow * kLongestFrame + 4);
  window.resize(std::fread(window.data(), 1, window.size(), file));
  bool wholeRest = std::feof(file) != 0;
  for (size_t at = 0; at < kSearchBytes && at + 4 <= window.size(); ++at)
    if (framesFollow(window, at, wholeRest)) return MPEG_AUDIO;
  bool syncFirst = window.size() >= 2 && window[0] == 0xFF && (window[1] & 0xE0) == 0xE0;
  return syncFirst ? MPEG_BROKEN : MPEG_NONE;
}
