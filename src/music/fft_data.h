// The smoothed 512-band spectrum of what plays.
#pragma once
#include "ground/script_function.h"

enum { SPECTRUM_BANDS = 512 };

// The smoothed spectrum handed to scripts; every value stays within [0, 1].
struct SpectrumState {
  float bands[SPECTRUM_BANDS];
};

const SpectrumState& vorami_spectrumState();
// Sets every band back to 0, as at start-up.
void vorami_resetSpectrumState();

// Switches the kit's spectrum unit on and resets the spectrum.
void vorami_startSpectrum();
// Blends one raw spectrum of SPECTRUM_BANDS values into the smoothed one.
void vorami_blendSpectrum(const float* raw);

// Blends the kit's newest raw spectrum into the smoothed one and returns its
// bands.
const float* vorami_readSpectrum();

extern const ScriptTopic vorami_spectrumTopic;
