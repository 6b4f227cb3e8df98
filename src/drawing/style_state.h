#pragma once
#include <cstdint>
#include "host/lua_api.h"

extern int32_t use_fill;
extern int32_t use_stroke;
extern float stroke_color[4];
extern float fill_color[4];
extern float screen_background[4];

void vorami_setStyleDefaults();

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
