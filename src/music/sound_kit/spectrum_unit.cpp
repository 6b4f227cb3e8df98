// PLACEHOLDER: replaced by the unit's real implementation.
#include "music/sound_kit/spectrum_unit.h"
#include "music/sound_kit/sound_kit.h"

void vorami_kitAnalyseMix(const float*, int) {}
void vorami_kitResetSpectrum() {}
