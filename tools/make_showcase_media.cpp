// Makes the media of examples/showcase: its tracker tune and its textures.
//
//   make_showcase_media DIR     writes tune.mod, floor.tga, panel.tga,
//                               glow.tga and logo.tga into DIR
//
// Everything is computed; the same program always writes the same bytes.
#include <SOIL/SOIL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mod_writer.h"

namespace {

using mod_writer::Cell;
using mod_writer::Module;
using mod_writer::Pattern;

constexpr double kTwoPi = 6.283185307179586;
// The rate at which a sample plays at note C-2.
constexpr double kSampleRate = 8287.0;

// ---------------------------------------------------------------- samples

int8_t clampSample(double value) { return int8_t(std::lround(std::clamp(value, -127.0, 127.0))); }

// Deterministic noise in -1..1.
struct Noise {
  uint32_t seed;
  double next() {
    // The unsigned arithmetic wraps at 32 bits, which is what keeps the sequence going. The seed
    // is the whole state, so equal seeds give equal noise.
    seed = seed * 1664525u + 1013904223u;
    // The shift keeps the upper 24 bits: 0 maps to -1 and the largest value, 16777215, to exactly
    // 2 - 1 = 1.
    return double(seed >> 8) / 8388607.5 - 1.0;
  }
};

std::vector<int8_t> kickDrum() {
  std::vector<int8_t> data(2400);
  double phase = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    double t = double(i) / kSampleRate;
    // The pitch falls from 162 Hz towards 42 Hz, so the phase is summed step by step. Multiplying
    // the current frequency by t instead would bend the pitch wrongly, as it would apply each new
    // frequency to all the time already passed.
    phase += kTwoPi * (42.0 + 120.0 * std::exp(-t / 0.025)) / kSampleRate;
    data[i] = clampSample(124.0 * std::exp(-t / 0.16) * std::sin(phase));
  }
  return data;
}

std::vector<int8_t> snareDrum() {
  std::vector<int8_t> data(2600);
  Noise noise{7};
  for (size_t i = 0; i < data.size(); ++i) {
    double t = double(i) / kSampleRate;
    // The 185 Hz body fades faster (0.035 s) than the noise (0.06 s), so the tail is mostly noise.
    // Together they could reach 130, which clampSample cuts to 127.
    double body = 50.0 * std::exp(-t / 0.035) * std::sin(kTwoPi * 185.0 * t);
    data[i] = clampSample(body + 80.0 * std::exp(-t / 0.06) * noise.next());
  }
  return data;
}

std::vector<int8_t> hiHat() {
  std::vector<int8_t> data(700);
  Noise noise{99};
  double previous = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    double t = double(i) / kSampleRate;
    double white = noise.next();
    // Subtracting the previous noise value removes the low frequencies and leaves a hiss. The
    // difference spans -2 to 2, and the factor 0.5 brings it back to -1 to 1.
    data[i] = clampSample(100.0 * std::exp(-t / 0.018) * (white - previous) * 0.5);
    previous = white;
  }
  return data;
}

// One cycle of a tone, looped: `bytes` long, so C-2 sounds kSampleRate / bytes.
template <typename Shape>
mod_writer::Sample toneCycle(const std::string& name, size_t bytes, int volume, Shape shape) {
  mod_writer::Sample sample;
  sample.name = name;
  sample.volume = volume;
  // x runs from 0 up to, but not including, 1, so the last byte leads into the first without a
  // repeated sample. At C-2, 64 bytes sound at about 129 Hz and 32 bytes at about 259 Hz, an
  // octave higher for the same note name.
  for (size_t i = 0; i < bytes; ++i) sample.data.push_back(clampSample(shape(double(i) / double(bytes))));
  sample.loopStart = 0;
  sample.loopLength = bytes;
  return sample;
}

mod_writer::Sample drum(const std::string& name, std::vector<int8_t> data, int volume) {
  // The loop fields keep the defaults of Sample, unlike in toneCycle, which loops its whole data.
  mod_writer::Sample sample;
  sample.name = name;
  sample.data = std::move(data);
  sample.volume = volume;
  return sample;
}

// ---------------------------------------------------------------- the tune

enum SampleNumber { kKick = 1, kSnare, kHat, kBass, kLead, kChord };
// These are channel indices, and their count must match song.channels. Unqualified kArpeggio is
// channel 4 here, while mod_writer::kArpeggio is the effect; the two appear side by side in
// addChords.
enum Channel { kDrums, kHats, kBassLine, kMelody, kArpeggio, kEcho };

struct Note {
  int row;
  const char* name;
};

// A chord lasts 16 rows (four beats of four rows).
struct Chord {
  const char* bass;  // root in octave 1
  const char* arp;   // root for the arpeggio channel
  int shape;         // arpeggio parameter: 0x37 minor, 0x47 major
};

// The two hex digits are semitones above the root, which the player cycles through with the root
// tick by tick. 0x37 on A thus sounds A, C and E from a single channel.
const Chord kAm{"A-1", "A-2", 0x37};
const Chord kF{"F-1", "F-2", 0x47};
const Chord kC{"C-2", "C-2", 0x47};
const Chord kG{"G-1", "G-2", 0x47};
const Chord kEm{"E-1", "E-2", 0x37};

// Needs at least four chords; the index is not checked. Four chords of 16 rows fill the 64 rows of
// a pattern.
void addChords(Pattern& pattern, const std::vector<Chord>& chords, bool bass) {
  for (int c = 0; c < 4; ++c) {
    const Chord& chord = chords[size_t(c)];
    int first = c * 16;
    // Every row gets the effect, since it acts only on rows that carry it. This must come before
    // the two notes below, which replace the cells at rows 0 and 8 of the chord.
    for (int row = first; row < first + 16; ++row)
      pattern.at(row, kArpeggio) = mod_writer::effect(mod_writer::kArpeggio, chord.shape);
    pattern.at(first, kArpeggio) = mod_writer::play(chord.arp, kChord, mod_writer::kArpeggio, chord.shape);
    pattern.at(first + 8, kArpeggio) = mod_writer::play(chord.arp, kChord, mod_writer::kArpeggio, chord.shape);
    if (!bass) continue;
    for (int step : {0, 3, 6, 8, 10, 12, 14}) pattern.at(first + step, kBassLine) = mod_writer::play(chord.bass, kBass);
  }
}

// The melody, with a quieter copy three rows later on the echo channel and
// vibrato on the held part of long notes.
void addMelody(Pattern& pattern, const std::vector<Note>& notes) {
  for (size_t i = 0; i < notes.size(); ++i) {
    int row = notes[i].row;
    // Notes must be sorted by row, because a note is held until the next one starts. In theme A
    // the A-2 at row 0 ends at row 6, so rows 3, 4 and 5 carry the vibrato; a note of three rows
    // or fewer gets none.
    int end = i + 1 < notes.size() ? notes[i + 1].row : mod_writer::kRows;
    pattern.at(row, kMelody) = mod_writer::play(notes[i].name, kLead);
    for (int held = row + 3; held < end; ++held)
      pattern.at(held, kMelody) = mod_writer::effect(mod_writer::kVibrato, 0x44);
    // An echo past the end of the pattern is dropped, not carried into the next one. The latest
    // notes start at row 60, so their echo lands on the last row, 63.
    if (row + 3 < mod_writer::kRows)
      pattern.at(row + 3, kEcho) = mod_writer::play(notes[i].name, kLead, mod_writer::kSetVolume, 14);
  }
}

void addBeat(Pattern& pattern, bool kicks, bool snares) {
  // A hat sounds on every second row, quieter (20) on the beat and louder (34) between beats.
  for (int row = 0; row < mod_writer::kRows; row += 2)
    pattern.at(row, kHats) = mod_writer::play("C-3", kHat, mod_writer::kSetVolume, row % 4 == 0 ? 20 : 34);
  // Kicks and snares share one channel, but their steps never coincide, so neither overwrites the
  // other.
  for (int bar = 0; bar < mod_writer::kRows; bar += 16) {
    if (kicks)
      for (int step : {0, 8, 10}) pattern.at(bar + step, kDrums) = mod_writer::play("C-2", kKick);
    if (snares)
      for (int step : {4, 12}) pattern.at(bar + step, kDrums) = mod_writer::play("C-2", kSnare);
  }
}

// Replaces whatever the drum channel holds from this row on, so it must come after the other
// drums. The volume climbs from 24 and stays below the maximum of 64: from row 56 it ends at 24 +
// 7 * 40 / 8 = 59, from row 48 at 24 + 15 * 40 / 16 = 61 in integer division.
void addSnareRoll(Pattern& pattern, int from) {
  for (int row = from; row < mod_writer::kRows; ++row)
    pattern.at(row, kDrums) =
        mod_writer::play("C-2", kSnare, mod_writer::kSetVolume, 24 + (row - from) * 40 / (mod_writer::kRows - from));
}

Module composeTune() {
  Module song;
  song.title = "vorami showcase";
  song.channels = 6;
  // The order must follow SampleNumber, which counts from 1: kick is sample 1 and chord is sample
  // 6.
  song.samples = {
      drum("kick", kickDrum(), 64),
      drum("snare", snareDrum(), 50),
      drum("hat", hiHat(), 64),
      toneCycle("bass", 64, 52, [](double x) { return 70.0 * (2.0 * x - 1.0) + (x < 0.5 ? 40.0 : -40.0); }),
      toneCycle("lead", 32, 40, [](double x) { return 60.0 * std::sin(kTwoPi * x) + (x < 0.25 ? 50.0 : -17.0); }),
      toneCycle("chord", 64, 26, [](double x) { return x < 0.5 ? 90.0 : -90.0; }),
  };
  const std::vector<Chord> verse = {kAm, kF, kC, kG};

  // Patterns are numbered in the order they are added, and song.orders relies on those numbers.
  // Each one is finished before the next addPattern call, so no earlier reference is used after
  // it.
  Pattern& intro = song.addPattern();  // pattern 0
  addChords(intro, verse, true);
  for (int row = 32; row < mod_writer::kRows; row += 4) intro.at(row, kDrums) = mod_writer::play("C-2", kKick);
  for (int row = 0; row < mod_writer::kRows; row += 4)
    intro.at(row, kHats) = mod_writer::play("C-3", kHat, mod_writer::kSetVolume, 18);
  // The roll overwrites the kicks just placed at rows 56 and 60.
  addSnareRoll(intro, 56);
  // A cell has room for one effect, so the speed command takes the place of the volume 18 and this
  // first hat plays at its sample's own volume.
  intro.at(0, kHats) = mod_writer::play("C-3", kHat, mod_writer::kSpeedTempo, 6);  // speed: 6 ticks a row
  // The tempo goes on the echo channel, which is empty in the intro as it has no melody. At 6
  // ticks a row and tempo 128, a row lasts 6 * 2.5 / 128 = 0.117 s and a pattern 7.5 s.
  intro.at(0, kEcho) = mod_writer::setTempo(128);

  Pattern& themeA = song.addPattern();  // pattern 1
  addChords(themeA, verse, true);
  addBeat(themeA, true, true);
  addMelody(themeA, {{0, "A-2"},
                     {6, "C-3"},
                     {8, "B-2"},
                     {10, "A-2"},
                     {12, "E-2"},
                     {16, "F-2"},
                     {22, "A-2"},
                     {24, "C-3"},
                     {28, "A-2"},
                     {32, "G-2"},
                     {36, "E-2"},
                     {40, "G-2"},
                     {44, "C-3"},
                     {46, "D-3"},
                     {48, "B-2"},
                     {54, "D-3"},
                     {56, "B-2"},
                     {60, "G-2"}});

  Pattern& themeB = song.addPattern();  // pattern 2
  addChords(themeB, verse, true);
  addBeat(themeB, true, true);
  addMelody(themeB, {{0, "E-3"},  {4, "D-3"},  {6, "C-3"},  {8, "D-3"},  {12, "E-3"}, {16, "F-3"}, {20, "E-3"},
                     {22, "D-3"}, {24, "C-3"}, {28, "A-2"}, {32, "C-3"}, {36, "D-3"}, {38, "E-3"}, {40, "G-3"},
                     {44, "E-3"}, {48, "D-3"}, {52, "B-2"}, {56, "G-2"}, {58, "A-2"}, {60, "B-2"}});

  Pattern& bridge = song.addPattern();  // pattern 3
  addChords(bridge, {kF, kG, kEm, kAm}, true);
  // With kicks and snares off, only the hats play, which leaves the drum channel to the roll that
  // starts at row 48.
  addBeat(bridge, false, false);
  addMelody(bridge, {{0, "C-3"}, {16, "D-3"}, {32, "B-2"}, {48, "C-3"}, {56, "E-3"}});
  addSnareRoll(bridge, 48);

  // These are pattern numbers. The first pass through six patterns takes 45 s, and each repeat,
  // without the intro, 37.5 s.
  song.orders = {0, 1, 2, 3, 1, 2};
  song.restart = 1;  // after the last order the tune goes on from theme A, skipping the intro
  return song;
}

// ---------------------------------------------------------------- textures

struct Image {
  int width, height, channels;
  std::vector<unsigned char> pixels;  // rows from the top
  Image(int w, int h, int c) : width(w), height(h), channels(c), pixels(size_t(w) * h * c) {}
  // The list must hold exactly one value per channel: more would run into the next pixel, fewer
  // would leave zeros. The coordinates are not checked. Values are rounded and clamped to 0 to
  // 255, so callers may overshoot.
  void set(int x, int y, std::initializer_list<double> values) {
    size_t at = (size_t(y) * width + x) * channels;
    for (double value : values) pixels[at++] = (unsigned char)std::lround(std::clamp(value, 0.0, 255.0));
  }
};

// A dark tile with glowing edges: tiles laid side by side make a grid.
Image floorTile() {
  Image image(64, 64, 3);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The distance to the nearest side is 0 on the outermost pixels, where the glow is 1 and
      // green reaches 226. It fades within a few pixels, and two adjoining tiles form one line
      // with a bright core two pixels wide.
      double edge = std::min({x, y, 63 - x, 63 - y});
      double glow = std::exp(-edge / 1.8);
      // The centre of 64 pixels lies between pixels 31 and 32, so 31.5 keeps the dot symmetric.
      double dot = std::exp(-((x - 31.5) * (x - 31.5) + (y - 31.5) * (y - 31.5)) / 6.0);
      image.set(x, y, {24 + 40 * glow + 90 * dot, 26 + 200 * glow + 120 * dot, 48 + 207 * glow + 160 * dot});
    }
  return image;
}

// A riveted metal panel with a bevelled frame, for the boxes.
Image metalPanel() {
  Image image(64, 64, 3);
  const int rivets[4][2] = {{8, 8}, {55, 8}, {8, 55}, {55, 55}};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // The panel darkens from 150 at the top to about 112 at the bottom, with ripples of up to 10
      // either way.
      double shade = 150 + 40 * std::sin(y * 0.35) * 0.25 - y * 0.6;
      int edge = std::min({x, y, 63 - x, 63 - y});
      // The outer three pixels are lit on the left and top and dark on the right and bottom, which
      // makes the frame look raised. Where a lit and a dark side meet in a corner, the lit one
      // wins. The next two pixels form a darker groove.
      if (edge < 3)
        shade = (x < 3 || y < 3) ? 225 : 70;
      else if (edge < 5)
        shade *= 0.55;
      for (const auto& rivet : rivets) {
        double d = std::hypot(x - rivet[0], y - rivet[1]);
        // A rivet replaces the shade beneath it, falling from 235 at its centre to 145 three
        // pixels out. Centred 8 pixels in, it stays clear of the groove.
        if (d < 3.2) shade = 235 - 30 * d;
      }
      // The stripe covers rows 29 to 35 inside the frame. It only changes the channel factors, so
      // the shading carries on through it, in orange instead of a faint blue.
      bool stripe = y > 28 && y < 36 && edge >= 5;
      image.set(x, y, {shade * (stripe ? 1.15 : 0.92), shade * (stripe ? 0.75 : 0.95), shade * (stripe ? 0.3 : 1.05)});
    }
  return image;
}

// A soft round light: white, with the shape in its alpha channel.
Image glowSprite() {
  Image image(64, 64, 4);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      double r = std::hypot(x - 31.5, y - 31.5) / 32.0;
      // Testing r first keeps pow from getting a negative base, which with the exponent 2.4 would
      // give NaN; in the corners r is about 1.39. Near the centre the two terms add up to about
      // 1.5, which is capped at 1 below.
      double alpha = r >= 1 ? 0 : std::pow(1 - r, 2.4) + 0.6 * std::exp(-r * r * 60);
      image.set(x, y, {255, 255, 255, 255 * std::min(alpha, 1.0)});
    }
  return image;
}

// The word "vorami" in a 5 × 7 pixel font, scaled up, with a soft halo.
Image logo() {
  static const char* const glyphs[6][7] = {
      {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."},  // v
      {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."},  // o
      {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."},  // r
      {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"},  // a
      {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"},  // m
      {"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."},  // i
  };
  // The word is centred: five advances of 24 plus a last glyph of 5 * 4 = 20 make 140, and (256 -
  // 140) / 2 = 58. Vertically, (32 - 7 * 4) / 2 = 2.
  const int width = 256, height = 32, scale = 4, advance = 24, left = 58, top = 2;
  // The letters go into a mask of their own first, because the halo of a pixel looks at ink on all
  // sides of it.
  std::vector<double> ink(size_t(width) * height, 0.0);
  for (int letter = 0; letter < 6; ++letter)
    for (int gy = 0; gy < 7; ++gy)
      for (int gx = 0; gx < 5; ++gx) {
        if (glyphs[letter][gy][gx] != '#') continue;
        for (int py = 0; py < scale; ++py)
          for (int px = 0; px < scale; ++px)
            ink[size_t(top + gy * scale + py) * width + left + letter * advance + gx * scale + px] = 1.0;
      }
  Image image(width, height, 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double halo = 0;
      for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
          int sx = x + dx, sy = y + dy;
          if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
          // The strongest nearby ink counts, not the sum, so close strokes do not add up. The
          // weight is 1/3 at three pixels straight out and still about 0.06 in the corner of the
          // window, so it never turns negative.
          halo = std::max(halo, ink[size_t(sy) * width + sx] * (1 - std::hypot(dx, dy) / 4.5));
        }
      double solid = ink[size_t(y) * width + x];
      double v = double(y) / (height - 1);
      // The halo reaches at most 0.45, so ink always stays fully opaque. Three pixels from a
      // stroke alpha is 0.15, stored as 38.
      double alpha = std::max(solid, 0.45 * halo);
      // The colour depends on the row alone, from light blue at the top to magenta at the bottom,
      // and is also set where alpha is 0.
      image.set(x, y, {120 + 135 * v, 230 - 150 * v, 255, 255 * alpha});
    }
  return image;
}

bool saveImage(const std::string& path, const Image& image) {
  return SOIL_save_image(path.c_str(), SOIL_SAVE_TYPE_TGA, image.width, image.height, image.channels,
                         image.pixels.data()) != 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  bool ok = mod_writer::writeModFile(composeTune(), dir + "/tune.mod");
  // The call stands before && ok, so the remaining files are still written after one has failed,
  // and the failure still reaches the exit status.
  ok = saveImage(dir + "/floor.tga", floorTile()) && ok;
  ok = saveImage(dir + "/panel.tga", metalPanel()) && ok;
  ok = saveImage(dir + "/glow.tga", glowSprite()) && ok;
  ok = saveImage(dir + "/logo.tga", logo()) && ok;
  if (!ok) {
    std::fprintf(stderr, "make_showcase_media: cannot write the media into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
