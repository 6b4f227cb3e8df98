// Script argument readers shared by the topics: none raises a Lua error.
#pragma once
#include <string>

#include "ground/lua_api.h"

// Argument `index` read as a number (0 when it is none) in single precision.
inline float vorami_floatArgument(lua_State* state, int index) {
  return static_cast<float>(lua_tonumber(state, index));
}

// Arguments first .. first + count - 1 read as single-precision numbers.
inline void vorami_floatArguments(lua_State* state, int first, int count, float* values) {
  for (int i = 0; i < count; ++i) values[i] = vorami_floatArgument(state, first + i);
}

// A value's text up to its first zero byte, or its type in brackets for a
// value that has no text, so a line that shows it is always written.
std::string vorami_valueText(lua_State* state, int index);
