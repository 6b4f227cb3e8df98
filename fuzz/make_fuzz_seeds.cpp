// Writes the fuzzers' first inputs, small valid files of every kind each
// fuzzer reads, into DIR/module, DIR/stream and DIR/image:
//   make_fuzz_seeds DIR
// Modules come from the MOD writer, streams from libsndfile (MPEG audio
// through its MPEG writer), BMP, TGA and DDS images from SOIL, and the other
// image formats from the small encoders below.
#include <SOIL/SOIL.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "music_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

void putBig16(Bytes& out, unsigned value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}
void putBig32(Bytes& out, unsigned value) {
  putBig16(out, value >> 16);
  putBig16(out, value & 0xFFFF);
}
void putLittle16(Bytes& out, unsigned value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
void putText(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

// A colour that changes across the picture, one byte per channel.
uint8_t texel(int x, int y, int channel) { return uint8_t(x * 40 + y * 25 + channel * 90); }

// Modules --------------------------------------------------------------------

// Eight channels and the effects the test song leaves out.
mod_writer::Module effectSong() {
  using namespace mod_writer;
  Module song;
  song.title = "effects";
  song.channels = 8;
  song.samples.push_back({"saw", sineWave(128, 32, 90)});
  song.samples[0].loopStart = 32;
  song.samples[0].loopLength = 96;
  song.samples.push_back({"noise", noiseBurst(200, 100)});
  Pattern& first = song.addPattern();
  first.at(0, 0) = play("C-2", 1, kArpeggio, 0x37);
  first.at(0, 1) = play("E-2", 2, kPortaUp, 0x04);
  first.at(1, 2) = play("G-2", 1, kVibrato, 0x48);
  first.at(2, 3) = play("A-1", 1, kTonePorta, 0x10);
  first.at(3, 4) = play("B-3", 2, kVolumeSlide, 0x0F);
  first.at(4, 5) = play("D-1", 1, kExtended, 0x93);  // retrigger
  first.at(5, 6) = play("F-2", 1, kExtended, 0xD2);  // note delay
  first.at(6, 7) = effect(kExtended, 0x62);          // pattern loop
  first.at(7, 0) = setVolume(20);
  first.at(8, 1) = play("C-3", 2, kPortaDown, 0x08);
  first.at(9, 2) = setSpeed(2);
  first.at(11, 3) = positionJump(1);
  Pattern& second = song.addPattern();
  second.at(0, 0) = play("G-1", 2);
  second.at(1, 7) = patternBreak(0);
  song.orders = {0, 1, 0};
  return song;
}

mod_writer::Module tinySong() {
  using namespace mod_writer;
  Module song;
  song.title = "tiny";
  song.samples.push_back({"square", squareWave(16, 8, 60)});
  song.samples[0].loopLength = 16;
  Pattern& only = song.addPattern();
  only.at(0, 0) = play("C-2", 1);
  only.at(3, 0) = patternBreak(0);
  song.orders = {0};
  return song;
}

// Streams --------------------------------------------------------------------

struct Tone {
  const char* name;
  int format;
  int rate;
  int channels;
};

// Short tones: long enough for a few MPEG frames, short enough to fuzz fast.
const Tone kTones[] = {
    {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2},
    {"float48k.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 1},
    {"u8_22k.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1},
    {"adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100, 2},
    {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 2},
    {"vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 2},
    {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2},
    {"layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 2},
    {"layer3_32k.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 32000, 1},
};

// MPEG audio behind an ID3v2 tag, which the stream opener skips.
bool writeTaggedMpeg(const std::string& folder) {
  const Bytes audio = music_fixtures::readFile(folder + "/layer3.mp3");
  if (audio.empty()) return false;
  Bytes tagged = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  putText(tagged, "TIT2");
  putBig32(tagged, 5);  // the text's encoding byte and "seed"
  putBig16(tagged, 0);
  tagged.push_back(0);
  putText(tagged, "seed");
  tagged.resize(30, 0);
  tagged.insert(tagged.end(), audio.begin(), audio.end());
  return music_fixtures::writeFile(folder + "/tagged.mp3", tagged);
}

// Images ---------------------------------------------------------------------

bool saveWithSoil(const std::string& path, int type, int width, int height, int channels) {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) pixels.push_back(texel(x, y, c));
  return SOIL_save_image(path.c_str(), type, width, height, channels, pixels.data()) != 0;
}

// Baseline JPEG of one flat grey (all coefficients zero) with one-code
// Huffman tables: each 8 x 8 block of each component is the two bits 00.
Bytes flatJpeg(int width, int height, int components) {
  Bytes out = {0xFF, 0xD8};
  out.insert(out.end(), {0xFF, 0xDB, 0, 67, 0x00});
  out.insert(out.end(), 64, 1);
  out.insert(out.end(), {0xFF, 0xC0});
  putBig16(out, unsigned(8 + 3 * components));
  out.push_back(8);
  putBig16(out, unsigned(height));
  putBig16(out, unsigned(width));
  out.push_back(uint8_t(components));
  for (int c = 1; c <= components; ++c) out.insert(out.end(), {uint8_t(c), 0x11, 0});
  for (uint8_t table : {0x00, 0x10}) {
    out.insert(out.end(), {0xFF, 0xC4, 0, 20, table, 1});
    out.insert(out.end(), 15, 0);
    out.push_back(0x00);  // DC: difference 0; AC: end of block
  }
  out.insert(out.end(), {0xFF, 0xDA});
  putBig16(out, unsigned(6 + 2 * components));
  out.push_back(uint8_t(components));
  for (int c = 1; c <= components; ++c) out.insert(out.end(), {uint8_t(c), 0x00});
  out.insert(out.end(), {0, 63, 0});
  const int blocks = ((width + 7) / 8) * ((height + 7) / 8) * components;
  Bytes scan(size_t(blocks * 2 + 7) / 8, 0);
  if (blocks * 2 % 8) scan.back() = uint8_t(0xFF >> (blocks * 2 % 8));  // padded with ones
  out.insert(out.end(), scan.begin(), scan.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// Photoshop RGB, 8 bits a channel, planar: raw or PackBits rows.
Bytes psd(int width, int height, bool packBits) {
  Bytes out;
  putText(out, "8BPS");
  putBig16(out, 1);
  out.insert(out.end(), 6, 0);
  putBig16(out, 3);
  putBig32(out, unsigned(height));
  putBig32(out, unsigned(width));
  putBig16(out, 8);
  putBig16(out, 3);
  putBig32(out, 0);  // colour mode data
  putBig32(out, 0);  // image resources
  putBig32(out, 0);  // layers and masks
  putBig16(out, packBits ? 1 : 0);
  if (packBits)
    for (int row = 0; row < 3 * height; ++row) putBig16(out, unsigned(width + 1));
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < height; ++y) {
      if (packBits) out.push_back(uint8_t(width - 1));  // a literal run of the whole row
      for (int x = 0; x < width; ++x) out.push_back(texel(x, y, c));
    }
  return out;
}

// Radiance RGBE: flat pixels below 8 wide, run-length rows from 8 wide.
Bytes hdr(int width, int height) {
  Bytes out;
  putText(out,
          "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " + std::to_string(width) + "\n");
  for (int y = 0; y < height; ++y) {
    if (width < 8) {
      for (int x = 0; x < width; ++x) out.insert(out.end(), {texel(x, y, 0), texel(x, y, 1), texel(x, y, 2), 128});
      continue;
    }
    out.insert(out.end(), {2, 2, uint8_t(width >> 8), uint8_t(width)});
    for (int c = 0; c < 3; ++c) {
      out.push_back(uint8_t(width));  // literals
      for (int x = 0; x < width; ++x) out.push_back(texel(x, y, c));
    }
    out.insert(out.end(), {uint8_t(128 + width), 128});  // one run of the exponent
  }
  return out;
}

// Run-length TGA, 24 bits, top row first: a run and a raw packet per row.
Bytes rleTga(int width, int height) {
  Bytes out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  putLittle16(out, unsigned(width));
  putLittle16(out, unsigned(height));
  out.insert(out.end(), {24, 0x20});
  const int run = width / 2;
  for (int y = 0; y < height; ++y) {
    out.push_back(uint8_t(0x80 | (run - 1)));
    out.insert(out.end(), {texel(0, y, 2), texel(0, y, 1), texel(0, y, 0)});
    out.push_back(uint8_t(width - run - 1));
    for (int x = run; x < width; ++x) out.insert(out.end(), {texel(x, y, 2), texel(x, y, 1), texel(x, y, 0)});
  }
  return out;
}

bool writeImages(const std::string& folder) {
  using music_fixtures::writeFile;
  bool ok = true;
  ok &= saveWithSoil(folder + "/rgb.bmp", SOIL_SAVE_TYPE_BMP, 5, 3, 3);
  ok &= saveWithSoil(folder + "/rgba.bmp", SOIL_SAVE_TYPE_BMP, 4, 4, 4);
  ok &= saveWithSoil(folder + "/grey.tga", SOIL_SAVE_TYPE_TGA, 6, 2, 1);
  ok &= saveWithSoil(folder + "/rgba.tga", SOIL_SAVE_TYPE_TGA, 4, 4, 4);
  ok &= saveWithSoil(folder + "/dxt1.dds", SOIL_SAVE_TYPE_DDS, 8, 8, 3);
  ok &= saveWithSoil(folder + "/dxt5.dds", SOIL_SAVE_TYPE_DDS, 4, 4, 4);
  ok &= writeFile(folder + "/rle.tga", rleTga(6, 3));
  ok &= writeFile(folder + "/red.png", music_fixtures::tinyPng());
  ok &= writeFile(folder + "/grey.jpg", flatJpeg(8, 8, 1));
  ok &= writeFile(folder + "/colour.jpg", flatJpeg(16, 8, 3));
  ok &= writeFile(folder + "/raw.psd", psd(5, 3, false));
  ok &= writeFile(folder + "/packbits.psd", psd(5, 3, true));
  ok &= writeFile(folder + "/flat.hdr", hdr(4, 2));
  ok &= writeFile(folder + "/rle.hdr", hdr(8, 2));
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  const std::string modules = root + "/module", streams = root + "/stream", images = root + "/image";
  std::error_code error;
  for (const std::string& folder : {modules, streams, images}) std::filesystem::create_directories(folder, error);

  bool ok = mod_writer::writeModFile(music_fixtures::testSong(), modules + "/test.mod");
  ok &= mod_writer::writeModFile(effectSong(), modules + "/effects8.mod");
  ok &= mod_writer::writeModFile(tinySong(), modules + "/tiny.mod");

  music_fixtures::Tone tone;
  for (const Tone& kind : kTones) {
    tone.format = kind.format;
    tone.rate = kind.rate;
    tone.channels = kind.channels;
    tone.frames = kind.rate / 20;
    if (!music_fixtures::writeTone(streams + "/" + kind.name, tone)) {
      std::fprintf(stderr, "cannot write %s/%s\n", streams.c_str(), kind.name);
      ok = false;
    }
  }
  ok &= writeTaggedMpeg(streams);
  ok &= writeImages(images);
  if (!ok) std::fprintf(stderr, "some seeds could not be written under %s\n", root.c_str());
  return ok ? 0 : 1;
}
