// PLACEHOLDER: replaced by the unit's real implementation.
#include "drawing/images.h"

int vorami_gfxLoadImage(const char*) { return 0; }
void vorami_gfxShowImage(int, float, float, float, float) {}
void vorami_gfxLoadingProgressBar(float) {}
int vorami_luaLoadingProgressBar(lua_State*) { return 0; }
int vorami_luaLoadImage(lua_State*) { return 0; }
int vorami_luaImage(lua_State*) { return 0; }
int vorami_luaUseTexture(lua_State*) { return 0; }
int vorami_luaNoTexture(lua_State*) { return 0; }
