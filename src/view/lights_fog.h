#pragma once
#include "host/lua_api.h"

unsigned int getLightIndex(unsigned int number);
void setLightParameter4f(lua_State* state, unsigned int parameter);

// The operations below the handlers; light is an OpenGL light enumerant,
// parameter an OpenGL light parameter name.
void vorami_gfxSwitchLight(unsigned int light, bool on);
void vorami_gfxSetLightParameter(unsigned int light, unsigned int parameter, const float values[4]);
void vorami_gfxNoLights();
void vorami_gfxSetFogMode(lua_Integer mode);
void vorami_gfxSetFogDensity(float density);
void vorami_gfxSetFogStartEnd(float start, float end);
void vorami_gfxSetFogColor(const float color[4]);

int vorami_luaNoLights(lua_State* state);
int vorami_luaLightEnabled(lua_State* state);
int vorami_luaLightPosition(lua_State* state);
int vorami_luaLightAmbient(lua_State* state);
int vorami_luaLightDiffuse(lua_State* state);
int vorami_luaLightSpotDirection(lua_State* state);
int vorami_luaFogMode(lua_State* state);
int vorami_luaFogDensity(lua_State* state);
int vorami_luaFogStartEnd(lua_State* state);
int vorami_luaFogColor(lua_State* state);
