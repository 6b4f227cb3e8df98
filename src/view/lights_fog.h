// The eight fixed-function lights and fog.
#pragma once
#include "ground/script_function.h"

enum class FogMode {
  Off,
  Linear,
  Exponential,
  SquaredExponential,
  KeepMode,  // on, with the mode in force
};

// The OpenGL light for a script light number: GL_LIGHT0 + number for 0 to 7,
// GL_LIGHT0 for every other number.
unsigned int vorami_lightIndex(unsigned int number);

// The lights and fog keep nothing themselves: all of it is the renderer's. Once the
// window exists, sets it back to a new window's: lighting, every light and fog
// off, each light's position, ambient and diffuse colour and spot direction,
// and the fog's mode, density, start, end, colour and hint at their initial
// values.
void vorami_resetLightsFogState();

// The operations below the handlers; light is an OpenGL light enumerant,
// parameter an OpenGL light parameter name. None acts before the window exists.
void vorami_gfxSwitchLight(unsigned int light, bool on);
void vorami_gfxSetLightParameter(unsigned int light, unsigned int parameter, const float values[4]);
void vorami_gfxNoLights();
void vorami_gfxSetFogMode(FogMode mode);
void vorami_gfxSetFogDensity(float density);
void vorami_gfxSetFogStartEnd(float start, float end);
void vorami_gfxSetFogColor(const float color[4]);

extern const ScriptTopic vorami_lightsFogTopic;
