#pragma once
// The Lua 5.1 C API with C linkage, for every unit that reads script arguments.
#include <lua.hpp>

// Argument `index` read as a number (0 when it is none) in single precision.
inline float vorami_floatArgument(lua_State* state, int index) {
  return static_cast<float>(lua_tonumber(state, index));
}
