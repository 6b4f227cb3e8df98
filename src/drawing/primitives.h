#pragma once
#include "host/lua_api.h"

// The geometry operations below the handlers; none acts before the window
// exists. A corner is x, y and z.
void vorami_gfxLine(const float from[3], const float to[3]);
// The face in the fill colour, then the closed outline in the stroke colour,
// each only while its switch is on.
void vorami_gfxTriangle(const float a[3], const float b[3], const float c[3]);
// glBegin with the primitive of the numbered shape kind.
void vorami_gfxBeginShape(lua_Integer kind);
void vorami_gfxEndShape();
void vorami_gfxTexCoord(float s, float t);
void vorami_gfxVertex(double x, double y, double z);
void vorami_gfxNormal(double x, double y, double z);

int vorami_luaLine(lua_State* state);
int vorami_luaTriangle(lua_State* state);
int vorami_luaBeginShape(lua_State* state);
int vorami_luaEndShape(lua_State* state);
int vorami_luaVertex(lua_State* state);
int vorami_luaNormal(lua_State* state);
