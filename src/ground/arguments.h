// Script argument readers shared by the topics, and the warnings about likely mistakes in them: none raises a Lua
// error.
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

// On with `--warn` and in a live run: handlers then look at their arguments
// for what the engine reads as zeros or ignores, and say so. Off, each
// handler pays one test of this flag.
extern bool vorami_argumentWarnings;

// Writes "FILE:LINE: NAME WHAT" on standard error, where FILE:LINE is the
// script line that called the running handler and NAME the function's name,
// the first time that line calls that function with a mistake.
void vorami_warnCall(lua_State* state, const std::string& what);
// Warns about the first of arguments first .. last that is given but reads
// as 0 because it is no number.
void vorami_warnNonNumbers(lua_State* state, int first, int last);
// Warns about a call that OpenGL refuses between beginShape and endShape.
void vorami_warnInsideShape(lua_State* state);
// For a function that acts on OpenGL and reads arguments 1 .. numbers as
// numbers: warns about a call inside a shape, then about a non-number.
void vorami_warnDrawingCall(lua_State* state, int numbers);
// "3 numbers", "1 number", "no numbers": a count for a warning.
std::string vorami_countText(int count, const char* noun);
// Whether the script is between beginShape and endShape, as the warnings
// see it.
void vorami_noteShapeOpen(bool open);
// A new script: outside any shape, and no call site warned about yet, so a
// live run's reload names the mistakes the saved script still makes.
void vorami_resetArgumentWarnings();
