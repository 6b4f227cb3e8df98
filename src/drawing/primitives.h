#pragma once
#include "host/lua_api.h"

int vorami_luaLine(lua_State* state);
int vorami_luaTriangle(lua_State* state);
int vorami_luaBeginShape(lua_State* state);
int vorami_luaEndShape(lua_State* state);
int vorami_luaVertex(lua_State* state);
int vorami_luaNormal(lua_State* state);
