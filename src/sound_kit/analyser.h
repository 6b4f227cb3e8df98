// The analyser: the spectrum of the mix, fed on the audio thread, read on the main thread.
#pragma once

struct SpectrumAnalyser;

// The one analyser, switched off until told otherwise; its transform is made
// by the first call (main thread). Null when that allocation fails.
SpectrumAnalyser* vorami_kitAnalyser();
void vorami_kitSetAnalyserActive(SpectrumAnalyser* analyser, bool active);
// The 512 magnitudes in [0, 1] of the latest analysed block, copied for the
// main thread; they stay valid until the next call.
float* vorami_kitReadSpectrum();

// Takes `frames` interleaved stereo frames of the unclipped mix, in floats
// where 1.0 is 32768 in 16-bit units. Every full block of 1024 frames is
// analysed while the unit is active. Never allocates or blocks.
void vorami_kitAnalyseMix(const float* stereo, int frames);
// Analyses the last 1024 frames handed in (silence before the first), however
// they fall across blocks, as the spectrum read next. Same thread as the mix.
void vorami_kitAnalyseLatest();
// Output closed: switches the unit off, forgets any partly filled block and
// clears the spectrum. Called once the mixer has stopped.
void vorami_kitResetSpectrum();
