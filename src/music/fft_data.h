#pragma once
#include "host/lua_api.h"

enum { SPECTRUM_BANDS = 512 };

// The smoothed spectrum handed to scripts; every value stays within [0, 1].
extern float fftData[SPECTRUM_BANDS];

// Switches the kit's spectrum unit on and clears fftData.
void vorami_startSpectrum();
// Blends one raw spectrum of SPECTRUM_BANDS values into fftData.
void vorami_blendSpectrum(const float* raw);

int vorami_luaGetSoundFFT(lua_State* state);
