#pragma once
#include "host/lua_api.h"

int vorami_gfxLoadImage(const char* path);
void vorami_gfxShowImage(int texture, float x, float y, float w, float h);
void vorami_gfxLoadingProgressBar(float fraction);

int vorami_luaLoadingProgressBar(lua_State* state);
int vorami_luaLoadImage(lua_State* state);
int vorami_luaImage(lua_State* state);
int vorami_luaUseTexture(lua_State* state);
int vorami_luaNoTexture(lua_State* state);
