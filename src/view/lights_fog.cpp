// PLACEHOLDER: replaced by the unit's real implementation.
#include "view/lights_fog.h"

unsigned int getLightIndex(unsigned int) { return 0; }
void setLightParameter4f(lua_State*, unsigned int) {}
int vorami_luaNoLights(lua_State*) { return 0; }
int vorami_luaLightEnabled(lua_State*) { return 0; }
int vorami_luaLightPosition(lua_State*) { return 0; }
int vorami_luaLightAmbient(lua_State*) { return 0; }
int vorami_luaLightDiffuse(lua_State*) { return 0; }
int vorami_luaLightSpotDirection(lua_State*) { return 0; }
int vorami_luaFogMode(lua_State*) { return 0; }
int vorami_luaFogDensity(lua_State*) { return 0; }
int vorami_luaFogStartEnd(lua_State*) { return 0; }
int vorami_luaFogColor(lua_State*) { return 0; }
