// Script argument readers that need more than a line.
#include "ground/arguments.h"

#include <cstdio>

std::string vorami_valueText(lua_State* state, int index) {
  // Numbers in the reference interpreter's format on every build: LuaJIT's
  // own writes every NaN as "nan", whatever its sign.
  if (lua_type(state, index) == LUA_TNUMBER) {
    char text[64];
    std::snprintf(text, sizeof text, "%.14g", static_cast<double>(lua_tonumber(state, index)));
    return text;
  }
  if (const char* text = lua_tostring(state, index)) return text;
  return std::string("(") + luaL_typename(state, index) + ")";
}
