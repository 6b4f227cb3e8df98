// PLACEHOLDER: replaced by the unit's real implementation.
#include "music/spectrum.h"

float fftData[SPECTRUM_BANDS];
void vorami_startSpectrum() {}
void vorami_blendSpectrum(const float*) {}
int vorami_luaGetSoundFFT(lua_State*) { return 0; }
