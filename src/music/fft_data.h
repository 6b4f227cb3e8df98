// The smoothed 512-band spectrum of what plays.
#pragma once
#include "ground/script_function.h"

enum { SPECTRUM_BANDS = 512 };

// The smoothed spectrum handed to scripts; every value stays within [0, 1].
extern float fftData[SPECTRUM_BANDS];

// Switches the kit's spectrum unit on and clears fftData.
void vorami_startSpectrum();
// Blends one raw spectrum of SPECTRUM_BANDS values into fftData.
void vorami_blendSpectrum(const float* raw);

// Blends the kit's newest raw spectrum into fftData and returns it.
const float* vorami_readSpectrum();

extern const ScriptTopic vorami_spectrumTopic;
