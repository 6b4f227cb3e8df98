// Run control: the run status and the script functions that steer the run.
#include "run_control/run_control.h"

#include <cstdio>

#include "ground/arguments.h"
#include "ground/window_handle.h"
#include "render/renderer.h"
#include "run_control/run_clock.h"

RunState vorami_runState;

void vorami_finishSetup() {
  // A live run does not pause; a stepped run whose pause is cut short ends
  // there.
  vorami_runState.status = vorami_runState.setupPauseSkipped || vorami_pauseRun(3) ? STATUS_DRAWING : STATUS_FINISHED;
}

void vorami_resetRunState() { vorami_runState.status = STATUS_SETTING_UP; }

void vorami_skipSetupPause(bool skip) { vorami_runState.setupPauseSkipped = skip; }

void vorami_finishRun() { vorami_runState.status = STATUS_FINISHED; }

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
