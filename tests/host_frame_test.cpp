// The frame loop's run states, events and Lua stack, driven in-process.
#include <SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine_session.h"
#include "run/run.h"
#include "run_control/run_control.h"
#include "script/script_host.h"

namespace {

class FrameLoop : public testing::Test {
 protected:
  void TearDown() override { stopEngine(); }
  // Number of times the script's counter `n` was bumped.
  int count(const char* name) { return static_cast<int>(evalNumber(name)); }
};

TEST_F(FrameLoop, WithoutSetupTheFirstFrameDraws) {
  startEngine();
  runLua("drawn = 0 function draw(t) drawn = drawn + 1 last = t end");
  ASSERT_EQ(vorami_runState.status, STATUS_SETTING_UP);
  vorami_render();
  EXPECT_EQ(vorami_runState.status, STATUS_DRAWING);
  EXPECT_EQ(count("drawn"), 1);
  EXPECT_GE(evalNumber("last"), 0);
}

TEST_F(FrameLoop, DrawClockStartsWithTheFirstWindow) {
  startEngine();
  SDL_Delay(30);
  const Uint32 beforeWindow = SDL_GetTicks();
  runLua("size(64, 64) function draw(t) first = first or t end");
  vorami_render();
  vorami_render();
  EXPECT_LE(evalNumber("first"), static_cast<double>(SDL_GetTicks() - beforeWindow));
}

TEST_F(FrameLoop, NonFunctionSetupAndDrawCountAsAbsent) {
  for (const char* values : {"setup = 5 draw = {}", "setup = 'f' draw = true", "setup = nil draw = nil"}) {
    startEngine();
    runLua(values);
    int top = lua_gettop(vorami_scriptHost.lua);
    for (int frame = 0; frame < 50; ++frame) vorami_render();
    EXPECT_EQ(vorami_runState.status, STATUS_DRAWING) << values;
    EXPECT_EQ(lua_gettop(vorami_scriptHost.lua), top) << values;
    stopEngine();
  }
  startEngine();
}

TEST_F(FrameLoop, SetupWithoutSetupIsDoneRunsEveryFrame) {
  startEngine();
  runLua("n = 0 drawn = 0 function setup() n = n + 1 end function draw() drawn = drawn + 1 end");
  for (int frame = 0; frame < 10; ++frame) vorami_render();
  EXPECT_EQ(count("n"), 10);
  EXPECT_EQ(count("drawn"), 0);
  EXPECT_EQ(vorami_runState.status, STATUS_SETTING_UP);
}

TEST_F(FrameLoop, QuitLetsTheFrameFinishAndEndsTheLoop) {
  startEngine();
  runLua("after = 0 function draw() quit() after = after + 1 end");
  vorami_render();
  EXPECT_EQ(count("after"), 1);
  EXPECT_EQ(vorami_hasFinished(), 1);
}

TEST_F(FrameLoop, SetupIsDoneCancelsAnEarlierQuitInTheSameCall) {
  startEngine();
  runLua("drawn = 0 function setup() quit() setupIsDone() end function draw() drawn = drawn + 1 end");
  vorami_render();
  EXPECT_EQ(vorami_runState.status, STATUS_DRAWING);
  EXPECT_EQ(count("drawn"), 1);
}

TEST_F(FrameLoop, StackStaysBalancedOverManyFrames) {
  startEngine();
  runLua("function draw(t) local a, b = t, {t} end");
  lua_pushinteger(vorami_scriptHost.lua, 7);  // something the main chunk might have returned
  int top = lua_gettop(vorami_scriptHost.lua);
  for (int frame = 0; frame < 2000; ++frame) vorami_render();
  EXPECT_EQ(lua_gettop(vorami_scriptHost.lua), top);
  EXPECT_EQ(lua_tointeger(vorami_scriptHost.lua, -1), 7);
}

void pushKey(Uint8 type, SDLKey key) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.keysym.sym = key;
  ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// Runs frames until the event queue is empty. The window system may queue
// events of its own (focus, exposure) at any time, so tests wait for the
// queue rather than count frames.
void renderUntilNoEventIsLeft() {
  for (int frame = 0; frame < 200 && SDL_PollEvent(nullptr) && !vorami_hasFinished(); ++frame) vorami_render();
}

// Events need the window's event queue.
TEST_F(FrameLoop, EscapeEndsTheRunOnReleaseOnly) {
  startEngineWithWindow(64, 64);
  runLua("function draw() end");
  vorami_render();
  pushKey(SDL_KEYDOWN, SDLK_ESCAPE);
  pushKey(SDL_KEYUP, SDLK_a);
  renderUntilNoEventIsLeft();
  EXPECT_EQ(vorami_runState.status, STATUS_DRAWING);
  pushKey(SDL_KEYUP, SDLK_ESCAPE);
  renderUntilNoEventIsLeft();
  EXPECT_EQ(vorami_runState.status, STATUS_FINISHED);
}

TEST_F(FrameLoop, OneEventPerFrameAndQuitRequestsEndSetupToo) {
  startEngineWithWindow(64, 64);
  runLua("n = 0 function setup() n = n + 1 end");
  for (int i = 0; i < 3; ++i) pushKey(SDL_KEYDOWN, SDLK_SPACE);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 0);
  // Three events stand before the quit request: it cannot be taken sooner.
  for (int frame = 0; frame < 3; ++frame) {
    vorami_render();
    EXPECT_EQ(vorami_runState.status, STATUS_SETTING_UP) << "frame " << frame;
  }
  renderUntilNoEventIsLeft();
  EXPECT_EQ(vorami_runState.status, STATUS_FINISHED);
}

TEST_F(FrameLoop, QuitRequestWithoutWindowIsTakenAtTheNextPoll) {
  startEngine();
  runLua("function draw() end");
  vorami_postQuitRequest();
  vorami_render();
  EXPECT_EQ(vorami_runState.status, STATUS_FINISHED);
}

// The registry takes the topics' rows in the order of their places, which
// run from 1 without a gap or a repeat; no two rows share a name, and each
// global holds its row's handler.
TEST(Registry, RegistersEveryRowInTheOrderOfItsPlace) {
#ifdef VORAMI_LUAJIT
  // The LuaJIT build binds these through the FFI, as Lua functions.
  const std::set<std::string> compiledCalls = {"vertex", "normal", "color", "line", "triangle"};
#else
  const std::set<std::string> compiledCalls;
#endif
  std::set<std::string> names;
  startEngine();
  for (int i = 0; i < vorami_functionCount(); ++i) {
    const ScriptFunction& function = vorami_function(i);
    SCOPED_TRACE(function.name);
    EXPECT_EQ(function.place, i + 1);
    EXPECT_TRUE(names.insert(function.name).second) << "two rows with this name";
    lua_getfield(vorami_scriptHost.lua, LUA_GLOBALSINDEX, function.name);
    if (compiledCalls.count(function.name))
      EXPECT_EQ(lua_type(vorami_scriptHost.lua, -1), LUA_TFUNCTION);
    else
      EXPECT_EQ(lua_tocfunction(vorami_scriptHost.lua, -1), function.handler);
    lua_pop(vorami_scriptHost.lua, 1);
  }
  // Every standard library is there, file and system access included.
  for (const char* library : {"package", "table", "io", "os", "string", "math", "debug", "coroutine"}) {
    lua_getfield(vorami_scriptHost.lua, LUA_GLOBALSINDEX, library);
    EXPECT_TRUE(lua_istable(vorami_scriptHost.lua, -1)) << library;
    lua_pop(vorami_scriptHost.lua, 1);
  }
  stopEngine();
}

TEST(ScriptHost, ReportErrorsWritesOneLineAndPopsTheValue) {
  startEngine();
  int top = lua_gettop(vorami_scriptHost.lua);
  lua_pushnumber(vorami_scriptHost.lua, 2.5);
  testing::internal::CaptureStderr();
  vorami_reportErrors(vorami_scriptHost.lua, 0);
  EXPECT_EQ(lua_gettop(vorami_scriptHost.lua), top + 1);
  vorami_reportErrors(vorami_scriptHost.lua, LUA_ERRRUN);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR -- 2.5\n");
  EXPECT_EQ(lua_gettop(vorami_scriptHost.lua), top);
  stopEngine();
}

}  // namespace
