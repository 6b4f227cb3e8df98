// The LuaJIT build's FFI bindings of the most called script functions, for compiled loops.
#pragma once
#include "ground/lua_api.h"

// Replaces the global handlers of vertex, normal, color, line and triangle
// with Lua functions that read their arguments as the handlers do and call
// the operations through the FFI.
void vorami_bindCompiledCalls(lua_State* state);
