// Script argument readers that need more than a line.
#include "ground/arguments.h"

std::string vorami_valueText(lua_State* state, int index) {
  if (const char* text = lua_tostring(state, index)) return text;
  return std::string("(") + luaL_typename(state, index) + ")";
}
