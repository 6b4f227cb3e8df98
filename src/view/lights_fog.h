#pragma once
#include "host/lua_api.h"

unsigned int getLightIndex(unsigned int number);
void setLightParameter4f(lua_State* state, unsigned int parameter);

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
