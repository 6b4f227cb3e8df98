// Reading the kit's raw spectrum in tests.
#pragma once
#include <algorithm>
#include <vector>

#include "sound_kit/sound_kit.h"

constexpr int kBlock = 1024;  // frames the kit analyses at once
constexpr int kBins = 512;
constexpr double kPi = 3.14159265358979323846;

// A frequency that fits a whole number of periods into one block.
inline double binFrequency(int bin) { return bin * 44100.0 / kBlock; }

inline std::vector<float> spectrum() {
  float* s = FSOUND_DSP_GetSpectrum();
  return std::vector<float>(s, s + kBins);
}

inline int loudestBin(const std::vector<float>& s) {
  return static_cast<int>(std::max_element(s.begin(), s.end()) - s.begin());
}
