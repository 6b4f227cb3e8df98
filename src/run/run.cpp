// The run: one frame step, and the start-up, frames and shut-down around it.
#include "run/run.h"

#include <SDL.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "drawing/style_state.h"
#include "drawing/vertex_batch.h"
#include "ground/video_start.h"
#include "ground/window_handle.h"
#include "music/fft_data.h"
#include "music/playback.h"
#include "render/renderer.h"
#include "run_control/run_clock.h"
#include "run_control/run_control.h"
#include "script/script_host.h"
#include "view/projection.h"
#include "window/window_setup.h"

// Quit requests that found no event queue to go to.
static std::atomic<int> pending_quit_requests{0};

namespace {

// Fetches a global and leaves it on the stack when it is a function;
// anything else is popped again so the stack stays balanced.
bool pushGlobalFunction(const char* name) {
  lua_State* lua = vorami_scriptHost.lua;
  lua_getfield(lua, LUA_GLOBALSINDEX, name);
  if (lua_type(lua, -1) == LUA_TFUNCTION) return true;
  lua_pop(lua, 1);
  return false;
}

// The script's part of a frame: `setup` while setting up (straight on to
// drawing when there is none), then `draw` if the run draws by now.
void callSetupAndDraw(RunPolicy& policy) {
  RunState& run = vorami_runState;
  if (run.status == STATUS_SETTING_UP) {
    if (!pushGlobalFunction("setup"))
      run.status = STATUS_DRAWING;
    else if (!policy.callScript(0))
      return;
    else
      policy.setupReturned();
  }
  // The frame whose setup began a held pause draws once the pause is over,
  // as it would after a pause slept through.
  if (run.status != STATUS_DRAWING || vorami_pauseHolds()) return;
  policy.drawStarts();
  if (pushGlobalFunction("draw")) {
    lua_pushnumber(vorami_scriptHost.lua, static_cast<lua_Number>(policy.drawClock()));
    if (!policy.callScript(1)) return;
  }
  policy.drawReturned();
}

}  // namespace

bool RunPolicy::prepare(int&) { return true; }

bool RunPolicy::loadDemo(int&) {
  if (!vorami_runScript("demo.lua")) std::exit(-1);  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
  return true;
}

bool RunPolicy::goesOn() { return !vorami_hasFinished(); }

bool RunPolicy::callScript(int arguments) {
  lua_call(vorami_scriptHost.lua, arguments, 0);
  return true;
}

uint32_t RunPolicy::drawClock() { return vorami_windowTicks(); }

void RunPolicy::takeEvents() { vorami_handleOneEvent(nullptr); }

extern "C" int SDL_main(int, char*[]) {
  RunPolicy plain;
  return vorami_run(plain);
}

int vorami_run(RunPolicy& policy) {
  int exitStatus = 0;
  if (!vorami_startRun(policy, exitStatus)) return exitStatus;
  while (policy.goesOn()) vorami_stepFrame(policy);
  return policy.finish();
}

bool vorami_startRun(RunPolicy& policy, int& exitStatus) {
  exitStatus = 0;
  if (!policy.prepare(exitStatus)) return false;
  std::atexit(lastFunction);
  policy.beforeStartUp();
  if (!vorami_init()) std::exit(-1);  // NOLINT(concurrency-mt-unsafe): only the main thread ends the run
  return policy.loadDemo(exitStatus);
}

void vorami_stepFrame(RunPolicy& policy) {
  // A pause that the platform's loop cannot sleep through (the browser's)
  // is held frames: the picture, the script and the events stand still.
  if (vorami_pauseHolds()) return;
  policy.frameBegins();
  if (policy.scriptRuns()) callSetupAndDraw(policy);
  policy.beforeSwap();
  vorami_swapWindow();
  policy.takeEvents();
  policy.frameEnded();
}

void vorami_render() {
  static RunPolicy plain;
  vorami_stepFrame(plain);
}

void lastFunction() { vorami_end(); }

namespace {

// A frame's drawing allocates and frees megabytes inside the GL driver
// (llvmpipe bins every primitive of a frame into fresh blocks). glibc would
// hand that back to the system at the end of each frame, or map and unmap
// each large block, and every frame would pay for faulting the pages in
// again: freed memory is kept for the next frame instead, up to a bound.
void keepFreedMemoryForTheNextFrame() {
#ifdef __GLIBC__
  // glibc's mallopt holds the allocator's lock, as malloc does.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // NOLINT(concurrency-mt-unsafe)
  mallopt(M_TRIM_THRESHOLD, 64 << 20);  // NOLINT(concurrency-mt-unsafe)
#endif
}

}  // namespace

int vorami_init() {
  keepFreedMemoryForTheNextFrame();
  vorami_prepareVideoStarts();
  vorami_resetRunState();
  vorami_endRunWhenDisplayIsLost();
  vorami_openScriptState();
  vorami_resetWindowState();
  vorami_resetViewState();
  vorami_resetStyleState();
  if (!(vorami_clockIsStepped() ? vorami_startPulledSound() : vorami_startSound())) {
    if (!vorami_clockIsStepped()) {
      std::fputs("vorami: no audio output; to run without a sound card, set SDL_AUDIODRIVER=dummy\n", stderr);
      std::fflush(stderr);
    }
    return 0;
  }
  vorami_startSpectrum();
  vorami_registerFunctions(vorami_scriptHost.lua);
  return 1;
}

int vorami_hasFinished() { return vorami_runState.status == STATUS_FINISHED ? 1 : 0; }

bool vorami_handleOneEvent(void (*listener)(const SDL_Event& event)) {
  SDL_Event event;
  if (!SDL_PollEvent(&event)) {
    if (pending_quit_requests.load() > 0) {
      pending_quit_requests--;
      vorami_runState.status = STATUS_FINISHED;
    }
    return false;
  }
  if (event.type == SDL_KEYUP && event.key.keysym.sym == SDLK_ESCAPE) vorami_runState.status = STATUS_FINISHED;
  if (event.type == SDL_QUIT) vorami_runState.status = STATUS_FINISHED;
  if (listener) listener(event);
  return true;
}

int vorami_end() {
  vorami_gfxFlush();
  vorami_releaseMusic();
  if (vorami_scriptHost.lua) {
    lua_close(vorami_scriptHost.lua);
    vorami_scriptHost.lua = nullptr;
  }
  SDL_Quit();
  vorami_endVideoStarts();
  return 1;
}

void vorami_postQuitRequest() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  if (SDL_PushEvent(&event) != 0) pending_quit_requests++;
}
