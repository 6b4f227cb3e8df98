#pragma once
// The kit's analyser of the mix, fed by the mixer on the audio thread.

// Takes `frames` interleaved stereo frames of the unclipped mix, in floats
// where 1.0 is 32768 in 16-bit units. Every full block of 1024 frames is
// analysed while the unit is active. Never allocates or blocks.
void vorami_kitAnalyseMix(const float* stereo, int frames);
// Output closed: switches the unit off, forgets any partly filled block and
// clears the spectrum. Called once the mixer has stopped.
void vorami_kitResetSpectrum();
