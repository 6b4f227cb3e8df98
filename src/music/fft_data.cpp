// The smoothed 512-band spectrum of what plays.
#include "music/fft_data.h"

#include "ground/lua_api.h"
#include "sound_kit/sound_kit.h"

namespace {

SpectrumState spectrum{};

}  // namespace

const SpectrumState& vorami_spectrumState() { return spectrum; }

void vorami_resetSpectrumState() { spectrum = SpectrumState{}; }

void vorami_startSpectrum() {
  FSOUND_DSP_SetActive(FSOUND_DSP_GetFFTUnit(), true);
  vorami_resetSpectrumState();
}

// Every rounding step is a statement of its own, so a compiler that fuses
// multiply-adds only within one expression keeps each single-precision step.
void vorami_blendSpectrum(const float* raw) {
  // A silent mix leaves the smoothed spectrum as it is: it freezes, not fades.
  if (raw[0] == 0.0f) return;

  // Lift the high bins by a weight rising with the bin number, and take off
  // a share of the constant part that falls with it.
  float weighted[SPECTRUM_BANDS];
  float weight = 1.0f;
  float highest = 1.0f;
  float lowest = 0.0f;
  for (int i = 0; i < SPECTRUM_BANDS; ++i) {
    float lifted = weight * raw[i];
    double constantPart = 512.0 / (i + 1) * static_cast<double>(raw[0]);
    weighted[i] = static_cast<float>(static_cast<double>(lifted) - constantPart);
    if (weighted[i] > highest) highest = weighted[i];
    if (weighted[i] < lowest) lowest = weighted[i];
    weight += 5.0f;
  }

  // highest starts at 1 and lowest at 0, so the range is never below 1.
  float range = highest - lowest;
  for (int i = 0; i < SPECTRUM_BANDS; ++i) {
    float normalised = (weighted[i] - lowest) / range;
    float kept = spectrum.bands[i] * 0.7f;
    float added = normalised * 0.3f;
    spectrum.bands[i] = kept + added;
  }
}

const float* vorami_readSpectrum() {
  vorami_blendSpectrum(FSOUND_DSP_GetSpectrum());
  return spectrum.bands;
}

namespace {

int vorami_luaGetSoundFFT(lua_State* state) {
  const float* bands = vorami_readSpectrum();
  lua_createtable(state, 0, 0);
  for (int k = 1; k <= SPECTRUM_BANDS; ++k) {
    lua_pushnumber(state, bands[k - 1]);
    lua_rawseti(state, -2, k);
  }
  return 1;
}

const ScriptFunction spectrumFunctions[] = {
    {12, "getSoundFFT", vorami_luaGetSoundFFT, ScriptResult::Table},
};

}  // namespace

const ScriptTopic vorami_spectrumTopic = vorami_topic(spectrumFunctions);
