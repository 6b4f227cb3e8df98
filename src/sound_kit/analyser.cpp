// The analyser: a 1024-frame transform of the mix into 512 magnitudes, handed over without locks.
#include "sound_kit/analyser.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <atomic>
#include <cmath>

// The analyser runs on the audio thread and hands each finished spectrum to
// the main thread through a triple buffer: the audio thread always writes a
// buffer of its own, then swaps it with the shared one in a single atomic
// exchange; the main thread swaps the shared one out for reading. Neither side
// ever waits, and no buffer is read while it is being written.

namespace {

constexpr int kBlockFrames = 1024;
constexpr int kBins = 512;
constexpr float kMagnitudeScale = 4000.0f;
// Marks the shared buffer as holding an analysis the main thread has not taken.
constexpr unsigned kFresh = 4;

}  // namespace

struct SpectrumAnalyser {
  kiss_fftr_cfg transform = nullptr;
  std::atomic<bool> active{false};

  // Audio thread only: the block being filled and the last one finished, so
  // the last kBlockFrames frames mixed are the finished block's tail and the
  // filled part of this one.
  float block[kBlockFrames] = {};
  int filled = 0;
  float finished[kBlockFrames] = {};
  float latest[kBlockFrames] = {};
  kiss_fft_cpx bins[kBlockFrames / 2 + 1] = {};
  unsigned writing = 0;

  // Index of the buffer passed between the threads, with kFresh when unread.
  std::atomic<unsigned> shared{1};
  float buffers[3][kBins] = {};

  // Main thread only.
  unsigned reading = 2;
  float snapshot[kBins] = {};
};

namespace {

SpectrumAnalyser unit;

void analyse(const float* samples) {
  kiss_fftr(unit.transform, samples, unit.bins);
  float* out = unit.buffers[unit.writing];
  for (int k = 0; k < kBins; ++k) {
    const kiss_fft_cpx& bin = unit.bins[k];
    float magnitude = std::sqrt(bin.r * bin.r + bin.i * bin.i) / kMagnitudeScale;
    out[k] = std::min(magnitude, 1.0f);
  }
  unit.writing = unit.shared.exchange(unit.writing | kFresh, std::memory_order_acq_rel) & ~kFresh;
}

}  // namespace

SpectrumAnalyser* vorami_kitAnalyser() {
  // The transform's tables are made here, on the main thread, so the audio
  // thread never allocates; they live as long as the program.
  if (!unit.transform) unit.transform = kiss_fftr_alloc(kBlockFrames, 0, nullptr, nullptr);
  return unit.transform ? &unit : nullptr;
}

void vorami_kitSetAnalyserActive(SpectrumAnalyser* analyser, bool active) {
  analyser->active.store(active, std::memory_order_release);
}

float* vorami_kitReadSpectrum() {
  if (unit.shared.load(std::memory_order_acquire) & kFresh)
    unit.reading = unit.shared.exchange(unit.reading, std::memory_order_acq_rel) & ~kFresh;
  std::copy(unit.buffers[unit.reading], unit.buffers[unit.reading] + kBins, unit.snapshot);
  return unit.snapshot;
}

void vorami_kitAnalyseMix(const float* stereo, int frames) {
  if (!unit.active.load(std::memory_order_acquire)) {
    // A unit switched on again starts with a fresh block.
    unit.filled = 0;
    return;
  }
  while (frames > 0) {
    int taken = std::min(frames, kBlockFrames - unit.filled);
    float* mono = unit.block + unit.filled;
    // Mono in 16-bit units, scaled by 1/1024: (l + r) / 2 * 32768 / 1024.
    for (int i = 0; i < taken; ++i) mono[i] = (stereo[2 * i] + stereo[2 * i + 1]) * 16.0f;
    stereo += 2 * taken;
    frames -= taken;
    unit.filled += taken;
    if (unit.filled == kBlockFrames) {
      analyse(unit.block);
      std::copy(unit.block, unit.block + kBlockFrames, unit.finished);
      unit.filled = 0;
    }
  }
}

void vorami_kitAnalyseLatest() {
  if (!unit.active.load(std::memory_order_acquire)) return;
  std::copy(unit.finished + unit.filled, unit.finished + kBlockFrames, unit.latest);
  std::copy(unit.block, unit.block + unit.filled, unit.latest + (kBlockFrames - unit.filled));
  analyse(unit.latest);
}

void vorami_kitResetSpectrum() {
  unit.active.store(false, std::memory_order_release);
  unit.filled = 0;
  std::fill(unit.finished, unit.finished + kBlockFrames, 0.0f);
  for (float* buffer : unit.buffers) std::fill(buffer, buffer + kBins, 0.0f);
  std::fill(unit.snapshot, unit.snapshot + kBins, 0.0f);
  unit.shared.store(1, std::memory_order_release);
  unit.writing = 0;
  unit.reading = 2;
}
