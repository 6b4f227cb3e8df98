// Makes the media of examples/stream: a 16-second piece at 120 beats a
// minute (a beat every 500 ms, a bar every 2000 ms), synthesised here and
// written as Ogg Vorbis.
//
//   make_stream_media DIR     writes pulse.ogg into DIR
//
// Bars 1-2 are kick and pad, bars 3-6 add hi-hats, bass and chord stabs,
// bar 7 is a breakdown with an arpeggio and no kick, bar 8 builds up with a
// snare roll. The chords run Dm, Bb, F, C, one a bar.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kBeat = 0.5;  // seconds
constexpr int kBars = 8;
constexpr double kLength = kBars * 4 * kBeat;
constexpr double kTwoPi = 6.283185307179586;

double noteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Noise {
  uint32_t seed = 12345;
  double next() {
    seed = seed * 1664525u + 1013904223u;
    return double(seed >> 8) / 8388607.5 - 1.0;
  }
};

// Adds `voice(t)` for t from 0 to `duration` seconds, starting at `start`.
template <typename Voice>
void addVoice(std::vector<float>& mix, double start, double duration, Voice voice) {
  size_t first = size_t(start * kRate);
  size_t count = size_t(duration * kRate);
  for (size_t i = 0; i < count && first + i < mix.size(); ++i) mix[first + i] += float(voice(double(i) / kRate));
}

double saw(double phase) { return 2.0 * (phase - std::floor(phase)) - 1.0; }

// Root notes of the bar's chord (MIDI numbers) and its third and fifth.
struct Chord {
  int root, third, fifth;
};
const Chord kChords[4] = {{50, 53, 57}, {46, 50, 53}, {53, 57, 60}, {48, 52, 55}};  // Dm Bb F C

std::vector<float> composePiece() {
  std::vector<float> mix(size_t(kLength * kRate), 0.0f);
  Noise noise;

  for (int bar = 0; bar < kBars; ++bar) {
    const Chord& chord = kChords[bar % 4];
    double barStart = bar * 4 * kBeat;
    bool main = bar >= 2 && bar <= 5;
    bool breakdown = bar == 6;

    // Pad: the chord held through the bar, fading in and out.
    addVoice(mix, barStart, 4 * kBeat, [&](double t) {
      double envelope = std::min(1.0, t / 0.4) * std::min(1.0, (4 * kBeat - t) / 0.3);
      double sum = 0;
      for (int note : {chord.root + 12, chord.third + 12, chord.fifth + 12})
        sum += std::sin(kTwoPi * noteHz(note) * t) + 0.3 * std::sin(kTwoPi * noteHz(note) * 2.003 * t);
      return 0.05 * envelope * sum;
    });

    for (int beat = 0; beat < 4; ++beat) {
      double beatStart = barStart + beat * kBeat;
      if (!breakdown) {
        addVoice(mix, beatStart, 0.35, [](double t) {
          double phase = kTwoPi * (45.0 * t + 105.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
          return 0.8 * std::exp(-t / 0.12) * std::sin(phase);
        });
      }
      if (main) {
        addVoice(mix, beatStart + kBeat / 2, 0.05,
                 [&](double t) { return 0.12 * std::exp(-t / 0.012) * noise.next(); });
        // Bass: the root on every eighth, the octave on the off-beat.
        for (int eighth = 0; eighth < 2; ++eighth) {
          double hz = noteHz(chord.root - 12 + eighth * 12);
          double low = 0;
          addVoice(mix, beatStart + eighth * kBeat / 2, kBeat / 2 - 0.01, [&, hz](double t) {
            low += 0.12 * (saw(hz * t) - low);
            return 0.35 * std::exp(-t / 0.18) * low;
          });
        }
        // Chord stabs on the off-beats of beats 2 and 4.
        if (beat % 2 == 1) {
          double low = 0;
          addVoice(mix, beatStart + kBeat / 2, 0.2, [&](double t) {
            double sum = 0;
            for (int note : {chord.root + 12, chord.third + 12, chord.fifth + 12})
              sum += saw(noteHz(note) * t) + saw(noteHz(note) * 1.006 * t);
            low += 0.25 * (sum - low);
            return 0.06 * std::exp(-t / 0.07) * low;
          });
        }
      }
      if (breakdown) {
        // Arpeggio in sixteenths through the chord.
        const int notes[4] = {chord.root + 24, chord.third + 24, chord.fifth + 24, chord.third + 24};
        for (int step = 0; step < 4; ++step) {
          double hz = noteHz(notes[step]);
          addVoice(mix, beatStart + step * kBeat / 4, kBeat / 4, [hz](double t) {
            double square = std::sin(kTwoPi * hz * t) > 0 ? 1.0 : -1.0;
            return 0.07 * std::exp(-t / 0.06) * square;
          });
        }
      }
    }
    if (bar == kBars - 1) {
      // Build-up: a rising noise sweep and a snare roll in sixteenths.
      double low = 0;
      addVoice(mix, barStart, 4 * kBeat, [&](double t) {
        double amount = t / (4 * kBeat);
        low += (0.02 + 0.3 * amount) * (noise.next() - low);
        return 0.15 * amount * low;
      });
      for (int step = 0; step < 16; ++step)
        addVoice(mix, barStart + step * kBeat / 4, 0.1, [&, step](double t) {
          double body = std::sin(kTwoPi * 190.0 * t) * std::exp(-t / 0.03);
          return (0.05 + 0.2 * step / 15.0) * (0.6 * body + noise.next() * std::exp(-t / 0.05));
        });
    }
  }

  float peak = 0;
  for (float sample : mix) peak = std::max(peak, std::fabs(sample));
  if (peak > 0)
    for (float& sample : mix) sample *= 0.85f / peak;
  return mix;
}

bool writeOgg(const std::string& path, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  double quality = 0.1;  // small file, still clean enough for a demo
  sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
  bool written = sf_writef_float(file, samples.data(), sf_count_t(samples.size())) == sf_count_t(samples.size());
  return sf_close(file) == 0 && written;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::string dir = argc > 1 ? argv[1] : ".";
  if (!writeOgg(dir + "/pulse.ogg", composePiece())) {
    std::fprintf(stderr, "make_stream_media: cannot write %s/pulse.ogg\n", dir.c_str());
    return 1;
  }
  return 0;
}
