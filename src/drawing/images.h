#pragma once
#include "host/lua_api.h"

// The image operations below the handlers; before the window exists nothing
// reaches OpenGL and a load fails.
// Loads a file into a new texture: its name, or 0 after the two error lines.
int vorami_gfxLoadImage(const char* path);
void vorami_gfxShowImage(int texture, float x, float y, float w, float h);
void vorami_gfxUseTexture(int texture);
void vorami_gfxNoTexture();
void vorami_gfxLoadingProgressBar(float fraction);

int vorami_luaLoadingProgressBar(lua_State* state);
int vorami_luaLoadImage(lua_State* state);
int vorami_luaImage(lua_State* state);
int vorami_luaUseTexture(lua_State* state);
int vorami_luaNoTexture(lua_State* state);
