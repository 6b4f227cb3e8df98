// PLACEHOLDER: replaced by the unit's real implementation.
#include "drawing/primitives.h"

int vorami_luaLine(lua_State*) { return 0; }
int vorami_luaTriangle(lua_State*) { return 0; }
int vorami_luaBeginShape(lua_State*) { return 0; }
int vorami_luaEndShape(lua_State*) { return 0; }
int vorami_luaVertex(lua_State*) { return 0; }
int vorami_luaNormal(lua_State*) { return 0; }
