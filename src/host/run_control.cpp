// Run control: the run status and the script functions that steer the run.
#include "host/run_control.h"

#include <cstdio>

#include "ground/arguments.h"
#include "ground/window_handle.h"
#include "host/run_clock.h"

int status = STATUS_SETTING_UP;

void vorami_finishSetup() {
  // A stepped run whose pause is cut short ends there.
  status = vorami_pauseRun(3) ? STATUS_DRAWING : STATUS_FINISHED;
}

void vorami_finishRun() { status = STATUS_FINISHED; }

void vorami_trace(const std::string& text) {
  std::fputs("trace: ", stderr);
  std::fputs(text.c_str(), stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

namespace {

int vorami_luaSwapBuffers(lua_State*) {
  vorami_swapWindow();
  return 0;
}

int vorami_luaTrace(lua_State* state) {
  vorami_trace(vorami_valueText(state, 1));
  return 0;
}

int vorami_luaSetupIsDone(lua_State*) {
  vorami_finishSetup();
  return 0;
}

int vorami_luaQuit(lua_State*) {
  vorami_finishRun();
  return 0;
}

const ScriptFunction runControlFunctions[] = {
    {13, "swap_buffers", vorami_luaSwapBuffers},
    {15, "trace", vorami_luaTrace},
    {20, "setupIsDone", vorami_luaSetupIsDone},
    {21, "quit", vorami_luaQuit},
};

}  // namespace

const ScriptTopic vorami_runControlTopic = vorami_topic(runControlFunctions);
