// The eight fixed-function lights and fog.
#include "view/lights_fog.h"

#include <GL/gl.h>

#include <climits>
#include <cstdio>
#include <string>

#include "drawing/vertex_batch.h"
#include "ground/arguments.h"
#include "ground/window_handle.h"
#include "render/renderer.h"

namespace {

// Turns script calls about lights and fog into renderer settings. A Lua handler first gives its
// warnings if vorami_argumentWarnings is set, then converts its arguments and passes them to a
// vorami_gfx function, which does nothing until vorami_gfxReady holds. Between the two layers a
// light travels as an OpenGL name counted from GL_LIGHT0, and the lower layer subtracts GL_LIGHT0
// again to get the renderer's index, 0 to 7. The table at the end ties the handlers to their
// script names.
const unsigned int kLightCount = 8;

// The light parameter an OpenGL parameter name stands for; the handlers
// pass only these four.
LightParameter lightParameterFor(unsigned int parameter) {
  switch (parameter) {
    case GL_AMBIENT: return LightParameter::Ambient;
    case GL_DIFFUSE: return LightParameter::Diffuse;
    case GL_SPOT_DIRECTION: return LightParameter::SpotDirection;
    // GL_POSITION arrives here, and so would a parameter not listed above.
    default: return LightParameter::Position;
  }
}

}  // namespace

void vorami_resetLightsFogState() {
  if (vorami_gfxReady()) vorami_renderer().resetLightsFog();
}

// A number out of range falls back to the first light instead of failing: 3 gives GL_LIGHT0 + 3,
// but 8 gives GL_LIGHT0.
unsigned int vorami_lightIndex(unsigned int number) { return number < kLightCount ? GL_LIGHT0 + number : GL_LIGHT0; }

void vorami_gfxSwitchLight(unsigned int light, bool on) {
  if (!vorami_gfxReady()) return;
  // Switching a light off leaves lighting itself on; only noLights ends it.
  Renderer& renderer = vorami_renderer();
  // The subtraction is unsigned, so `light` must be a name from vorami_lightIndex; a plain 0 to 7
  // would wrap to a huge index.
  renderer.setLightOn(light - GL_LIGHT0, on);
  if (on) renderer.setLighting(true);
}

void vorami_gfxSetLightParameter(unsigned int light, unsigned int parameter, const float values[4]) {
  if (vorami_gfxReady()) vorami_renderer().setLight(light - GL_LIGHT0, lightParameterFor(parameter), values);
}

// Ends lighting as a whole and makes no setLightOn call; the next light switched on brings
// lighting back through vorami_gfxSwitchLight.
void vorami_gfxNoLights() {
  if (vorami_gfxReady()) vorami_renderer().setLighting(false);
}

void vorami_gfxSetFogMode(FogMode mode) {
  if (!vorami_gfxReady()) return;
  Renderer& renderer = vorami_renderer();
  switch (mode) {
    // Returns at once, since every other mode goes on to the setFog(true) below.
    case FogMode::Off: renderer.setFog(false); return;
    case FogMode::Linear: renderer.setFogFormula(FogFormula::Linear); break;
    case FogMode::Exponential: renderer.setFogFormula(FogFormula::Exponential); break;
    case FogMode::SquaredExponential: renderer.setFogFormula(FogFormula::SquaredExponential); break;
    // Sets no formula, so fog comes on with the one the renderer already has.
    case FogMode::KeepMode: break;
  }
  renderer.setFog(true);
}

void vorami_gfxSetFogDensity(float density) {
  if (vorami_gfxReady()) vorami_renderer().setFogDensity(density);
}

void vorami_gfxSetFogStartEnd(float start, float end) {
  if (vorami_gfxReady()) vorami_renderer().setFogRange(start, end);
}

void vorami_gfxSetFogColor(const float color[4]) {
  if (vorami_gfxReady()) vorami_renderer().setFogColor(color);
}

namespace {

// Lua integers are wider than a light number: anything that does not fit an
// unsigned 32-bit value (negatives included) must stay out of range rather
// than wrap around into 0..7.
unsigned int lightIndexArgument(lua_State* state, int index) {
  const lua_Integer number = lua_tointeger(state, index);
  // UINT_MAX is itself out of range, so vorami_lightIndex answers with the first light. Without
  // this test 4294967299 would be cut down to 3 and change the fourth light.
  if (number < 0 || static_cast<unsigned long long>(number) > UINT_MAX) return vorami_lightIndex(UINT_MAX);
  return vorami_lightIndex(static_cast<unsigned int>(number));
}

void warnLightParameter(lua_State* state) {
  const int count = lua_gettop(state);
  // Five arguments are the light number and its four values. A shorter call gets its own text
  // here, and the general check handles the rest.
  if (count <= 4) {
    vorami_warnInsideShape(state);
    vorami_warnCall(state, "got " + vorami_countText(count, "argument") + "; needs 5, so the missing numbers read 0");
    return;
  }
  vorami_warnDrawingCall(state, 5);
}

// The shared body of the four light-parameter functions: light number and
// four values; a call with fewer says so and sets the missing values to 0.
void setLightParameter4f(lua_State* state, unsigned int parameter) {
  if (vorami_argumentWarnings) warnLightParameter(state);
  const unsigned int light = lightIndexArgument(state, 1);
  // Printed whether or not argument warnings are on, and flushed so that it shows at once even
  // when stdout is buffered.
  if (lua_gettop(state) <= 4) {
    std::puts("Missing parameter in light call!");
    std::fflush(stdout);
  }
  float values[4];
  vorami_floatArguments(state, 2, 4, values);
  vorami_gfxSetLightParameter(light, parameter, values);
}

// A number outside 0 to 3 still turns fog on, with its formula unchanged. A missing or non-numeric
// argument reads as 0 in lua_tointeger, and so turns fog off.
FogMode fogModeFromNumber(lua_Integer number) {
  switch (number) {
    case 0: return FogMode::Off;
    case 1: return FogMode::Linear;
    case 2: return FogMode::Exponential;
    case 3: return FogMode::SquaredExponential;
    default: return FogMode::KeepMode;
  }
}

int vorami_luaNoLights(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 0);
  vorami_gfxNoLights();
  return 0;
}

int vorami_luaLightEnabled(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 1);
  // Lua's truth rules apply: a missing second argument counts as false and switches the light off,
  // while the number 0 counts as true.
  vorami_gfxSwitchLight(lightIndexArgument(state, 1), lua_toboolean(state, 2) != 0);
  return 0;
}

int vorami_luaLightPosition(lua_State* state) {
  setLightParameter4f(state, GL_POSITION);
  return 0;
}

int vorami_luaLightAmbient(lua_State* state) {
  setLightParameter4f(state, GL_AMBIENT);
  return 0;
}

int vorami_luaLightDiffuse(lua_State* state) {
  setLightParameter4f(state, GL_DIFFUSE);
  return 0;
}

int vorami_luaLightSpotDirection(lua_State* state) {
  setLightParameter4f(state, GL_SPOT_DIRECTION);
  return 0;
}

int vorami_luaFogMode(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 1);
  vorami_gfxSetFogMode(fogModeFromNumber(lua_tointeger(state, 1)));
  return 0;
}

int vorami_luaFogDensity(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 1);
  vorami_gfxSetFogDensity(vorami_floatArgument(state, 1));
  return 0;
}

int vorami_luaFogStartEnd(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 2);
  vorami_gfxSetFogStartEnd(vorami_floatArgument(state, 1), vorami_floatArgument(state, 2));
  return 0;
}

int vorami_luaFogColor(lua_State* state) {
  if (vorami_argumentWarnings) vorami_warnDrawingCall(state, 4);
  float color[4];
  vorami_floatArguments(state, 1, 4, color);
  vorami_gfxSetFogColor(color);
  return 0;
}

// The handlers are local to this file and reach scripts through this table alone, so a new one
// needs an entry here.
const ScriptFunction lightsFogFunctions[] = {
    {53, "noLights", vorami_luaNoLights},
    {54, "lightEnabled", vorami_luaLightEnabled},
    {55, "lightPosition", vorami_luaLightPosition},
    {56, "lightAmbient", vorami_luaLightAmbient},
    {57, "lightDiffuse", vorami_luaLightDiffuse},
    {58, "lightSpotDirection", vorami_luaLightSpotDirection},
    {59, "fogMode", vorami_luaFogMode},
    {60, "fogDensity", vorami_luaFogDensity},
    {61, "fogStartEnd", vorami_luaFogStartEnd},
    {62, "fogColor", vorami_luaFogColor},
};

}  // namespace

const ScriptTopic vorami_lightsFogTopic = vorami_topic(lightsFogFunctions);
