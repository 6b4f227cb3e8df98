// The loading bar that set-up shows while it loads.
#pragma once
#include "ground/script_function.h"

// Clears to yellow, draws a black bar of the fraction's length and shows it.
void vorami_gfxLoadingProgressBar(float fraction);

extern const ScriptTopic vorami_loadingBarTopic;
