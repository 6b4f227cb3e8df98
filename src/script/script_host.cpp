// The script host: the Lua state, the registry of script functions, the script's run and errors.
#include "script/script_host.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "drawing/images.h"
#include "drawing/loading_bar.h"
#include "drawing/primitives.h"
#include "drawing/style_state.h"
#include "ground/arguments.h"
#ifdef VORAMI_LUAJIT
#include "script/compiled_calls.h"
#endif
#include "music/fft_data.h"
#include "music/playback.h"
#include "run_control/run_control.h"
#include "view/lights_fog.h"
#include "view/projection.h"
#include "window/window_setup.h"

ScriptHostState vorami_scriptHost;

namespace {

// Every topic's table; each entry carries its own place in the order.
const ScriptTopic* const topics[] = {
    &vorami_musicTopic,      &vorami_spectrumTopic,   &vorami_runControlTopic, &vorami_loadingBarTopic,
    &vorami_windowTopic,     &vorami_primitivesTopic, &vorami_styleTopic,      &vorami_imagesTopic,
    &vorami_projectionTopic, &vorami_lightsFogTopic,
};

// The functions of every topic, in registration order.
const std::vector<const ScriptFunction*>& registry() {
  static const std::vector<const ScriptFunction*> functions = [] {
    std::vector<const ScriptFunction*> all;
    for (const ScriptTopic* topic : topics)
      for (int i = 0; i < topic->count; ++i) all.push_back(&topic->functions[i]);
    std::sort(all.begin(), all.end(),
              [](const ScriptFunction* a, const ScriptFunction* b) { return a->place < b->place; });
    return all;
  }();
  return functions;
}

}  // namespace

int vorami_functionCount() { return static_cast<int>(registry().size()); }

const ScriptFunction& vorami_function(int index) { return *registry().at(static_cast<size_t>(index)); }

void vorami_openScriptState() {
  vorami_scriptHost.lua = luaL_newstate();
  luaL_openlibs(vorami_scriptHost.lua);
}

void vorami_registerFunctions(lua_State* state) {
  // With warnings on, each handler carries its name, for the warnings to
  // give whatever name the script called it by.
  const int upvalues = vorami_argumentWarnings ? 1 : 0;
  for (const ScriptFunction* function : registry()) {
    if (upvalues) lua_pushstring(state, function->name);
    lua_pushcclosure(state, function->handler, upvalues);
    lua_setfield(state, LUA_GLOBALSINDEX, function->name);
  }
  vorami_resetArgumentWarnings();
#ifdef VORAMI_LUAJIT
  // The compiled bindings check nothing: with warnings on the handlers stay.
  if (!vorami_argumentWarnings) vorami_bindCompiledCalls(state);
#endif
}

int vorami_runScript(const char* path, bool* raised) {
  int loaded = luaL_loadfile(vorami_scriptHost.lua, path);
  if (loaded != 0) {
    vorami_reportErrors(vorami_scriptHost.lua, loaded);
    return 0;
  }
  int ran = lua_pcall(vorami_scriptHost.lua, 0, LUA_MULTRET, 0);
  vorami_reportErrors(vorami_scriptHost.lua, ran);
  if (raised) *raised = ran != 0;
  return 1;
}

std::string vorami_reportErrors(lua_State* state, int luaStatus) {
  if (luaStatus == 0) return "";
  std::string line = "ERROR -- " + vorami_valueText(state, -1);
  std::fputs(line.c_str(), stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  lua_pop(state, 1);
  return line;
}
