// The script host: the Lua state, the registry of script functions, the script's run and errors.
#pragma once
#include <string>

#include "ground/lua_api.h"
#include "ground/script_function.h"

// What the script host holds for the run.
struct ScriptHostState {
  // The one Lua state: made at start-up, closed at shut-down (and replaced
  // by a live run's reload).
  lua_State* lua = nullptr;
};

extern ScriptHostState vorami_scriptHost;

// Creates the Lua state with every standard library; vorami_scriptHost.lua holds it.
void vorami_openScriptState();
// Stores the engine's script functions in the global table, in registry
// order, and starts the argument warnings afresh; with them on, each
// function carries its name for them.
void vorami_registerFunctions(lua_State* state);
// Loads and runs the file once: 0 when it could not be loaded, else 1, also
// when its main chunk raised an error; `raised`, if given, tells which.
int vorami_runScript(const char* path, bool* raised = nullptr);
// Writes "ERROR -- " and the error on top of the stack, and pops it, for a
// non-zero Lua status; returns the line written, without its line break
// ("" for status 0).
std::string vorami_reportErrors(lua_State* state, int luaStatus);

// Number of engine functions, and each of them (0 to the count less one) in
// registry order, the order of their places.
int vorami_functionCount();
const ScriptFunction& vorami_function(int index);
