#pragma once
#include "host/lua_api.h"

extern lua_State* L;

// Creates the Lua state with every standard library; L holds it.
void vorami_openScriptState();
// Stores the engine's script functions in the global table, in registry order.
void vorami_registerFunctions(lua_State* state);
int vorami_runScript(const char* path);
void vorami_reportErrors(lua_State* state, int status);

// Number of engine functions, and their names in registry order.
extern const int vorami_functionCount;
const char* vorami_functionName(int index);

int vorami_luaTrace(lua_State* state);
