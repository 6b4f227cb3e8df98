#pragma once
#include <cstdint>
#include "host/lua_api.h"

extern int32_t use_fill;
extern int32_t use_stroke;
extern float stroke_color[4];
extern float fill_color[4];
extern float screen_background[4];

void vorami_setStyleDefaults();

// The style operations below the handlers. Those that act on OpenGL leave
// OpenGL alone until the window exists; the stored values change regardless.
void vorami_gfxBackground(float red, float green, float blue, float alpha);
void vorami_gfxFill(float red, float green, float blue, float alpha);
void vorami_gfxStroke(float red, float green, float blue, float alpha);
void vorami_gfxColor(float red, float green, float blue, float alpha);
// 0 selects flat shading, every other value smooth shading.
void vorami_gfxColorMode(lua_Integer mode);
void vorami_gfxStrokeWeight(float width);
void vorami_gfxPointSize(float size);
void vorami_gfxStipple(uint16_t factor, uint16_t pattern);
void vorami_gfxNoStipple();
// Enables blending with the equation and factors of the numbered mode.
void vorami_gfxBlending(lua_Integer mode);
void vorami_gfxNoBlending();

int vorami_luaStipple(lua_State* state);
int vorami_luaNoStipple(lua_State* state);
int vorami_luaBackground(lua_State* state);
int vorami_luaFill(lua_State* state);
int vorami_luaNoFill(lua_State* state);
int vorami_luaStroke(lua_State* state);
int vorami_luaNoStroke(lua_State* state);
int vorami_luaColor(lua_State* state);
int vorami_luaColorMode(lua_State* state);
int vorami_luaStrokeWeight(lua_State* state);
int vorami_luaPointSize(lua_State* state);
int vorami_luaBlending(lua_State* state);
int vorami_luaNoBlending(lua_State* state);
